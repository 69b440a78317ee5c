#include "Search/FileIndexCache.h"

#include "Foundation/AppPlaces.h"
#include "Foundation/FileSystem.h"
#include "Search/NameFolding.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace harbex::FileIndexCache {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the cache file is little-endian; a big-endian port must convert");

std::string joinedRoots(const std::vector<std::string>& roots) {
    std::string joined;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += roots[i];
    }
    return joined;
}

template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Zero bytes up to the next multiple of 8, so that every column starts on a
// boundary its elements can be read at in place.
void pad(std::string& out) { out.append((8 - out.size() % 8) % 8, '\0'); }

template <class T>
void putArray(std::string& out, const T* data, std::size_t count) {
    put<std::uint64_t>(out, count);
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    pad(out);
}

class Reader {
public:
    Reader(std::string_view bytes, std::shared_ptr<const void> keeper) : bytes_(bytes), keeper_(std::move(keeper)) {}

    template <class T>
    bool read(T& value) {
        if (bytes_.size() - offset < sizeof(T))
            return false;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        offset += sizeof(T);
        return true;
    }

    // Checks the count against the bytes left before anything is allocated;
    // dividing instead of multiplying keeps an absurd count from overflowing.
    // With a keeper, aligned elements are read in place; `scratch` columns,
    // which live only while decoding, are read in place from any aligned bytes.
    template <class T>
    bool readArray(FileIndexColumn<T>& out, bool scratch = false) {
        std::uint64_t count = 0;
        if (!read(count))
            return false;
        if (count > (bytes_.size() - offset) / sizeof(T))
            return false;
        const char* at = bytes_.data() + offset;
        const bool aligned = reinterpret_cast<std::uintptr_t>(at) % alignof(T) == 0;
        if (aligned && (keeper_ || scratch)) {
            out.readInPlace(reinterpret_cast<const T*>(at), std::size_t(count), keeper_ ? keeper_ : scratchKeeper());
        } else if (aligned) {
            // One copy into memory that is never zeroed first.
            const T* first = reinterpret_cast<const T*>(at);
            out.assign(first, first + count);
        } else {
            out.resize(std::size_t(count));
            if (count > 0) // an empty column's data() may be null, which memcpy must not get
                std::memcpy(out.editData(), at, std::size_t(count) * sizeof(T));
        }
        offset += std::size_t(count) * sizeof(T);
        return skipPadding();
    }

    bool readBytes(std::string& out) {
        std::uint64_t count = 0;
        if (!read(count))
            return false;
        if (count > bytes_.size() - offset)
            return false;
        out.assign(bytes_.data() + offset, std::size_t(count));
        offset += std::size_t(count);
        return skipPadding();
    }

    bool skipPadding() {
        const std::size_t padding = (8 - offset % 8) % 8;
        if (bytes_.size() - offset < padding)
            return false;
        offset += padding;
        return true;
    }

private:
    // Stands for bytes that outlive the decoding but not the table.
    static std::shared_ptr<const void> scratchKeeper() {
        static const auto keeper = std::make_shared<int>(0);
        return keeper;
    }

    std::string_view bytes_;
    std::shared_ptr<const void> keeper_;
    std::size_t offset = 0;
};

Error failure(const char* why) { return makeError(std::string("The file index cache is unusable: ") + why + "."); }

// A name that the system could have given: a folder path is built from the
// names and handed to the system as a C string, so a zero byte would cut it
// short to an ancestor, and "/", "." or ".." would name another folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos &&
           name.find('/') == std::string_view::npos;
}

// Calls work(begin, end, part) for `parts` slices of [0, count), on threads
// for all but the first.
template <class Work>
void inParts(std::size_t count, std::size_t parts, const Work& work) {
    const std::size_t chunk = (count + parts - 1) / parts;
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < parts; ++p)
        threads.emplace_back([&, p] { work(std::min(count, p * chunk), std::min(count, (p + 1) * chunk), p); });
    work(0, std::min(count, chunk), 0);
    for (auto& thread : threads)
        thread.join();
}

// A hash of a name, eight bytes at a time, for the sibling check.
std::uint32_t nameHash(std::string_view name) {
    constexpr std::uint64_t multiplier = 0xff51afd7ed558ccdull;
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
    }
    if (at < name.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, name.size() - at);
        hash = (hash ^ word) * multiplier;
    }
    hash ^= hash >> 29;
    hash *= 0xc4ceb9fe1a85ec53ull;
    return std::uint32_t(hash ^ (hash >> 32));
}

// The records the sibling check covers: live ones with a parent.
bool isChecked(const FileIndexTable& t, std::size_t i) { return t.parent[i] >= 0 && !t.isRemoved(i); }

// The order the sibling check reads records in, stored in the file so that a
// load need not sort: the checked records by parent, then by name hash, then
// by index. Two live records of one name in one folder are then neighbours
// within a run of equal keys.
std::vector<std::uint32_t> siblingOrder(const FileIndexTable& t) {
    const std::size_t n = t.count();
    // end[p] ends the group of parent p, which begins where the group of p − 1 ends.
    std::vector<std::uint32_t> end(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (isChecked(t, i))
            ++end[std::size_t(t.parent[i]) + 1];
    for (std::size_t p = 0; p < n; ++p)
        end[p + 1] += end[p];
    std::vector<std::uint32_t> order(end[n]);
    for (std::size_t i = 0; i < n; ++i)
        if (isChecked(t, i))
            order[end[std::size_t(t.parent[i])]++] = std::uint32_t(i);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> group;
    for (std::size_t p = 0, first = 0; p < n; first = end[p], ++p) {
        if (end[p] - first < 2)
            continue;
        group.clear();
        for (std::size_t at = first; at < end[p]; ++at)
            group.emplace_back(nameHash(t.name(order[at])), order[at]);
        std::sort(group.begin(), group.end());
        for (std::size_t at = first; at < end[p]; ++at)
            order[at] = group[at - first].second;
    }
    return order;
}

// What one slice of the record checks found.
struct SliceCheck {
    const char* failure = nullptr;
    std::size_t removed = 0;
    std::size_t checked = 0;
    std::vector<std::size_t> parentless;
};

// The checks of each record on its own, over [begin, end). Every record has
// bytes of its own in the pools; ranges that share bytes would make the
// checks read the pool many times over, so each slice stops once its ranges
// add up past a pool (and the slices' sums are checked together after).
SliceCheck checkRecords(const FileIndexTable& t, std::size_t begin, std::size_t end, std::uint64_t& nameBytes,
                        std::uint64_t& foldBytes) {
    SliceCheck check;
    for (std::size_t i = begin; i < end; ++i) {
        if (std::uint64_t(t.nameStart[i]) + t.nameLength[i] > t.names.size()) {
            check.failure = "a name lies outside the name pool";
            return check;
        }
        if (std::uint64_t(t.foldStart[i]) + t.foldLength[i] > t.folded.size()) {
            check.failure = "a folded name lies outside its pool";
            return check;
        }
        nameBytes += t.nameLength[i];
        foldBytes += t.foldLength[i];
        if (nameBytes > t.names.size() || foldBytes > t.folded.size()) {
            check.failure = "names overlap in their pool";
            return check;
        }
        if (t.parent[i] < -1 || std::int64_t(t.parent[i]) >= std::int64_t(i)) {
            check.failure = "a record's parent does not precede it";
            return check;
        }
        auto value = std::uint8_t(t.kind[i] & ~FileKind::removedBit);
        if (value > FileKind::package) {
            check.failure = "a record has an unknown kind";
            return check;
        }
        if (t.kind[i] & FileKind::removedBit)
            ++check.removed;
        if (t.parent[i] == -1) {
            check.parentless.push_back(i);
        } else {
            if (!isPlainName(t.name(i))) {
                check.failure = "a name could not be a file's name";
                return check;
            }
            check.checked += !(t.kind[i] & FileKind::removedBit);
        }
    }
    return check;
}

// Whether the stored order holds every checked record once, sorted by parent
// and name hash, and no two neighbours of equal key share a name. Runs of one
// key are nearly always single records; a longer run is sorted by name.
const char* checkSiblings(const FileIndexTable& t, const FileIndexColumn<std::uint32_t>& order, std::size_t parts) {
    const std::size_t n = t.count();
    std::vector<std::atomic<std::uint64_t>> seen((n + 63) / 64);
    std::atomic<const char*> failure{nullptr};
    auto key = [&](std::uint32_t record) {
        return std::uint64_t(std::uint32_t(t.parent[record])) << 32 | nameHash(t.name(record));
    };
    inParts(order.size(), parts, [&](std::size_t begin, std::size_t end, std::size_t) {
        if (begin >= end)
            return;
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint32_t record = order[k];
            if (record >= n || !isChecked(t, record)) {
                failure = "its sibling order names a record it may not";
                return;
            }
            const std::uint64_t bit = std::uint64_t(1) << (record % 64);
            if (seen[record / 64].fetch_or(bit, std::memory_order_relaxed) & bit) {
                failure = "its sibling order names a record twice";
                return;
            }
        }
    });
    // The slices below read records on either side of their borders, so each
    // reads only once every slice's records are known to be in the table.
    if (failure.load())
        return failure.load();
    inParts(order.size(), parts, [&](std::size_t begin, std::size_t end, std::size_t) {
        if (begin >= end)
            return;
        // A slice checks the runs of equal keys that start in it, to their
        // ends (perhaps in the next slice), and every pair of neighbours up to
        // there; a run that started before it is the slice before's.
        auto outOfOrder = [&] { failure = "its sibling order is out of order"; };
        std::size_t k = begin;
        std::uint64_t current = key(order[k]);
        if (begin > 0) {
            std::uint64_t previous = key(order[begin - 1]);
            while (current == previous) {
                if (++k == order.size())
                    return;
                current = key(order[k]);
            }
            if (current < previous)
                return outOfOrder();
        }
        std::vector<std::string_view> run;
        while (k < end) {
            const std::size_t runStart = k;
            const std::uint64_t runKey = current;
            while (++k < order.size()) {
                current = key(order[k]);
                if (current < runKey)
                    return outOfOrder();
                if (current != runKey)
                    break;
            }
            if (k - runStart < 2)
                continue;
            run.clear();
            for (std::size_t at = runStart; at < k; ++at)
                run.push_back(t.name(order[at]));
            std::sort(run.begin(), run.end());
            if (std::adjacent_find(run.begin(), run.end()) != run.end()) {
                failure = "a folder holds two records of one name";
                return;
            }
        }
    });
    return failure.load();
}

} // namespace

std::string encode(const FileIndexTable& table, const std::vector<std::string>& roots, std::uint64_t lastEventID) {
    std::string out;
    out.reserve(160 + table.names.size() + table.folded.size() + table.count() * 37);
    put<std::uint32_t>(out, version);
    pad(out);
    auto rootsText = joinedRoots(roots);
    putArray(out, rootsText.data(), rootsText.size());
    put<std::uint64_t>(out, lastEventID);
    putArray(out, table.names.data(), table.names.size());
    putArray(out, table.folded.data(), table.folded.size());
    putArray(out, table.nameStart.data(), table.nameStart.size());
    putArray(out, table.nameLength.data(), table.nameLength.size());
    putArray(out, table.foldStart.data(), table.foldStart.size());
    putArray(out, table.foldLength.data(), table.foldLength.size());
    putArray(out, table.parent.data(), table.parent.size());
    putArray(out, table.kind.data(), table.kind.size());
    putArray(out, table.modified.data(), table.modified.size());
    // The search keys are stored rather than worked out again at each start.
    // Bags that do not fit their names could only cost a search a match, and
    // a table made by hand may lack them: then they are worked out here.
    if (table.foldBag.size() == table.count() && table.foldPairs.size() == table.count()) {
        putArray(out, table.foldBag.data(), table.foldBag.size());
        putArray(out, table.foldPairs.data(), table.foldPairs.size());
    } else {
        FileIndexTable keys;
        keys.folded = table.folded;
        keys.foldStart = table.foldStart;
        keys.foldLength = table.foldLength;
        keys.kind = table.kind;
        keys.rebuildBags();
        putArray(out, keys.foldBag.data(), keys.foldBag.size());
        putArray(out, keys.foldPairs.data(), keys.foldPairs.size());
    }
    auto order = siblingOrder(table);
    putArray(out, order.data(), order.size());
    return out;
}

namespace {

// Why the header does not fit this version and these roots; none when it does.
const char* headerProblem(Reader& reader, const std::vector<std::string>& roots) {
    std::uint32_t fileVersion = 0;
    if (!reader.read(fileVersion) || fileVersion != version)
        return "its version is not 6";
    std::string rootsText;
    if (!reader.skipPadding() || !reader.readBytes(rootsText))
        return "it is cut short";
    if (repairedUTF8(rootsText) != joinedRoots(roots))
        return "it was made for other roots";
    return nullptr;
}

// Reads the columns and the sibling order; why they can't be used, if they can't.
const char* readColumns(Reader& reader, Loaded& loaded, FileIndexColumn<std::uint32_t>& order) {
    auto& t = loaded.table;
    if (!reader.read(loaded.lastEventID) || !reader.readArray(t.names) || !reader.readArray(t.folded) ||
        !reader.readArray(t.nameStart) || !reader.readArray(t.nameLength) || !reader.readArray(t.foldStart) ||
        !reader.readArray(t.foldLength) || !reader.readArray(t.parent) || !reader.readArray(t.kind) ||
        !reader.readArray(t.modified) || !reader.readArray(t.foldBag) || !reader.readArray(t.foldPairs) ||
        !reader.readArray(order, true))
        return "it is cut short";
    const std::size_t n = t.nameStart.size();
    if (t.nameLength.size() != n || t.foldStart.size() != n || t.foldLength.size() != n || t.parent.size() != n ||
        t.kind.size() != n || t.modified.size() != n || t.foldBag.size() != n || t.foldPairs.size() != n)
        return "its columns differ in length";
    if (n > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return "it has too many records";
    return nullptr;
}

// The rest of the index indexes the pools and walks parents without further
// checks, so every record is checked here once, in `parts` over the cores.
// `checked` gets the number of live records.
const char* recordsProblem(FileIndexTable& t, const std::vector<std::string>& roots, std::size_t parts,
                           std::size_t& checked) {
    std::vector<SliceCheck> checks(parts);
    std::vector<std::uint64_t> nameBytes(parts, 0), foldBytes(parts, 0);
    inParts(t.nameStart.size(), parts, [&](std::size_t begin, std::size_t end, std::size_t part) {
        checks[part] = checkRecords(t, begin, end, nameBytes[part], foldBytes[part]);
    });
    std::uint64_t allNameBytes = 0, allFoldBytes = 0;
    std::size_t rootRecords = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        if (checks[part].failure)
            return checks[part].failure;
        allNameBytes += nameBytes[part];
        allFoldBytes += foldBytes[part];
        t.removedCount += checks[part].removed;
        checked += checks[part].checked;
        // A record without a parent is a root, named by its full path: the
        // roots of the header, in their order, and nothing else. Walks start
        // from these paths.
        for (auto i : checks[part].parentless) {
            if (rootRecords >= roots.size() || t.name(i) != roots[rootRecords] || t.kind[i] != FileKind::folder)
                return "its root records are not its roots";
            ++rootRecords;
        }
    }
    if (allNameBytes > t.names.size() || allFoldBytes > t.folded.size())
        return "names overlap in their pool";
    if (rootRecords != roots.size())
        return "its root records are not its roots";
    return nullptr;
}

Expected<Loaded> decodeWith(std::string_view bytes, const std::vector<std::string>& roots,
                            std::shared_ptr<const void> keeper) {
    Reader reader(bytes, std::move(keeper));
    if (const char* why = headerProblem(reader, roots))
        return failure(why);

    Loaded loaded;
    auto& t = loaded.table;
    FileIndexColumn<std::uint32_t> order;
    if (const char* why = readColumns(reader, loaded, order))
        return failure(why);
    const std::size_t parts = t.nameStart.size() < 131072 ? 1 : FileIndexTable::workerCount();
    std::size_t checked = 0;
    if (const char* why = recordsProblem(t, roots, parts, checked))
        return failure(why);
    // A folder listed twice would be walked twice and each copy watched; the
    // walk never makes one.
    if (order.size() != checked)
        return failure("its sibling order does not hold every live record");
    // The folder index needs only what is checked by now: for a large table
    // it is built beside the sibling check, and dropped if that fails.
    std::thread folders;
    if (parts > 1)
        folders = std::thread([&t] { t.rebuildFolderIndex(); });
    else
        t.rebuildFolderIndex();
    const char* why = checkSiblings(t, order, parts > 1 ? parts - 1 : 1);
    if (folders.joinable())
        folders.join();
    if (why)
        return failure(why);
    return loaded;
}

} // namespace

Expected<Loaded> decode(std::string_view bytes, const std::vector<std::string>& roots) {
    return decodeWith(bytes, roots, nullptr);
}

Expected<Loaded> decode(std::shared_ptr<const MappedFile> file, const std::vector<std::string>& roots) {
    const std::string_view bytes = file ? file->bytes() : std::string_view();
    return decodeWith(bytes, roots, std::move(file));
}

std::string defaultLocation(const std::string& homeFolder) {
    const std::string folder = AppPlaces::cacheFolder(homeFolder);
    // A folder that can't be made fails the cache's write, which says why.
    (void)FileSystem::createDirectories(folder, 0700);
    return folder + "/FileIndex.bin";
}

Status writeFile(const std::string& path, std::string_view bytes) {
    std::string aside = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return makeError("Could not create " + aside + ": " + std::strerror(errno) + ".");
    ::fchmod(fd, 0600); // O_CREAT keeps the mode of a stale file left by a crash
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(aside.c_str());
            return makeError("Could not write " + aside + ".");
        }
        written += std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(aside.c_str());
        return makeError("Could not finish writing " + aside + ".");
    }
    if (::rename(aside.c_str(), path.c_str()) != 0) {
        ::unlink(aside.c_str());
        return makeError("Could not move the file index cache into place at " + path + ".");
    }
    return {};
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (address_)
            ::munmap(address_, size_);
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (address_)
        ::munmap(address_, size_);
}

Expected<MappedFile> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return makeError("Could not open " + path + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return makeError(path + " is not a regular file.");
    }
    if (info.st_size == 0) { // nothing to map; decode() finds no version
        ::close(fd);
        return MappedFile();
    }
    // Every byte is read at once, so the pages are faulted in by one call.
    void* address = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    int mapError = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        return makeError("Could not map " + path + ": " + std::strerror(mapError) + ".");
    return MappedFile(address, std::size_t(info.st_size));
}

} // namespace harbex::FileIndexCache
