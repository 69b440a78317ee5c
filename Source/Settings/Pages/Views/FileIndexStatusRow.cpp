#include "Settings/Pages/Views/FileIndexStatusRow.h"

#include "Settings/Pages/Views/SettingsPages.h"

namespace harbex {

using namespace ui;

namespace {

// A whole number with the grouping separators people read ("12,345").
std::string grouped(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return count < 0 ? "-" + digits : digits;
}

} // namespace

std::string FileIndexStatusText(int phase, std::int64_t count) {
    switch (static_cast<FileIndex::Phase>(phase)) {
    case FileIndex::Phase::off: return "The index starts when Harbex has settled.";
    case FileIndex::Phase::crawling: return "Indexing this computer\u2026";
    case FileIndex::Phase::ready: break;
    }
    return grouped(count) + " files and folders indexed, kept up to date as they change.";
}

View FileIndexStatusRow(FileIndex::Status& status, std::function<void()> rebuild) {
    const FileIndex::Phase phase = status.phase.get();
    // No note about Full Disk Access: Desktop, Documents and Downloads are
    // the user's own here and always indexed, and nothing can grant it.
    std::vector<View> texts{Text(FileIndexStatusText(static_cast<int>(phase), status.count.get()))
                                .font(Font::system(12))
                                .foregroundStyle(Paint(Style::secondary))};
    return HStack(Alignment::center, 8,
                  {VStack(Alignment::leading, 2, texts).layoutPriority(1), Spacer(),
                   Button("Rebuild Index", std::move(rebuild))
                       .fixedSize() // the sentences beside it wrap instead
                       .disabled(phase == FileIndex::Phase::crawling)
                       .testId("fileIndex.rebuild")});
}

} // namespace harbex
