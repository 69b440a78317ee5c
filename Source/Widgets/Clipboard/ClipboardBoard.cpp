/*
 * Implements the history's pasteboard twice, over the UI layer's board and in memory. Reading the
 * UI board settles first whether the content is marked as one to ignore, and only then fetches
 * paths, text and image, adding a type identifier for each one found. The memory board keeps one
 * content value and raises its change count on each clear, write or copy.
 */
#include "Widgets/Clipboard/ClipboardBoard.h"

#include "UI/Services.h"
#include "Widgets/Clipboard/ClipboardStore.h"

#include <algorithm>
#include <cctype>

namespace harbex {

long UIPasteboardBoard::changeCount() const { return board.changeCount(); }

namespace {

// Trailing white space and NUL bytes are dropped before comparing, so "secret\n" still counts; a
// missing value does not.
bool isSecretHint(const std::optional<Bytes>& value) {
    if (!value)
        return false;
    std::string text(value->begin(), value->end());
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == '\0'))
        text.pop_back();
    return text == "secret";
}

} // namespace

PasteboardContent UIPasteboardBoard::content() const {
    PasteboardContent content;
    std::vector<std::string> types = board.formats();
    // The concealed identifier is added before the check below, which looks only at type names.
    if (std::find(types.begin(), types.end(), PasteboardType::passwordManagerHint) != types.end() &&
        isSecretHint(board.data(PasteboardType::passwordManagerHint)))
        types.emplace_back(PasteboardType::concealed);
    const auto& ignored = ClipboardStore::ignoredTypes();
    if (std::any_of(types.begin(), types.end(), [&](const std::string& type) {
            return std::find(ignored.begin(), ignored.end(), type) != ignored.end();
        })) {
        // Only the type names go back here; paths, text and image stay unread.
        content.types = std::move(types);
        return content;
    }
    content.filePaths = board.fileUrls();
    if (!content.filePaths.empty())
        types.emplace_back(PasteboardType::fileURL);
    content.string = board.text();
    if (content.string)
        types.emplace_back(PasteboardType::string);
    if (auto png = board.image()) {
        types.emplace_back(PasteboardType::png);
        content.data[PasteboardType::png] = std::move(*png);
    }
    content.types = std::move(types);
    return content;
}

void UIPasteboardBoard::clearContents() { board.clearContents(); }
void UIPasteboardBoard::writeString(const std::string& text) { board.setText(text); }

void UIPasteboardBoard::writeData(const std::string& type, const Bytes& data) {
    // Only PNG travels through the UI pasteboard; a TIFF clip cannot be put back there.
    if (type == PasteboardType::png)
        board.setImage(data);
}

void UIPasteboardBoard::writeFilePaths(const std::vector<std::string>& paths) { board.setFileUrls(paths); }

void MemoryClipboardBoard::clearContents() {
    current = PasteboardContent{};
    // An empty list, not none: none would mean that the board reports no types.
    current.types = std::vector<std::string>{};
    ++changes;
}

// Adds a type only if it is not listed yet; after copy() brought content without a list, it starts
// one.
void MemoryClipboardBoard::addType(const std::string& type) {
    if (!current.types)
        current.types = std::vector<std::string>{};
    if (std::find(current.types->begin(), current.types->end(), type) == current.types->end())
        current.types->push_back(type);
}

void MemoryClipboardBoard::writeString(const std::string& text) {
    current.string = text;
    addType(PasteboardType::string);
    // Each write counts by itself: a clear followed by one write moves the count by two.
    ++changes;
}

void MemoryClipboardBoard::writeData(const std::string& type, const Bytes& data) {
    current.data[type] = data;
    addType(type);
    ++changes;
}

void MemoryClipboardBoard::writeFilePaths(const std::vector<std::string>& paths) {
    current.filePaths = paths;
    addType(PasteboardType::fileURL);
    ++changes;
}

void MemoryClipboardBoard::copy(PasteboardContent content) {
    current = std::move(content);
    ++changes;
}

} // namespace harbex
