#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* childVariable = "HARBEX_APP_TEST_ALONE";

// The assembled application's parts are process-wide: when more than one test
// is selected, each runs in a child process of its own and this process only
// reports how they went.
class OneProcessPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit OneProcessPerTest(const char* program) : program(program) {}

    void OnTestProgramStart(const ::testing::UnitTest& unit) override {
        std::vector<std::string> selected;
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(s);
            for (int t = 0; t < suite->total_test_count(); ++t)
                if (suite->GetTestInfo(t)->should_run())
                    selected.push_back(std::string(suite->name()) + "." + suite->GetTestInfo(t)->name());
        }
        if (selected.size() < 2)
            return;
        int failed = 0;
        for (const std::string& name : selected) {
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child == 0) {
                ::setenv(childVariable, "1", 1);
                const std::string filter = "--gtest_filter=" + name;
                ::execl(program, program, filter.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            std::printf("%s %s\n", passed ? "[  PASSED  ]" : "[  FAILED  ]", name.c_str());
            failed += passed ? 0 : 1;
        }
        std::printf("%zu tests, each in its own process: %d failed\n", selected.size(), failed);
        std::fflush(stdout);
        std::_Exit(failed == 0 ? 0 : 1);
    }

private:
    const char* program;
};

// A test that dies of a signal (an abort from the C library's heap checks, an
// uncaught exception) prints where it was: such deaths have been too rare to
// catch under a debugger, so the log of the run that met one must say.
void printStackAndDie(int signal) {
    static const char heading[] = "\nFatal signal; the stack (addr2line -Cfe AppAssembledTests resolves offsets):\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void reportFatalSignals() {
    // The first call loads the unwinder: later, in a handler, it must not allocate.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, printStackAndDie);
}

} // namespace

int main(int argc, char** argv) {
    reportFatalSignals();
    // No display: Qt's offscreen screen, with real windows, events and fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv(childVariable))
        ::testing::UnitTest::GetInstance()->listeners().Append(new OneProcessPerTest("/proc/self/exe"));
    const int result = RUN_ALL_TESTS();
    // The result is in: end here. Process-wide stores keep background queues that
    // may still be at work while static objects are destroyed on the way out of
    // main, and a crash there would fail a test that passed.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
