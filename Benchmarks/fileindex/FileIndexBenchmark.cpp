// Figures for the file index: walk speed, cache write and load, memory per
// record and search latency, on a generated tree of a million entries and on
// /usr. Not a test: run it by hand on a quiet machine, in a Release build.
//
//   file_index [tree folder] [entries] [searches]
//   file_index walks-of <tree folder> [threads]
//   file_index write-cache <file> <tree folder>     (then, without a walk:)
//   file_index searches-from <file> <tree folder> [one of the queries]
//   file_index loads-from <file> <tree folder>
//
// The tree is generated once (it takes a while) and reused on later runs.
// "searches" as the third argument leaves out the cache and /usr. Each search
// line shows wall time and the CPU time of all scan threads together (which a
// busy machine disturbs less), and a digest of the hit paths so that two
// builds can be checked for the same answers. The split scan uses the cores
// the process may run on: `taskset -c 0,1 file_index …` gives two-core figures.
// The cache load is timed in this process, whose heap has held tables before,
// and in fresh processes of this program (`file_index load-once <file> <root>`),
// which is what the start of the application pays.

#include "Search/FileIndexCache.h"
#include "Search/FileIndexSearch.h"
#include "Search/FileIndexTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace harbex;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::vector<std::string> words = {
    "report",  "invoice", "notes",    "draft",   "final",   "budget",  "summary", "photo",  "holiday",   "project",
    "design",  "meeting", "contract", "résumé",  "backup",  "archive", "config",  "readme", "index",     "module",
    "test",    "main",    "utils",    "server",  "client",  "schema",  "export",  "import", "quarterly", "annual",
    "letter",  "scan",    "receipt",  "plan",    "roadmap", "sketch",  "logo",    "banner", "video",     "music",
    "podcast", "lecture", "thesis",   "chapter", "figure",  "table",   "dataset", "model",  "training",  "results"};
const std::vector<std::string> extensions = {"pdf", "txt",  "md",  "png", "jpg", "docx", "xlsx", "swift", "py",
                                             "js",  "json", "mov", "mp3", "zip", "csv",  "html", "cpp",   "h"};

// About 20 entries per folder, 10% of them folders, to the requested total.
void generateTree(const std::string& root, std::size_t entries) {
    std::mt19937 random(42);
    auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    std::vector<std::string> folders = {root};
    std::filesystem::create_directories(root);
    std::size_t made = 0;
    for (std::size_t f = 0; made < entries; ++f) {
        const std::string folder = folders[f % folders.size()];
        for (int i = 0; i < 20 && made < entries; ++i, ++made) {
            std::string name = pick(words);
            if (random() % 2)
                name += (random() % 2 ? " " : "_") + pick(words);
            if (random() % 3 == 0)
                name += "-" + std::to_string(random() % 1000);
            if (i % 10 == 0) {
                std::string path = folder + "/" + name + " " + std::to_string(made);
                std::filesystem::create_directory(path);
                folders.push_back(path);
            } else {
                std::ofstream(folder + "/" + name + "." + std::to_string(made % 97) + "." + pick(extensions));
            }
        }
    }
}

struct Sample {
    double p50, p90, p99, max;
    double cpuP50;
};

double processCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

Sample measure(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        double cpuStart = processCPUMilliseconds();
        work();
        times.push_back(millisecondsSince(start));
        cpu.push_back(processCPUMilliseconds() - cpuStart);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10], times[(times.size() * 99 + 99) / 100 - 1],
            times.back(), cpu[cpu.size() / 2]};
}

// FNV-1a over the hit paths in order.
std::uint64_t digest(const std::vector<FileIndexHit>& hits) {
    std::uint64_t value = 14695981039346656037ull;
    for (const auto& hit : hits)
        for (char c : hit.path + '\n')
            value = (value ^ std::uint8_t(c)) * 1099511628211ull;
    return value;
}

std::size_t tableBytes(const FileIndexTable& table) {
    return table.names.size() + table.folded.size() + table.count() * (4 + 2 + 4 + 2 + 4 + 1 + 4 + 4 + 8);
}

// One load as the application makes it at start: in a process whose heap has
// never held a table, so every column is fresh memory. The table is kept, as the
// index keeps it; its freeing is not counted.
int loadOnce(const std::string& file, const std::string& root) {
    auto start = Clock::now();
    auto read = FileIndexCache::readFile(file);
    if (!read)
        return 1;
    auto loaded = FileIndexCache::decode(std::make_shared<const FileIndexCache::MappedFile>(std::move(*read)), {root});
    double ms = millisecondsSince(start);
    if (!loaded)
        return 1;
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);
}

// The same in fresh processes of this program, p50 of five.
double freshProcessLoad(const std::string& file, const std::string& root) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        std::string command = "'" + self + "' load-once '" + file + "' '" + root + "'";
        FILE* child = ::popen(command.c_str(), "r");
        double ms = -1;
        if (child && std::fscanf(child, "%lf", &ms) != 1)
            ms = -1;
        if (child)
            ::pclose(child);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void benchmarkCache(const FileIndexTable& table, const std::string& root) {
    const std::vector<std::string> roots = {root};
    const std::string file = "/tmp/harbex-bench-FileIndex.bin";
    std::string bytes;
    auto write = measure(
        [&] {
            bytes = FileIndexCache::encode(table, roots, 1);
            (void)FileIndexCache::writeFile(file, bytes);
        },
        5);
    auto load = measure(
        [&] {
            auto read = FileIndexCache::readFile(file);
            auto loaded =
                FileIndexCache::decode(std::make_shared<const FileIndexCache::MappedFile>(std::move(*read)), roots);
            if (!loaded)
                std::printf("load failed: %s\n", loaded.error().message.c_str());
        },
        5);
    double fresh = freshProcessLoad(file, root);
    std::printf("cache file            %.1f MB; write p50 %.0f ms; load p50 %.0f ms (max %.0f); load in a fresh "
                "process p50 %.0f ms\n",
                double(bytes.size()) / 1e6, write.p50, load.p50, load.max, fresh);
    std::filesystem::remove(file);
}

// What the index does after a cache load (inotify has no history to replay):
// every folder re-listed in index order, 512 folders per queued step, with the
// children index built in the first step and dropped after the last. Nothing
// changed on disk, so this is the pure cost of comparing; the slowest step is
// what a search may wait behind.
void benchmarkCatchUp(FileIndexTable& table, const FileIndexRules& rules) {
    std::vector<std::pair<std::int32_t, std::string>> folders;
    for (const auto& [path, index] : table.folderIndex)
        folders.emplace_back(index, path);
    std::sort(folders.begin(), folders.end());
    FileIndexTable::Walk walk{rules, false, nullptr};
    const std::size_t countBefore = table.count();
    double slowest = 0;
    auto start = Clock::now();
    for (std::size_t from = 0; from < folders.size(); from += 512) {
        auto step = Clock::now();
        table.indexChildren();
        for (std::size_t i = from; i < std::min(folders.size(), from + 512); ++i)
            table.relist(folders[i].second, folders[i].first, walk);
        slowest = std::max(slowest, millisecondsSince(step));
    }
    table.dropChildIndex();
    std::printf("catch-up              %zu folders in %.0f ms; slowest 512-folder step %.1f ms (%zu records added)\n",
                folders.size(), millisecondsSince(start), slowest, table.count() - countBefore);
}

void benchmarkSearches(const FileIndexTable& table, const char* only = nullptr) {
    // A fixed "now" keeps the recency points, and so the digests, the same from run to run.
    const std::uint32_t now = 1800000000;
    for (const char* text : {"report", "quarterly notes", "notes draft pdf", "annual budget final", "raport",
                             "quartrly", "kind:pdf invoice", "in:project scan", "in:project raport"}) {
        if (only && std::string(only) != text)
            continue;
        FileIndexQuery query(text);
        std::vector<FileIndexHit> hits;
        auto sample = measure([&] { hits = *FileIndexSearch::run(table, query, 80, now); }, 201);
        std::printf("search %-22s p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %6.2f ms  cpu p50 %6.2f ms  (%zu hits, "
                    "%016llx)\n",
                    ("\"" + std::string(text) + "\"").c_str(), sample.p50, sample.p90, sample.p99, sample.max,
                    sample.cpuP50, hits.size(), static_cast<unsigned long long>(digest(hits)));
    }
}

void benchmarkTree(const std::string& label, const std::string& root, bool searches, bool cache = true) {
    FileIndexRules rules("/nonexistent-home", [](std::string_view path) { return std::string(path); });
    FileIndexTable table;
    // The first walk warms the page cache; then one thread, then every core
    // the process may use (as the application walks).
    std::printf("\n== %s (%s)\n", label.c_str(), root.c_str());
    for (std::size_t workers : {std::size_t(1), std::size_t(1), FileIndexTable::workerCount()}) {
        table.reset();
        FileIndexTable::Walk walk{rules, false, nullptr};
        walk.workers = workers;
        auto start = Clock::now();
        table.crawl(root, table.appendRoot(root), walk);
        double crawlMs = millisecondsSince(start);
        std::printf("crawl (warm), %zu thr   %.0f ms, %.0f entries/s\n", workers, crawlMs,
                    double(table.count()) / (crawlMs / 1000));
    }
    std::printf("records               %zu (%zu folders)\n", table.count(), table.folderIndex.size());
    std::printf("columns + pools       %.1f bytes/record (names %.1f, folded %.1f, fixed 33)\n",
                double(tableBytes(table)) / double(table.count()), double(table.names.size()) / double(table.count()),
                double(table.folded.size()) / double(table.count()));
    std::size_t folderMapBytes = 0;
    for (const auto& [path, index] : table.folderIndex)
        folderMapBytes += path.capacity() + 1 + 64; // string buffer plus a rough node and bucket cost
    std::printf("folder map (estimate) %.1f bytes/record\n", double(folderMapBytes) / double(table.count()));

    if (cache) {
        benchmarkCache(table, root);
        benchmarkCatchUp(table, rules);
    }

    if (searches)
        benchmarkSearches(table);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "load-once")
        return loadOnce(argv[2], argv[3]);
    // A walk of <root> written to <file>, once, for the two modes below it.
    if (argc == 4 && std::string(argv[1]) == "write-cache") {
        FileIndexRules rules("/nonexistent-home", [](std::string_view path) { return std::string(path); });
        FileIndexTable table;
        FileIndexTable::Walk walk{rules, false, nullptr};
        walk.workers = FileIndexTable::workerCount();
        table.crawl(argv[3], table.appendRoot(argv[3]), walk);
        return FileIndexCache::writeFile(argv[2], FileIndexCache::encode(table, {argv[3]}, 1)) ? 0 : 1;
    }
    // Only the walks of <tree>: one thread, then every core the process may use.
    // With a thread count, only that walk (for a profile or a CPU-time figure).
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "walks-of") {
        FileIndexRules rules("/nonexistent-home", [](std::string_view path) { return std::string(path); });
        std::vector<std::size_t> counts = {1, FileIndexTable::workerCount()};
        if (argc == 4)
            counts = {std::size_t(std::stoul(argv[3]))};
        for (std::size_t workers : counts) {
            FileIndexTable table;
            FileIndexTable::Walk walk{rules, false, nullptr};
            walk.workers = workers;
            auto start = Clock::now();
            double cpuStart = processCPUMilliseconds();
            table.crawl(argv[2], table.appendRoot(argv[2]), walk);
            double ms = millisecondsSince(start);
            double cpu = processCPUMilliseconds() - cpuStart;
            std::printf("walk, %zu thread(s)    %.0f ms (CPU %.0f ms), %zu records\n", workers, ms, cpu, table.count());
        }
        return 0;
    }
    // Searches over the table in <file>, without a walk.
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "searches-from") {
        auto read = FileIndexCache::readFile(argv[2]);
        auto loaded = read ? FileIndexCache::decode(
                                 std::make_shared<const FileIndexCache::MappedFile>(std::move(*read)), {argv[3]})
                           : Expected<FileIndexCache::Loaded>(read.error());
        if (!loaded)
            return 1;
        benchmarkSearches(loaded->table, argc == 5 ? argv[4] : nullptr);
        return 0;
    }
    // Loads of <file> in fresh processes.
    if (argc == 4 && std::string(argv[1]) == "loads-from") {
        std::printf("load in a fresh process p50 %.1f ms\n", freshProcessLoad(argv[2], argv[3]));
        return 0;
    }
    std::string root = argc > 1 ? argv[1] : "/tmp/harbex-fileindex-tree";
    std::size_t entries = argc > 2 ? std::stoul(argv[2]) : 1000000;
    if (!std::filesystem::exists(root + "/.complete")) {
        std::printf("generating %zu entries under %s …\n", entries, root.c_str());
        auto start = Clock::now();
        generateTree(root, entries);
        std::ofstream(root + "/.complete");
        std::printf("generated in %.0f s\n", millisecondsSince(start) / 1000);
    }
    if (argc > 3 && std::string(argv[3]) == "searches") {
        benchmarkTree("generated tree", root, true, false);
        return 0;
    }
    benchmarkTree("generated tree", root, true);
    benchmarkTree("/usr", "/usr", true);
    return 0;
}
