// The file index's cache file "FileIndex.bin", which a damaged disk can cut
// short or garble. Invariants: what decodes encodes to bytes that decode to
// the same records (the second encoding equals the first), and every record's
// name is a plain file name.

#include "Search/FileIndexCache.h"

#include "FuzzSupport.h"

#include <cstring>

using namespace harbex;

namespace {

const std::vector<std::string> roots{"/home/anna", "/Applications"};

// A small, real table: seeds for the corpus come from it.
std::string sampleCache() {
    FileIndexTable table;
    const auto home = table.appendRoot(roots[0]);
    const auto apps = table.appendRoot(roots[1]);
    const auto documents = table.append("Documents", home, FileKind::folder, 1797811200);
    table.append("Report 2026.pdf", documents, FileKind::file, 1797800000);
    table.append("raport-draft.txt", documents, FileKind::file, 1797700000);
    table.append("Notes.app", apps, FileKind::package, 1700000000);
    return FileIndexCache::encode(table, roots, 4242);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("HARBEX_FUZZ_WRITE_SEEDS"))
        fuzz::writeFile(std::string(folder) + "/sample.bin", sampleCache());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = FileIndexCache::decode(std::string_view(reinterpret_cast<const char*>(data), size), roots);
    if (!loaded)
        return 0;
    const auto& table = loaded->table;
    for (std::size_t i = 0; i < table.count(); ++i) {
        const auto name = table.name(i);
        if (table.parent[i] < 0)
            continue;
        FUZZ_CHECK(!name.empty() && name != "." && name != "..");
        FUZZ_CHECK(name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos);
    }
    const std::string first = FileIndexCache::encode(table, roots, loaded->lastEventID);
    auto again = FileIndexCache::decode(first, roots);
    FUZZ_CHECK_MSG(again.hasValue(), again ? std::string() : again.error().message);
    FUZZ_CHECK(again->table.count() == table.count() && again->lastEventID == loaded->lastEventID);
    FUZZ_CHECK(FileIndexCache::encode(again->table, roots, again->lastEventID) == first);
    return 0;
}
