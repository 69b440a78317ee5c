#include "Search/DirectoryListing.h"

#include "Foundation/DirectoryEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifdef HARBEX_HAVE_URING
#include <liburing.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace harbex {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::uint32_t clampedSeconds(const struct timespec& time) {
    if (time.tv_sec <= 0)
        return 0;
    if (std::uint64_t(time.tv_sec) > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(time.tv_sec);
}

// What the listing needs of an entry's stat.
struct EntryStat {
    std::uint32_t mode = 0;
    std::uint32_t modified = 0;
    std::uint64_t device = 0;

    static EntryStat of(const struct stat& info) {
        return {std::uint32_t(info.st_mode), clampedSeconds(info.st_mtim), std::uint64_t(info.st_dev)};
    }
};

// The entries of one read of a folder, held until all are handled, and
// stat'ed together. A stat is one system call per entry, and entering the
// kernel is most of what it costs (on a virtual machine above all); through an
// io_uring ring a few hundred of them take one call. Where the kernel offers
// no ring (too old, or forbidden to the process), or an entry's stat fails
// there, the entry is stat'ed on its own.
class FolderRead {
public:
    struct Entry {
        const char* name = nullptr; // valid until the next read of the folder
        unsigned char type = DT_UNKNOWN;
        bool stated = false;
        EntryStat stat;
    };
    std::vector<Entry> entries;

    FolderRead() = default;
    FolderRead(const FolderRead&) = delete;
    FolderRead& operator=(const FolderRead&) = delete;
    ~FolderRead() {
#ifdef HARBEX_HAVE_URING
        if (state == Ring::ready)
            io_uring_queue_exit(&ring);
#endif
    }

    void statAll(int folder) {
#ifdef HARBEX_HAVE_URING
        // A few entries are stat'ed one by one: a ring is only worth its
        // setup for a folder of some size.
        std::size_t wanted = 0;
        for (const auto& entry : entries)
            wanted += batched(entry) ? 1 : 0;
        if (wanted < minimumBatch || !ringReady())
            return;
        std::size_t next = 0;
        while (next < entries.size() && state == Ring::ready)
            next = statSome(folder, next);
#else
        (void)folder;
#endif
    }

private:
    static bool batched(const Entry& entry) { return entry.name[0] != '.'; }

#ifdef HARBEX_HAVE_URING
    static constexpr unsigned ringEntries = 256;
    static constexpr std::size_t minimumBatch = 8;

    enum class Ring { untried, ready, unavailable };

    bool ringReady() {
        if (state == Ring::untried)
            state = io_uring_queue_init(ringEntries, &ring, 0) == 0 ? Ring::ready : Ring::unavailable;
        return state == Ring::ready;
    }

    // Stats up to a ring's worth of the entries from `from` on; returns where
    // the next batch starts.
    std::size_t statSome(int folder, std::size_t from) {
        results.resize(ringEntries);
        slots.clear();
        std::size_t at = from;
        for (; at < entries.size() && slots.size() < ringEntries; ++at) {
            if (!batched(entries[at]))
                continue;
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            if (!sqe)
                break;
            io_uring_prep_statx(sqe, folder, entries[at].name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                                STATX_TYPE | STATX_MODE | STATX_MTIME, &results[slots.size()]);
            io_uring_sqe_set_data64(sqe, slots.size());
            slots.push_back(at);
        }
        if (slots.empty()) {
            if (at < entries.size())
                giveUp(); // no room in a ring that holds nothing of ours
            return at;
        }
        const int submitted = io_uring_submit(&ring);
        std::size_t received = 0;
        while (submitted > 0 && received < std::size_t(submitted)) {
            io_uring_cqe* cqe = nullptr;
            const int waited = io_uring_wait_cqe(&ring, &cqe);
            if (waited == -EINTR)
                continue;
            if (waited < 0)
                break;
            const auto slot = std::size_t(io_uring_cqe_get_data64(cqe));
            if (cqe->res == 0 && slot < slots.size())
                take(entries[slots[slot]], results[slot]);
            io_uring_cqe_seen(&ring, cqe);
            ++received;
        }
        // A ring that did not take or answer every request is left alone from
        // here on; what it did not answer is stat'ed one by one.
        if (submitted != int(slots.size()) || received != slots.size())
            giveUp();
        return at;
    }

    static void take(Entry& entry, const struct statx& info) {
        struct timespec modified {};
        modified.tv_sec = info.stx_mtime.tv_sec;
        entry.stat = {std::uint32_t(info.stx_mode), clampedSeconds(modified),
                      std::uint64_t(makedev(info.stx_dev_major, info.stx_dev_minor))};
        entry.stated = true;
    }

    void giveUp() {
        io_uring_queue_exit(&ring);
        state = Ring::unavailable;
    }

    io_uring ring{};
    Ring state = Ring::untried;
    std::vector<struct statx> results;
    std::vector<std::size_t> slots; // the entry each request of a batch is for
#endif
};

FolderRead& thisThreadsRead() {
    static thread_local FolderRead read;
    return read;
}

} // namespace

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd(std::exchange(other.fd, -1)), deviceID(other.deviceID) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
        deviceID = other.deviceID;
    }
    return *this;
}

void OpenFolder::close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

OpenFolder OpenFolder::open(const std::string& path) {
    const int fd = ::openat(AT_FDCWD, path.c_str(), folderFlags);
    if (fd < 0)
        return {};
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, std::uint64_t(own.st_dev)};
}

bool listOpenFolder(const OpenFolder& folder, const std::function<bool(const Listed&)>& opens,
                    const std::function<void(const Listed&, OpenFolder&)>& visit) {
    if (!folder.isOpen())
        return false;
    Listed listed;
    auto& read = thisThreadsRead();
    read.entries.clear();
    const auto handle = [&](const char* name, unsigned char type, const EntryStat* known) {
        listed.name.assign(name);
        listed.modified = 0;
        listed.otherDevice = false;
        OpenFolder opened;
        if (name[0] != '.') {
            EntryStat info;
            bool have = false;
            listed.isFolder = type == DT_DIR;
            listed.isLink = type == DT_LNK;
            // The folder is opened for its own listing; its stat came with
            // its neighbours', or else its own descriptor answers it.
            if (type == DT_DIR && opens && opens(listed)) {
                const int fd = ::openat(folder.descriptor(), name, folderFlags);
                struct stat own {};
                if (fd >= 0 && known) {
                    info = *known;
                    have = true;
                    opened = OpenFolder(fd, info.device);
                } else if (fd >= 0 && ::fstat(fd, &own) == 0) {
                    info = EntryStat::of(own);
                    have = true;
                    opened = OpenFolder(fd, info.device);
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            if (!have && known) {
                info = *known;
                have = true;
            }
            if (!have) {
                struct stat own {};
                if (::fstatat(folder.descriptor(), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    return; // vanished between the listing and the stat
                info = EntryStat::of(own);
            }
            listed.modified = info.modified;
            if (S_ISDIR(info.mode))
                type = DT_DIR;
            else if (S_ISLNK(info.mode))
                type = DT_LNK;
            else
                type = DT_REG;
            listed.otherDevice = S_ISDIR(info.mode) && info.device != folder.device();
        }
        listed.isFolder = type == DT_DIR;
        listed.isLink = type == DT_LNK;
        visit(listed, opened);
    };
    const int error = forEachDirectoryEntry(
        folder.descriptor(),
        [&](const char* name, unsigned char type) {
            read.entries.push_back({name, type});
        },
        [&] {
            read.statAll(folder.descriptor());
            for (const auto& entry : read.entries)
                handle(entry.name, entry.type, entry.stated ? &entry.stat : nullptr);
            read.entries.clear();
        });
    return error == 0;
}

std::vector<Listed> listFolder(const std::string& path) {
    std::vector<Listed> entries;
    listOpenFolder(OpenFolder::open(path), nullptr,
                   [&](const Listed& listed, OpenFolder&) { entries.push_back(listed); });
    return entries;
}

} // namespace harbex
