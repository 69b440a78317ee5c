#include "Search/FileIndexCache.h"

#include "Search/NameFolding.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <limits>
#include <memory>
#include <thread>
#include <cstring>
#include <type_traits>
#include <utility>

namespace harbex::FileIndexCache {

namespace {

static_assert(std::endian::native == std::endian::little, "the cache file is little-endian; a big-endian port must convert");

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
void pad(std::string& out) {
    out.append((8 - out.size() % 8) % 8, '\0');
}

template <class T>
void putArray(std::string& out, const T* data, std::size_t count) {
    put<std::uint64_t>(out, count);
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    pad(out);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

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
    template <class T>
    bool readArray(std::vector<T>& out) {
        std::uint64_t count = 0;
        if (!read(count))
            return false;
        if (count > (bytes_.size() - offset) / sizeof(T))
            return false;
        const char* at = bytes_.data() + offset;
        if (reinterpret_cast<std::uintptr_t>(at) % alignof(T) == 0) {
            // One copy into memory that is never zeroed first.
            const T* first = reinterpret_cast<const T*>(at);
            out.assign(first, first + count);
        } else {
            out.resize(std::size_t(count));
            if (count > 0) // an empty vector's data() may be null, which memcpy must not get
                std::memcpy(out.data(), at, std::size_t(count) * sizeof(T));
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
    std::string_view bytes_;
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

// Whether two live records share a parent and a name. A folder listed twice
// would be walked twice and each copy watched; the walk never makes one. This
// runs at every start, over every record, so it reads memory in order: the
// records are grouped by parent (a counting sort of the parent column), and
// each group's name hashes are sorted and compared within the group, over the
// cores.
bool hasDuplicateLiveSiblings(const FileIndexTable& t) {
    const std::size_t n = t.count();
    const std::size_t parts = n < 131072 ? 1 : FileIndexTable::workerCount();
    auto checked = [&](std::size_t i) { return t.parent[i] >= 0 && !t.isRemoved(i); };

    // end[p] ends the group of parent p, which begins where the group of p − 1 ends.
    std::vector<std::uint32_t> end(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (checked(i))
            ++end[std::size_t(t.parent[i]) + 1];
    for (std::size_t p = 0; p < n; ++p)
        end[p + 1] += end[p];
    std::unique_ptr<std::int32_t[]> grouped(new std::int32_t[end[n]]);
    for (std::size_t i = 0; i < n; ++i)
        if (checked(i))
            grouped[end[std::size_t(t.parent[i])]++] = std::int32_t(i);

    std::atomic<bool> found{false};
    inParts(n, parts, [&](std::size_t begin, std::size_t stop, std::size_t) {
        std::vector<std::pair<std::uint64_t, std::int32_t>> hashes;
        for (std::size_t p = begin; p < stop && !found.load(std::memory_order_relaxed); ++p) {
            const std::size_t first = p == 0 ? 0 : end[p - 1];
            if (end[p] - first < 2)
                continue;
            hashes.clear();
            for (std::size_t at = first; at < end[p]; ++at) {
                // FNV-1a of the name.
                std::uint64_t hash = 14695981039346656037ull;
                for (unsigned char c : t.name(std::size_t(grouped[at])))
                    hash = (hash ^ c) * 1099511628211ull;
                hashes.emplace_back(hash, grouped[at]);
            }
            std::sort(hashes.begin(), hashes.end());
            for (std::size_t k = 1; k < hashes.size(); ++k)
                for (std::size_t e = k; e-- > 0 && hashes[e].first == hashes[k].first;)
                    if (t.name(std::size_t(hashes[e].second)) == t.name(std::size_t(hashes[k].second))) {
                        found = true;
                        return;
                    }
        }
    });
    return found;
}

} // namespace

std::string encode(const FileIndexTable& table, const std::vector<std::string>& roots, std::uint64_t lastEventID) {
    std::string out;
    out.reserve(160 + table.names.size() + table.folded.size() + table.count() * 33);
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
    return out;
}

Expected<Loaded> decode(std::string_view bytes, const std::vector<std::string>& roots) {
    Reader reader(bytes);
    std::uint32_t fileVersion = 0;
    if (!reader.read(fileVersion) || fileVersion != version)
        return failure("its version is not 5");
    std::string rootsText;
    if (!reader.skipPadding() || !reader.readBytes(rootsText))
        return failure("it is cut short");
    if (repairedUTF8(rootsText) != joinedRoots(roots))
        return failure("it was made for other roots");

    Loaded loaded;
    auto& t = loaded.table;
    if (!reader.read(loaded.lastEventID) || !reader.readBytes(t.names) || !reader.readBytes(t.folded) ||
        !reader.readArray(t.nameStart) || !reader.readArray(t.nameLength) || !reader.readArray(t.foldStart) ||
        !reader.readArray(t.foldLength) || !reader.readArray(t.parent) || !reader.readArray(t.kind) ||
        !reader.readArray(t.modified) || !reader.readArray(t.foldBag) || !reader.readArray(t.foldPairs))
        return failure("it is cut short");

    const std::size_t n = t.nameStart.size();
    if (t.nameLength.size() != n || t.foldStart.size() != n || t.foldLength.size() != n || t.parent.size() != n ||
        t.kind.size() != n || t.modified.size() != n || t.foldBag.size() != n || t.foldPairs.size() != n)
        return failure("its columns differ in length");
    if (n > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return failure("it has too many records");

    // The rest of the index indexes the pools and walks parents without
    // further checks, so every record is checked here once.
    std::uint64_t nameBytes = 0, foldBytes = 0;
    std::size_t rootRecords = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::uint64_t(t.nameStart[i]) + t.nameLength[i] > t.names.size())
            return failure("a name lies outside the name pool");
        if (std::uint64_t(t.foldStart[i]) + t.foldLength[i] > t.folded.size())
            return failure("a folded name lies outside its pool");
        // Every record has bytes of its own in the pools; ranges that share
        // bytes would make the checks below read the pool many times over.
        nameBytes += t.nameLength[i];
        foldBytes += t.foldLength[i];
        if (nameBytes > t.names.size() || foldBytes > t.folded.size())
            return failure("names overlap in their pool");
        if (t.parent[i] < -1 || std::int64_t(t.parent[i]) >= std::int64_t(i))
            return failure("a record's parent does not precede it");
        auto value = std::uint8_t(t.kind[i] & ~FileKind::removedBit);
        if (value > FileKind::package)
            return failure("a record has an unknown kind");
        if (t.kind[i] & FileKind::removedBit)
            ++t.removedCount;
        // A record without a parent is a root, named by its full path: the
        // roots of the header, in their order, and nothing else. Walks start
        // from these paths.
        if (t.parent[i] == -1) {
            if (rootRecords >= roots.size() || t.name(i) != roots[rootRecords] || t.kind[i] != FileKind::folder)
                return failure("its root records are not its roots");
            ++rootRecords;
        } else if (!isPlainName(t.name(i))) {
            return failure("a name could not be a file's name");
        }
    }
    if (rootRecords != roots.size())
        return failure("its root records are not its roots");
    if (hasDuplicateLiveSiblings(t))
        return failure("a folder holds two records of one name");
    t.rebuildFolderIndex();
    return loaded;
}

std::string defaultLocation(const std::string& homeFolder) {
    std::string folder = homeFolder;
    for (const char* part : {"/Library", "/Library/Caches", "/Library/Caches/QZ.Harbex"}) {
        folder = homeFolder + part;
        ::mkdir(folder.c_str(), 0700);
    }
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
