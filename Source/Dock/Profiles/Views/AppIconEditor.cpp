/*
 * Edits how one app's icon looks, in picture, colours and tint, with a live preview in a small
 * floating window. The editing controls lead to setCustomization, which renders the preview,
 * writes the record to the shared customizations at once and invalidates the window's scene, so
 * the view follows the editor's state. Since changes are stored as they happen, Cancel works by
 * writing back the record read at the start. One editor and its window are held at a time, and
 * their own requests to close are posted to the main queue, because closing destroys the objects
 * that ask for it.
 */
#include "Dock/Profiles/Views/AppIconEditor.h"

#include "Dock/Profiles/Views/AppIconRenderer.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Look/SystemAppearance.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QByteArray>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace harbex {

namespace {

// Read at the moment of the call: a tint stored from it is a fixed colour and does not follow a
// later change of the accent.
std::string accentHex() { return SystemAppearance::current().accent.hexString(); }

std::string lowercased(std::string text) {
    // Taking unsigned char matters, because tolower is undefined for the negative values that
    // bytes above 0x7F can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Loads the stored record into both `original` and `edited`. It is read through this->path,
// because the parameter has been moved from by then. This relies on `path` being declared before
// `original`, and `original` before `edited`, as members are initialized in declaration order.
AppIconEditor::AppIconEditor(std::string path, std::string name, std::shared_ptr<const ui::EncodedImage> appIcon,
                             std::function<void()> close)
    : path(std::move(path)), name(std::move(name)), original(AppIconCustomizations::shared().customization(this->path)),
      appIcon(std::move(appIcon)), close(std::move(close)), edited(original) {
    previewImage = AppIconRenderer::render(this->appIcon, original);
}

std::string AppIconEditor::title() const { return "Customize “" + name + "” Icon"; }

void AppIconEditor::setCustomization(const AppIconCustomization& customization) {
    // An equal record ends here without rendering, storing or redrawing, so a control may report
    // the same value repeatedly.
    if (customization == edited)
        return;
    edited = customization;
    previewImage = AppIconRenderer::render(appIcon, edited);
    AppIconCustomizations::shared().set(path, edited);
    if (changed)
        changed();
}

std::vector<AppIconEditor::Preset> AppIconEditor::presets() const {
    // A preset replaces the colours and the tint but carries over the current picture and its
    // shape choice. Choosing Mono therefore puts hue and brightness set by hand back to their
    // defaults, while a chosen picture stays.
    auto keepingPicture = [&](AppIconCustomization preset) {
        preset.picture = edited.picture;
        preset.shapesPicture = edited.shapesPicture;
        return preset;
    };
    AppIconCustomization mono;
    mono.saturation = 0;
    AppIconCustomization tinted;
    tinted.tint = accentHex();
    tinted.tintAmount = 0.85;
    return {{"Original", keepingPicture({})}, {"Mono", keepingPicture(mono)}, {"Tinted", keepingPicture(tinted)}};
}

std::shared_ptr<const ui::EncodedImage> AppIconEditor::thumbnail(const AppIconCustomization& customization) const {
    return AppIconRenderer::render(appIcon, customization);
}

void AppIconEditor::setTintOn(bool on) {
    AppIconCustomization next = edited;
    // Turning the tint off forgets its colour but leaves tintAmount, so turning it on again starts
    // from the accent at the old strength. Switching on while a tint is there keeps its colour.
    if (!on)
        next.tint.reset();
    else if (!next.tint)
        next.tint = accentHex();
    setCustomization(next);
}

void AppIconEditor::setTintHex(const std::string& text) {
    auto color = Color::fromHex(text);
    if (!color)
        return;
    AppIconCustomization next = edited;
    // Rebuilt from red, green and blue alone, so an opacity in the typed value does not reach the
    // stored text.
    next.tint = Color(color->redComponent, color->greenComponent, color->blueComponent).hexString();
    setCustomization(next);
}

Color AppIconEditor::tintColor() const {
    // The accent stands in both when there is no tint and when the stored text cannot be read as a
    // colour.
    if (edited.tint) {
        if (auto color = Color::fromHex(*edited.tint))
            return *color;
    }
    return SystemAppearance::current().accent;
}

void AppIconEditor::useAppIcon() {
    AppIconCustomization next = edited;
    next.picture.reset();
    setCustomization(next);
}

// Unlike the Original preset, this drops the chosen picture as well. It is stored like any other
// change, so Cancel still brings back the record from before the editor opened.
void AppIconEditor::resetToOriginal() { setCustomization(AppIconCustomization{}); }

void AppIconEditor::choosePicture() {
    ui::OpenPanelOptions options;
    options.title = "Choose a picture for “" + name + "” in Harbex.";
    options.prompt = "Use Picture";
    options.allowedExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "webp", "icns", "svg"};
    const auto chosen = ui::Services::shared().filePanels().runOpenPanel(options);
    // An empty choice or a failed import leaves the customization as it was. Only the first chosen
    // file is used.
    if (chosen.empty())
        return;
    const auto imported = AppIconRenderer::importPicture(chosen.front());
    if (!imported)
        return;
    AppIconCustomization next = edited;
    next.picture = *imported;
    // Judged by the chosen file's own name, not by the imported copy, and in lower case, so
    // Icon.ICNS counts as an icon file.
    const std::string extension = lowercased(FileSystem::pathExtension(chosen.front()));
    // An icon file or an app already has its own shape.
    next.shapesPicture = extension != "icns" && extension != "app";
    setCustomization(next);
}

void AppIconEditor::finish(bool done) {
    // The edits are already stored, so the original has to be written back, and before the pruning
    // below, which then works on the final record. `changed` is not called, as the window is about
    // to close.
    if (!done) {
        edited = original;
        previewImage = AppIconRenderer::render(appIcon, original);
        AppIconCustomizations::shared().set(path, original);
    }
    // The callback that the window sets only posts the closing, so this object still exists when
    // the call returns.
    if (close)
        close();
    AppIconCustomizations::shared().removeUnusedPictures();
}

// ---- The window ----

namespace {

struct OpenEditor {
    std::unique_ptr<AppIconEditor> editor;
    std::unique_ptr<ui::Window> window;
};

OpenEditor& openEditor() {
    static OpenEditor open;
    // The initializer runs once, so the release is registered a single time however often this
    // function is called. At quit the window goes before the editor that its content refers to.
    static const bool released = (ui::releaseAtQuit([] {
                                      open.window.reset();
                                      open.editor.reset();
                                  }),
                                  true);
    (void)released;
    return open;
}

// With `only`, closes the editor only while it is still that one: a close
// posted by an editor must not close the one opened after it.
void closeOpenEditor(const AppIconEditor* only = nullptr) {
    // `only` is compared and never dereferenced, so a posted close may carry a pointer to an
    // editor that is already gone.
    auto& open = openEditor();
    if (only && open.editor.get() != only)
        return;
    // Taken out first: closing calls back into the window's close handler.
    auto window = std::move(open.window);
    auto editor = std::move(open.editor);
    if (window) {
        // With the handler still set, the close below would post a second close.
        window->onClose = nullptr;
        window->close();
    }
}

std::shared_ptr<const ui::EncodedImage> workspaceIcon(const std::string& path) {
    std::error_code error;
    // Follows symbolic links, so the icon asked for is the target's. If resolving fails, the path
    // is used as given.
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    const FileIcon icon = Workspace::shared().icon(error ? path : resolved.string());
    if (!icon.image)
        return nullptr;
    auto encoded = std::make_shared<ui::EncodedImage>();
    encoded->bytes.assign(icon.image->bytes.begin(), icon.image->bytes.end());
    return encoded;
}

} // namespace

void AppIconEditorWindow::show(const std::string& path, const std::string& name) {
    // An editor that is already open goes first. Its changes stay stored, since nothing here puts
    // its original back.
    closeOpenEditor();
    auto& open = openEditor();
    open.editor = std::make_unique<AppIconEditor>(path, name, workspaceIcon(path));
    AppIconEditor* editor = open.editor.get();
    // Done and Cancel close the window after the view's action has run.
    editor->setClose([editor] { MainQueue::shared().post([editor] { closeOpenEditor(editor); }); });
    open.window = std::make_unique<ui::Window>(editor->title(), [editor] { return AppIconEditorView(*editor); });
    ui::Window* window = open.window.get();
    // Can be set only once the window exists. The plain pointer holds because window and editor
    // are kept and released together.
    editor->changed = [window] { window->scene().invalidate(); };
    window->setFixedSize(static_cast<int>(AppIconEditor::width), static_cast<int>(AppIconEditor::height));
    window->setLevel(ui::WindowLevel::floating);
    // The close button keeps every change made so far and prunes nothing.
    window->onClose = [editor] { MainQueue::shared().post([editor] { closeOpenEditor(editor); }); };
    // Centres the window on the part of the screen that panels leave free. The fixed size must be
    // set before this, as half the window's width and height are subtracted.
    if (QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

AppIconEditor* AppIconEditorWindow::editor() { return openEditor().editor.get(); }

bool AppIconEditorWindow::isOpen() { return openEditor().window != nullptr; }

void AppIconEditorWindow::closeForTesting() { closeOpenEditor(); }

// ---- The view ----

namespace {

using namespace ui;

View imageOf(const std::shared_ptr<const EncodedImage>& image, double side) {
    if (!image)
        return RoundedRectangle(side * 0.22).fill(Color::gray.opacity(0.3)).frame(side, side);
    return Image(image).resizable().frame(side, side);
}

View sectionBox(const std::string& title, std::vector<View> rows) {
    std::vector<View> separated;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            separated.push_back(Divider());
        separated.push_back(rows[i].paddingVertical(6).paddingHorizontal(10));
    }
    return VStack(
        Alignment::leading, 6,
        {
            Text(title).font(Font::system(11, Weight::semibold)).foregroundStyle(Style::secondary).paddingHorizontal(4),
            VStack(Alignment::leading, 0, std::move(separated))
                .maxWidth(Alignment::leading)
                .background(RoundedRectangle(8).fill(Paint(Style::primary).opacity(0.04)))
                .overlay(RoundedRectangle(8).strokeBorder(Paint(Style::separator), 1)),
        });
}

View labelled(const std::string& label, View content) {
    return HStack(Alignment::center, 8,
                  {
                      Text(label).font(Font::system(12)),
                      Spacer(),
                      content,
                  });
}

View slider(double value, double minimum, double maximum, std::function<void(double)> onChange, const std::string& id) {
    return Slider(value, minimum, maximum, std::move(onChange)).frameWidth(200).testId("slider." + id);
}

View presetButton(AppIconEditor& editor, const AppIconEditor::Preset& preset) {
    // The whole record is compared, so a slider moved away from the preset's value takes the
    // highlight off. Choosing a picture does not, because the presets carry the current one.
    const bool current = editor.customization() == preset.customization;
    View label = VStack(Alignment::center, 4,
                        {
                            imageOf(editor.thumbnail(preset.customization), 40),
                            Text(preset.title)
                                .font(Font::caption2())
                                .foregroundStyle(current ? Paint(Style::accent) : Paint(Style::secondary)),
                        });
    // The record is copied into the action, because `preset` refers to a list that lives only
    // while the view is being built.
    return Button(
               label, [&editor, record = preset.customization] { editor.setCustomization(record); }, ButtonStyle::plain)
        .testId("preset." + preset.title);
}

// A slider's write: the change applied to a copy of the customization.
template <typename Change>
auto changing(AppIconEditor& editor, Change change) {
    // Reads the customization when the slider moves, not when the view is built, so a change made
    // in between through another control is kept.
    return [&editor, change](double value) {
        AppIconCustomization next = editor.customization();
        change(next, value);
        editor.setCustomization(next);
    };
}

// The preview, the app's name and the presets.
View previewColumn(AppIconEditor& editor) {
    std::vector<View> presetButtons;
    for (const auto& preset : editor.presets())
        presetButtons.push_back(presetButton(editor, preset));
    return VStack(Alignment::center, 14,
                  {
                      imageOf(editor.preview(), 148).testId("iconEditor.preview"),
                      Text(editor.name).font(Font::headline()).lineLimit(1),
                      HStack(Alignment::top, 8, std::move(presetButtons)),
                      Spacer(0),
                  })
        .padding(EdgeInsets{44, 22, 0, 22})
        .frameWidth(210);
}

std::vector<View> pictureRows(AppIconEditor& editor, const AppIconCustomization& c) {
    std::vector<View> pictureButtons;
    if (c.picture)
        pictureButtons.push_back(
            Button("Use the App's Icon", [&editor] { editor.useAppIcon(); }).testId("picture.useAppIcon"));
    pictureButtons.push_back(Button("Choose Picture…", [&editor] { editor.choosePicture(); }).testId("picture.choose"));
    std::vector<View> rows{labelled("Icon", HStack(Alignment::center, 8, std::move(pictureButtons)))};
    // The shape choice matters only for a chosen picture, so the toggle is left out while the
    // app's own icon is used.
    if (c.picture)
        rows.push_back(Toggle("Shape like an app icon", c.shapesPicture, [&editor](bool on) {
                           AppIconCustomization next = editor.customization();
                           next.shapesPicture = on;
                           editor.setCustomization(next);
                       }).testId("picture.shape"));
    return rows;
}

std::vector<View> colorRows(AppIconEditor& editor, const AppIconCustomization& c) {
    return {
        labelled("Hue", slider(c.hue, -180, 180, changing(editor, [](AppIconCustomization& n, double v) { n.hue = v; }),
                               "hue")),
        labelled("Saturation",
                 slider(c.saturation, 0, 2,
                        changing(editor, [](AppIconCustomization& n, double v) { n.saturation = v; }), "saturation")),
        labelled("Brightness",
                 slider(c.brightness, -0.5, 0.5,
                        changing(editor, [](AppIconCustomization& n, double v) { n.brightness = v; }), "brightness")),
    };
}

std::vector<View> tintRows(AppIconEditor& editor, const AppIconCustomization& c) {
    std::vector<View> rows{
        Toggle("Tint", c.tint.has_value(), [&editor](bool on) { editor.setTintOn(on); }).testId("tint.toggle")};
    // Colour and amount are offered only with a tint. Switching the toggle on changes the
    // customization, and the redraw brings them in.
    if (!c.tint)
        return rows;
    const Color shown = editor.tintColor();
    rows.push_back(
        labelled("Color", HStack(Alignment::center, 8,
                                 {
                                     Circle().fill(shown).frame(18, 18),
                                     TextField("#RRGGBB", shown.hexString(),
                                               [&editor](const std::string& text) { editor.setTintHex(text); })
                                         .frameWidth(90),
                                 })
                              .testId("tint.color")));
    rows.push_back(labelled(
        "Amount", slider(c.tintAmount, 0, 1,
                         changing(editor, [](AppIconCustomization& n, double v) { n.tintAmount = v; }), "amount")));
    return rows;
}

View editorButtons(AppIconEditor& editor) {
    // Escape and Return act as Cancel and Done. The window's own close button takes neither path,
    // as its handler does not call finish.
    return HStack(Alignment::center, 8,
                  {
                      Button("Reset to Original", [&editor] { editor.resetToOriginal(); })
                          .disabled(!editor.canReset())
                          // A node of its own for each state: the window's kept picture
                          // of the button was not drawn again when only this changed.
                          .id(editor.canReset() ? "reset.enabled" : "reset.disabled")
                          .testId("editor.reset"),
                      Spacer(),
                      Button("Cancel", [&editor] { editor.finish(false); })
                          .keyboardShortcut({"escape", KeyModifier::none})
                          .testId("editor.cancel"),
                      Button(
                          "Done", [&editor] { editor.finish(true); }, ButtonStyle::borderedProminent)
                          .keyboardShortcut({"return", KeyModifier::none})
                          .testId("editor.done"),
                  })
        .padding(EdgeInsets{14, 20, 14, 20});
}

} // namespace

View AppIconEditorView(AppIconEditor& editor) {
    // `c` is read only while the rows are built. The actions hold the editor by reference instead,
    // so it must outlive the returned view.
    const AppIconCustomization& c = editor.customization();
    View left = previewColumn(editor);
    View right = VStack(Alignment::leading, 14,
                        {
                            sectionBox("Picture", pictureRows(editor, c)),
                            sectionBox("Color", colorRows(editor, c)),
                            sectionBox("Tint", tintRows(editor, c)),
                            Spacer(0),
                        })
                     .font(Font::system(12))
                     .padding(EdgeInsets{20, 0, 0, 20})
                     .maxWidth(Alignment::leading);
    View bottom = editorButtons(editor);
    return VStack(Alignment::leading, 0,
                  {
                      HStack(Alignment::top, 0, {left, right}),
                      Spacer(0),
                      bottom,
                  })
        .frame(AppIconEditor::width, AppIconEditor::height, Alignment::top)
        .background(Paint(Style::windowBackground));
}

} // namespace harbex
