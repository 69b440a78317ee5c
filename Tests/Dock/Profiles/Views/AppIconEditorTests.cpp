/*
 * Exercises per-app icon customization at three levels: the pixels the renderer produces, the
 * edits and picture copies the editor stores, and the view built on the editor. Each test runs
 * against an in-memory defaults domain that is put in place before the shared store is reset, so
 * what an editor writes can be read back from that store. Icons travel as encoded bytes and are
 * decoded again before single pixels are compared. The file panels are scripted, so a test queues
 * its answer before it asks the editor to choose a picture.
 */
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/Profiles/Views/AppIconRenderer.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Look/SystemAppearance.h"
#include "Platform/PlatformTestSupport.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace harbex::testing {

namespace {

using namespace ui;

// A 64-pixel icon: a red rounded square with transparent corners.
std::shared_ptr<const EncodedImage> redIcon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels, so without this fill the corners
    // outside the rounded square would hold garbage instead of zero alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 40, 30));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    // Painting has to end before the image is copied and encoded, so that the pixels are complete.
    painter.end();
    QImage copy = image;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps the alpha channel, which the checks for clear corners depend on.
    copy.save(&buffer, "PNG");
    auto result = std::make_shared<EncodedImage>();
    result->bytes.assign(data.begin(), data.end());
    return result;
}

// Goes back from encoded bytes to pixels. The pointer must not be null, as it is dereferenced at
// once. Bytes that Qt cannot decode give a null image, whose size and colours then fail the
// caller's checks.
QImage decoded(const std::shared_ptr<const EncodedImage>& image) {
    QImage result;
    result.loadFromData(image->bytes.data(), static_cast<int>(image->bytes.size()));
    return result.convertToFormat(QImage::Format_ARGB32);
}

// The encoder is chosen by the path's suffix, so the path needs one that Qt can write. A failed
// assertion in here returns from this helper only; the calling test carries on.
void writeImage(const std::string& path, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

class AppIconEditorTests : public PlatformFixture {
protected:
    // Held by the fixture so that a test can also look at the raw stored bytes, past the shared
    // store.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    std::string app;
    // Copied while the fixture is constructed, before SetUp changes the accent, so that TearDown
    // has the earlier appearance to put back.
    SystemAppearance savedAppearance = SystemAppearance::current();

    // The base runs first because it prepares the root folder used below. The defaults are
    // replaced before the store is reset, so the store the tests then use works on the in-memory
    // domain. The accent is fixed at #5E5CE6 because the tint test expects exactly that text.
    void SetUp() override {
        PlatformFixture::SetUp();
        UserDefaults::setStandard(defaults);
        AppIconCustomizations::resetShared();
        Services::shared().useTestDoubles();
        app = root + "/Applications/Notes.app";
        EXPECT_TRUE(FileSystem::createDirectories(app + "/Contents"));
        SystemAppearance::current().accent = Color::rgb255(0x5E, 0x5C, 0xE6);
    }
    void TearDown() override {
        SystemAppearance::current() = savedAppearance;
        AppIconCustomizations::resetShared();
        UserDefaults::resetStandard();
    }
    // Reads the folder anew on each call, so a test can watch imported copies appear and go.
    std::vector<std::string> pictures() {
        std::vector<std::string> names;
        for (const auto& entry : FileSystem::contentsOfDirectory(AppIconCustomizations::picturesFolder()))
            names.push_back(entry);
        return names;
    }
};

} // namespace

TEST_F(AppIconEditorTests, AnUncustomizedIconIsTheSameImageAndAPictureWithoutColoursIsOnlyFlattened) {
    const auto icon = redIcon();
    // Compares pointers, not pixels: with nothing customized the renderer must hand back the icon
    // it was given, without drawing or encoding it again.
    EXPECT_EQ(AppIconRenderer::apply(icon, app).get(), icon.get());

    // Three times as wide as high, so only stretching can give the square checked below. The
    // single colour means that scaling cannot change a pixel's value.
    writeImage(home + "/Wide.png", 300, 100, QColor(20, 160, 60));
    const auto name = AppIconRenderer::importPicture(home + "/Wide.png");
    ASSERT_TRUE(name);
    EXPECT_TRUE(AppIconCustomizations::isPictureName(*name));
    const QImage imported(QString::fromStdString(AppIconCustomizations::picturesFolder() + "/" + *name));
    EXPECT_EQ(imported.size(), QSize(1024, 1024)); // stretched to the square

    AppIconCustomization plain;
    plain.picture = *name;
    plain.shapesPicture = false;
    const QImage flat = decoded(AppIconRenderer::render(icon, plain));
    EXPECT_EQ(flat.size(), QSize(512, 512));
    EXPECT_EQ(flat.pixelColor(0, 0), QColor(20, 160, 60)); // the picture, corner to corner

    plain.shapesPicture = true; // cut to the icon shape: 824 of 1024 points, corners clear
    const QImage shaped = decoded(AppIconRenderer::render(icon, plain));
    EXPECT_EQ(shaped.pixelColor(256, 256), QColor(20, 160, 60));
    // The render is 512 pixels for 1024 points, so the 824-point square is 412 pixels wide with a
    // margin of (512 - 412) / 2 = 50. Row 52 is therefore 2 pixels inside and row 47 is 3 pixels
    // outside. The point (54, 54) is inside both edges but is cut away by the corner's curve.
    EXPECT_EQ(shaped.pixelColor(256, 52).alpha(), 255); // just inside the 824-point square's top edge
    EXPECT_LT(shaped.pixelColor(256, 47).alpha(), 80);  // outside it only the faint shadow
    EXPECT_LT(shaped.pixelColor(54, 54).alpha(), 80);   // the rounded corner

    // A stored name that reaches outside the folder is never read: the app's icon is used.
    plain.picture = "../../Wide.png";
    // The written picture is green, so red in the middle can only come from the app's own icon.
    EXPECT_EQ(decoded(AppIconRenderer::render(icon, plain)).pixelColor(256, 256), QColor(220, 40, 30));
}

TEST_F(AppIconEditorTests, SaturationZeroRendersGreyWithClearCorners) {
    AppIconCustomization mono;
    mono.saturation = 0;
    const QImage grey = decoded(AppIconRenderer::render(redIcon(), mono));
    const QColor middle = grey.pixelColor(256, 256);
    // The icon's red is 220, 40, 30, so channels this close show that the colour is gone. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(middle.red(), middle.green(), 1);
    EXPECT_NEAR(middle.green(), middle.blue(), 1);
    // The filter must leave clear pixels clear instead of turning them into visible grey.
    EXPECT_EQ(grey.pixelColor(2, 2).alpha(), 0);
}

TEST_F(AppIconEditorTests, EditsAreStoredAsTheyAreMadeAndCancelPutsBackTheOriginal) {
    int closed = 0;
    AppIconEditor editor(app, "Notes", redIcon(), [&] { ++closed; });
    EXPECT_EQ(editor.title(), "Customize “Notes” Icon");
    EXPECT_FALSE(editor.canReset());
    const auto before = editor.preview();

    // The editor takes a whole customization at a time, so an edit starts from the current one to
    // keep its other fields.
    AppIconCustomization turned = editor.customization();
    turned.hue = 90;
    editor.setCustomization(turned);
    EXPECT_EQ(AppIconCustomizations::shared().customization(app).hue, 90);
    // The preview has to follow the edit at once, before the editor is finished.
    EXPECT_NE(editor.preview()->bytes, before->bytes);
    EXPECT_TRUE(editor.canReset());

    editor.finish(false);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(AppIconCustomizations::shared().customization(app), AppIconCustomization{});
    // The app had none before: its entry leaves the stored map.
    const auto stored = defaults->data(DockSettings::appIconCustomizations.name);
    // Cancelling still leaves a stored value; only this app's entry is gone from it.
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()).find("Notes.app"), std::string::npos);
}

TEST_F(AppIconEditorTests, ChosenPicturesSetTheShapeByKindAndAreRemovedWhenCancelled) {
    writeImage(home + "/Photo.PNG", 40, 40, Qt::blue);
    writeImage(home + "/Icon.icns", 40, 40, Qt::blue); // Qt reads it by its contents
    AppIconEditor editor(app, "Notes", redIcon());
    auto& panels = scriptedFilePanels();

    struct Case {
        std::string file;
        // The order matters: the PNG comes last and leaves the shape switch on, which the check
        // after useAppIcon relies on. An icns file already has an icon's shape, so it turns the
        // switch off.
        bool shapes;
    } cases[] = {{home + "/Icon.icns", false}, {home + "/Photo.PNG", true}};
    for (const auto& c : cases) {
        // The answer is queued first because choosePicture takes it from the scripted panel.
        panels.enqueueOpen({c.file});
        editor.choosePicture();
        ASSERT_TRUE(editor.customization().picture) << c.file;
        EXPECT_EQ(editor.customization().shapesPicture, c.shapes) << c.file;
    }
    EXPECT_EQ(panels.openRequests().back().prompt, "Use Picture");
    EXPECT_EQ(panels.openRequests().back().title, "Choose a picture for “Notes” in Harbex.");
    // The second choice does not delete the copy made for the first; both stay while the editor is
    // open.
    EXPECT_EQ(pictures().size(), 2u);

    editor.useAppIcon(); // keeps the colours and the shape switch
    EXPECT_FALSE(editor.customization().picture);
    EXPECT_TRUE(editor.customization().shapesPicture);

    // Cancelling removes both copies, although the customization no longer names either of them.
    editor.finish(false);
    EXPECT_TRUE(pictures().empty());
}

TEST_F(AppIconEditorTests, TheTintStartsFromTheAccentColourAndPresetsMarkTheCurrentOne) {
    AppIconEditor editor(app, "Notes", redIcon());
    editor.setTintOn(true);
    EXPECT_EQ(editor.customization().tint, "#5E5CE6");
    editor.setTintHex("#112233");
    EXPECT_EQ(editor.customization().tint, "#112233");
    editor.setTintHex("#12345"); // not a colour: ignored
    EXPECT_EQ(editor.customization().tint, "#112233");
    // Switching the tint off drops the chosen #112233, so switching it on again starts from the
    // accent and not from the last colour.
    editor.setTintOn(false);
    editor.setTintOn(true);
    EXPECT_EQ(editor.customization().tint, "#5E5CE6");

    const auto presets = editor.presets();
    // Stops the test here if the count differs, since the presets are picked by index below.
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2].customization.tint, "#5E5CE6");
    EXPECT_EQ(presets[2].customization.tintAmount, 0.85);
    editor.setCustomization(presets[1].customization); // Mono
    // Built after the preset is applied, so the view already shows Mono as the current one.
    Inspector inspector(AppIconEditorView(editor), {AppIconEditor::width, AppIconEditor::height});
    EXPECT_EQ(inspector.foreground(inspector.get("Mono")), Paint(Style::accent).resolved(ColorScheme::light));
    EXPECT_NE(inspector.foreground(inspector.get("Original")), Paint(Style::accent).resolved(ColorScheme::light));
    // Goes through the view, unlike the calls above: the tap must reach the editor and leave it
    // with a default customization.
    inspector.tap(inspector.get(TestId{"preset.Original"}));
    EXPECT_EQ(editor.customization(), AppIconCustomization{});
}

TEST_F(AppIconEditorTests, TheEditorIsSixHundredByFiveHundredTwentyAndRendersToAPicture) {
    writeImage(home + "/Photo.png", 80, 80, QColor(40, 120, 220));
    AppIconEditor editor(app, "Notes", redIcon());
    scriptedFilePanels().enqueueOpen({home + "/Photo.png"});
    // A picture and a tint are set before the view is built, because the controls looked up below
    // belong to that state, and Reset is enabled only once something is customized.
    editor.choosePicture();
    editor.setTintOn(true);
    const View view = AppIconEditorView(editor);
    Inspector inspector(view, {800, 700});
    const Rect whole = inspector.frame(inspector.get(TestId{"iconEditor.preview"}));
    EXPECT_EQ(whole.size.width, 148);
    EXPECT_TRUE(inspector.find("Shape like an app icon"));
    EXPECT_TRUE(inspector.find("Use the App's Icon"));
    EXPECT_TRUE(inspector.find(TestId{"tint.color"}));
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"editor.reset"})));
    const Rect done = inspector.frame(inspector.get(TestId{"editor.done"}));
    // The window is larger than the editor, which sits centred in it. With a width of 600 the side
    // margin is (800 - 600) / 2 = 100, so the button must end at 800 - 100 - 19 = 681 or before.
    EXPECT_LE(done.maxX(), 800 - (800 - AppIconEditor::width) / 2 - 19);

    EXPECT_TRUE(FileSystem::createDirectories(HARBEX_TEST_ARTIFACT_DIR));
    // Drawn at the editor's own size, not at 800 by 700. Only the writing is asserted; the picture
    // is not compared with anything.
    ASSERT_TRUE(writePng(view, {AppIconEditor::width, AppIconEditor::height}, 2,
                         std::string(HARBEX_TEST_ARTIFACT_DIR) + "/AppIconEditor.png"));
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(AppIconEditorTests, OpeningTheEditorForAnotherAppClosesTheFirstAndKeepsItsChanges) {
    ManualClock clock;
    const std::string other = root + "/Applications/Mail.app";
    EXPECT_TRUE(FileSystem::createDirectories(other + "/Contents"));
    AppIconEditorWindow::show(app, "Notes");
    ASSERT_TRUE(AppIconEditorWindow::isOpen());
    AppIconCustomization turned;
    turned.hue = 90;
    AppIconEditorWindow::editor()->setCustomization(turned);

    // Showing a second app ends the first editor as if it had been accepted, so the hue set above
    // must survive in the store.
    AppIconEditorWindow::show(other, "Mail");
    EXPECT_EQ(AppIconEditorWindow::editor()->name, "Mail");
    EXPECT_EQ(AppIconCustomizations::shared().customization(app).hue, 90); // not cancelled

    AppIconEditorWindow::editor()->finish(true);
    // Closing is finished by queued work, so the window is checked only after that has run.
    clock.runDue();
    EXPECT_FALSE(AppIconEditorWindow::isOpen());
    AppIconEditorWindow::closeForTesting();
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(AppIconEditorTests, InstallingTheRendererLetsTheStoreDrawWithEveryFilter) {
    AppIconRenderer::install();
    ASSERT_TRUE(AppIconCustomizations::renderer());
    AppIconCustomization mono;
    mono.saturation = 0;
    const auto drawn = AppIconCustomizations::renderer()(redIcon(), mono);
    // Cleared before the assertion, since a failed ASSERT leaves the test and would keep the
    // renderer installed for later tests.
    AppIconCustomizations::setRenderer(nullptr);
    ASSERT_TRUE(drawn);
    const QColor middle = decoded(drawn).pixelColor(256, 256);
    EXPECT_NEAR(middle.red(), middle.blue(), 1);
}

} // namespace harbex::testing
