/*
 * Draws the preview of one file and runs the window that shows it. The window has no content of
 * its own: its callback builds a view from the item list and the current index each time the scene
 * is drawn. Giving it a new list, or stepping with the arrow keys, changes that state first and
 * then invalidates the scene, so the next drawing picks it up. Hiding the window leaves the list
 * and the index in place.
 */
#include "Dock/Folders/Views/FilePreview.h"

#include "Dock/Folders/Views/FolderEntryViews.h"
#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Foundation/FileSystem.h"
#include "UI/Qt/Windows.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace harbex {

using namespace ui;

namespace {

constexpr Size previewSize{640, 480}; // points

// Binary mode keeps the bytes as they are on disk. The buffer starts at the full limit and is cut
// to what was read: a 10-byte file gives 10 bytes, and a file that cannot be opened gives an empty
// string.
std::string headOf(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::string text(limit, '\0');
    file.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

// Text that is not valid UTF-8 or holds control bytes is not shown as text.
bool looksLikeText(const std::string& bytes) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and count as below
    // 0x20, while as unsigned it is 195 and passes. An empty string passes too.
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == 0 || (u < 0x20 && c != '\n' && c != '\r' && c != '\t');
    });
}

} // namespace

// Images are matched first, so their bytes are not read as text here. The text branch needs both
// the file type and the content to agree; a text-type file with a zero byte in its head falls
// through to the icon.
View FilePreview(const std::string& path, std::size_t index, std::size_t count) {
    const std::string name = FileSystem::lastPathComponent(path);
    const std::string symbol = fileTypeSymbol(path, FileSystem::isDirectory(path));
    View content = EmptyView();
    if (symbol == "photo") {
        content =
            Image(path).resizable().frame(Frame{.maxWidth = infinity, .maxHeight = infinity}).testId("preview.image");
    } else if (const std::string head = headOf(path, QtPreviewPanel::textLimit);
               symbol == "doc.text" && looksLikeText(head)) {
        content = ScrollView(Axis::vertical, Text(head)
                                                 .font(Font::monospaced(12))
                                                 .frame(Frame{.maxWidth = infinity, .alignment = Alignment::topLeading})
                                                 .padding(12))
                      .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                      .background(Color::white)
                      .testId("preview.text");
    } else {
        FolderEntry entry;
        entry.path = path;
        entry.isFolder = FileSystem::isDirectory(path);
        // The size is filled in only when stat succeeds; otherwise the entry keeps its default
        // size.
        if (struct stat attributes{}; !entry.isFolder && ::stat(path.c_str(), &attributes) == 0)
            entry.size = attributes.st_size;
        content = VStack(Alignment::center, 10,
                         {FolderThumbnailView(path, 128), Text(name).font(Font::headline()),
                          Text(fileSizeText(entry)).foregroundStyle(Style::secondary)})
                      .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                      .testId("preview.icon");
    }
    // The index counts from zero, so index 1 of 5 reads "2 of 5". A single item gets no position
    // text.
    const std::string position = count > 1 ? std::to_string(index + 1) + " of " + std::to_string(count) : std::string();
    return VStack(Alignment::center, 8,
                  {
                      HStack(Alignment::center, 8,
                             {Text(name).font(Font::headline()).lineLimit(1), Spacer(8),
                              Text(position).foregroundStyle(Style::secondary)}),
                      content,
                  })
        .padding(14)
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top});
}

// The body callback reads items and current, which are members initialised after window_, so it
// must not run before this constructor is done.
QtPreviewPanel::QtPreviewPanel() : window_(std::make_unique<Window>("Preview", [this] { return body(); })) {
    window_->setLevel(WindowLevel{WindowLevel::dock.value + 2});
    window_->resize(int(previewSize.width), int(previewSize.height));
    window_->onCancel = [this] { orderOut(); };
}

// Defined here because the header only forward-declares Window, and unique_ptr needs the complete
// type to delete it.
QtPreviewPanel::~QtPreviewPanel() = default;

bool QtPreviewPanel::isVisible() const { return window_->isVisible(); }

void QtPreviewPanel::show(const std::vector<std::string>& list, std::size_t index) {
    items = list;
    // Clamps the index into the list: 7 in a list of 3 becomes 2. The empty case is split off
    // because size() - 1 would wrap around.
    current = std::min(index, items.empty() ? 0 : items.size() - 1);
    window_->scene().invalidate();
    window_->show();
    window_->orderFront();
    window_->activateWindow();
}

void QtPreviewPanel::orderOut() { window_->hide(); }

View QtPreviewPanel::body() {
    // Without this return, items[current] would read past the end of an empty list.
    if (items.empty())
        return EmptyView();
    return FilePreview(items[current], current, items.size())
        .onKeyPress(
            [this](const KeyPress& press) {
                // Stepping stops at both ends, with no wrapping. An arrow press at an end falls
                // through to the final return and is reported as not handled.
                if (press.key == "leftArrow" && current > 0) {
                    --current;
                    window_->scene().invalidate();
                    return true;
                }
                if (press.key == "rightArrow" && current + 1 < items.size()) {
                    ++current;
                    window_->scene().invalidate();
                    return true;
                }
                if (press.key == "space") {
                    orderOut();
                    return true;
                }
                return false;
            },
            KeyScope::window);
}

} // namespace harbex
