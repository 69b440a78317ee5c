/*
 * Puts a thin layer in front of SQLite's default file system so that tests can assert how often a
 * database syncs or reads its log. The constructor copies the default `sqlite3_vfs`, replaces its
 * open function and registers the copy as the new default; `open` then gives each file the shared
 * `methods` table, whose entries forward to the real file. Create the object before opening the
 * connections to be counted, and close them before it is destroyed, since their open files point
 * into it.
 */
#pragma once

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace harbex::testing {

// While it lives, every connection opened without naming a file system opens
// its files through this one, which hands each call to SQLite's own and counts
// the disk syncs and the reads of each log (a "-wal" file). The files are real
// files; only the counting is added.
class CountingSqliteFiles {
public:
    struct Counts {
        int syncs = 0;    // of any file: database, log or journal
        int logReads = 0; // pages and headers read from a log
    };

    CountingSqliteFiles() {
        real = sqlite3_vfs_find(nullptr);
        EXPECT_NE(real, nullptr);
        // The copy keeps the real functions for deleting files, checking access, resolving paths
        // and the like; only opening is replaced below.
        own = *real;
        own.zName = "harbex-counting";
        // SQLite allocates this much for a file, so it has to cover our part and whatever the real
        // file system needs behind it.
        own.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        own.pAppData = this;
        own.xOpen = &CountingSqliteFiles::open;
        // Version 2 of the table adds the shared-memory calls that a write-ahead log needs,
        // version 3 adds `xFetch` and `xUnfetch`.
        methods.iVersion = 3;
        methods.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
        methods.xRead = [](sqlite3_file* f, void* to, int amount, sqlite3_int64 offset) {
            // Counts calls, not bytes: a header and a page read separately make two.
            if (cast(f)->log)
                ++cast(f)->owner->logReads;
            return inner(f)->pMethods->xRead(inner(f), to, amount, offset);
        };
        methods.xWrite = [](sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
            return inner(f)->pMethods->xWrite(inner(f), from, amount, offset);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return inner(f)->pMethods->xTruncate(inner(f), size);
        };
        methods.xSync = [](sqlite3_file* f, int flags) {
            // Counted before the call is passed on, so a sync that fails counts as well.
            ++cast(f)->owner->syncs;
            return inner(f)->pMethods->xSync(inner(f), flags);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return inner(f)->pMethods->xFileSize(inner(f), size);
        };
        methods.xLock = [](sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); };
        methods.xUnlock = [](sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* argument) {
            return inner(f)->pMethods->xFileControl(inner(f), op, argument);
        };
        methods.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** at) {
            return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, at);
        };
        methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int remove) { return inner(f)->pMethods->xShmUnmap(inner(f), remove); };
        // Pages mapped from the file would be read without xRead.
        methods.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** at) {
            *at = nullptr;
            // Success with a null pointer means that no mapping is available, and SQLite falls
            // back to `xRead`.
            return SQLITE_OK;
        };
        methods.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
        EXPECT_EQ(sqlite3_vfs_register(&own, 1), SQLITE_OK);
    }
    // Registering the real file system again is allowed and makes it the default once more for
    // connections opened later.
    ~CountingSqliteFiles() {
        sqlite3_vfs_unregister(&own);
        sqlite3_vfs_register(real, 1);
    }
    // SQLite keeps the address of `own`, and open files keep those of `methods` and the owner, so
    // the object must stay where it is.
    CountingSqliteFiles(const CountingSqliteFiles&) = delete;
    CountingSqliteFiles& operator=(const CountingSqliteFiles&) = delete;

    // The two counters are loaded one after the other, so work on another thread can fall between
    // them. Read them when the connections are idle.
    Counts counts() const { return {syncs.load(), logReads.load()}; }
    void reset() {
        syncs = 0;
        logReads = 0;
    }

private:
    // SQLite allocates szOsFile bytes per file: ours first, the real file's right after.
    struct File {
        // Has to stay the first field: SQLite only knows a `sqlite3_file*`, and `cast` turns that
        // same address into a `File*`.
        sqlite3_file base;
        CountingSqliteFiles* owner;
        bool log;
        sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static File* cast(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static sqlite3_file* inner(sqlite3_file* file) { return cast(file)->inner(); }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<CountingSqliteFiles*>(vfs->pAppData);
        File* own = cast(file);
        own->owner = self;
        // SQLite passes this flag when it opens a write-ahead log, so the name needn't be
        // examined.
        own->log = (flags & SQLITE_OPEN_WAL) != 0;
        own->base.pMethods = nullptr;
        // The real function gets its own `sqlite3_vfs`, not the copy, whose `pAppData` now points
        // to this object.
        const int result = self->real->xOpen(self->real, name, own->inner(), flags, outFlags);
        // SQLite calls `xClose` whenever `pMethods` is set, even after a failed open. Ours is
        // therefore set exactly when the real file's is: a file that was never set up isn't
        // closed, and one that was is closed properly.
        if (own->inner()->pMethods == nullptr)
            return result;
        own->base.pMethods = &self->methods;
        return result;
    }

    sqlite3_vfs* real = nullptr;
    sqlite3_vfs own{};
    sqlite3_io_methods methods{};
    // Atomic because connections on several threads may share this file system.
    std::atomic<int> syncs = 0;
    std::atomic<int> logReads = 0;
};

} // namespace harbex::testing
