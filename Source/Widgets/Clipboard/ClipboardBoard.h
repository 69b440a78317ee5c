#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

namespace ui {
class Pasteboard;
}

// Pasteboard type identifiers the clipboard history reads and writes.
namespace PasteboardType {
inline constexpr const char* string = "public.utf8-plain-text";
inline constexpr const char* fileURL = "public.file-url";
inline constexpr const char* png = "public.png";
inline constexpr const char* tiff = "public.tiff";
// What password managers mark their copies with.
inline constexpr const char* concealed = "org.nspasteboard.ConcealedType";
// The Linux desktop's mark of the same: this format holding "secret".
inline constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";
} // namespace PasteboardType

using Bytes = std::vector<unsigned char>;

// What is on a pasteboard at one moment, as the history reads it.
struct PasteboardContent {
    std::optional<std::vector<std::string>> types; // none when the board reports no type list
    std::vector<std::string> filePaths;            // file URLs only, in pasteboard order
    std::optional<std::string> string;
    std::map<std::string, Bytes> data; // by type identifier
};

// The general pasteboard as the clipboard history sees it: a change count, the
// content, and the writes of copying a clip back.
class ClipboardBoard {
public:
    virtual ~ClipboardBoard() = default;
    virtual long changeCount() const = 0;
    virtual PasteboardContent content() const = 0;
    virtual void clearContents() = 0;
    virtual void writeString(const std::string& text) = 0;
    virtual void writeData(const std::string& type, const Bytes& data) = 0;
    virtual void writeFilePaths(const std::vector<std::string>& paths) = 0;
};

// The UI layer's pasteboard (Qt's clipboard in the application). It reads plain
// text, file URLs and PNG images, and passes every format of the clipboard on as
// a type, so the markers of concealed and transient content reach the history; a
// password manager's hint "secret" reads as the concealed type. Marked content
// is not read any further.
class UIPasteboardBoard final : public ClipboardBoard {
public:
    explicit UIPasteboardBoard(ui::Pasteboard& pasteboard) : board(pasteboard) {}
    long changeCount() const override;
    PasteboardContent content() const override;
    void clearContents() override;
    void writeString(const std::string& text) override;
    void writeData(const std::string& type, const Bytes& data) override;
    void writeFilePaths(const std::vector<std::string>& paths) override;

private:
    ui::Pasteboard& board;
};

// A pasteboard in memory with any types, for tests and the simulated world.
class MemoryClipboardBoard final : public ClipboardBoard {
public:
    long changeCount() const override { return changes; }
    PasteboardContent content() const override { return current; }
    void clearContents() override;
    void writeString(const std::string& text) override;
    void writeData(const std::string& type, const Bytes& data) override;
    void writeFilePaths(const std::vector<std::string>& paths) override;

    // What another app copies: the whole content at once, one change.
    void copy(PasteboardContent content);

private:
    void addType(const std::string& type);
    PasteboardContent current;
    long changes = 0;
};

} // namespace harbex
