/*
 * Checks that a FileLock shuts out other processes and other opens in the same process, gives up
 * at its timeout, and lets go on release or destruction. LockHolder forks a child that locks the
 * same path, and two pipes keep the processes in step: a byte on one says the lock is taken, and
 * closing the other tells the child to end.
 */
#include "Foundation/FileLock.h"
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    // The order of these members matters: folder is initialised from temporary, and lockPath from
    // folder.
    harbex::testing::TemporaryFolder temporary{"harbex-lock"};
    std::string folder = temporary.path;
    std::string lockPath = folder + "/usage.lock";
};

// Another process that takes the lock, says so, and keeps it until told to go.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and _exit.
            ::close(ready[0]);
            ::close(release[1]);
            // Opened in the child because a flock belongs to the open file, and a descriptor
            // inherited through fork would share the parent's lock.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            (void)::read(release[0], &byte, 1); // returns at end of file, when the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseDescriptor = release[1];
        char byte = 0;
        // Waits for the child's byte. If the child failed, its exit gives end of file instead and
        // holding stays false, which works only because the parent has closed its own write end.
        holding = pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { exitNow(); }

    bool isHolding() const { return holding; }
    // Lets the holder go without waiting for it to be gone.
    void letGo() {
        if (releaseDescriptor >= 0)
            ::close(releaseDescriptor);
        // Keeps a second call, such as the one from exitNow, from closing a number that may be in
        // use again.
        releaseDescriptor = -1;
    }
    void exitNow() {
        // Must come before waitpid: the child ends only when its read sees the pipe closed, so
        // waiting first would never return.
        letGo();
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int releaseDescriptor = -1;
    bool holding = false;
};

TEST_F(FileLockTest, LockHeldByAnotherProcessTimesOutThenIsTakenOnceTheHolderLetsGo) {
    LockHolder holder(lockPath);
    ASSERT_TRUE(holder.isHolding());

    for (double timeout : {0.0, 0.05}) {
        const auto attempt = FileLock::acquire(lockPath, timeout);
        ASSERT_FALSE(attempt) << "timeout " << timeout;
        EXPECT_EQ(attempt.error().message, "Timed out waiting for the lock on " + lockPath + ".");
    }

    // The holder is still going when we start waiting; polling picks the lock up when it ends.
    holder.letGo();
    // 30 seconds is only an upper bound; the call returns as soon as it gets the lock.
    auto lock = FileLock::acquire(lockPath, 30);
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_TRUE(lock->isHeld());
    EXPECT_EQ(lock->path(), lockPath);
}

TEST_F(FileLockTest, ReleasingOrDestroyingTheLockLetsTheNextOneIn) {
    {
        auto first = FileLock::acquire(lockPath, 0);
        ASSERT_TRUE(first);
        EXPECT_FALSE(FileLock::acquire(lockPath, 0)) << "a second open in this process conflicts too";

        FileLock moved = std::move(*first);
        EXPECT_FALSE(first->isHeld());
        EXPECT_FALSE(FileLock::acquire(lockPath, 0)) << "moving the lock keeps it held";
        moved.release();
        EXPECT_FALSE(moved.isHeld());
        // Still holds the lock when the block ends, so the check after the block tests the
        // destructor.
        auto second = FileLock::acquire(lockPath, 0);
        ASSERT_TRUE(second);
    }
    EXPECT_TRUE(FileLock::acquire(lockPath, 0)) << "destruction released it";
    EXPECT_EQ(FileSystem::fileInfo(lockPath)->mode, 0600u);
}

TEST_F(FileLockTest, AMissingFolderIsAnErrorNotATimeOut) {
    // The time allowed must not hide the cause: the error names the missing folder and doesn't
    // speak of a timeout.
    const auto attempt = FileLock::acquire(folder + "/missing/usage.lock", 5);
    ASSERT_FALSE(attempt);
    EXPECT_NE(attempt.error().message.find("No such file or directory"), std::string::npos) << attempt.error().message;
}

} // namespace
