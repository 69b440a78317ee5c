/*
 * Checks the timing and event lines written to the log while the debugTrace setting is on. Texts
 * are passed as callables, so that no work is done for them while it is off. A mark stores a start
 * time under a name, and elapsed() reports the time since then.
 */
#include "Dock/Model/DockTrace.h"
#include "DockModelTestSupport.h"
#include "Foundation/Log.h"

namespace harbex::testing {
namespace {

class DockTraceTests : public DockModelFixture {
protected:
    // In seconds; tests move it by hand.
    double time = 100;
    void SetUp() override {
        DockModelFixture::SetUp();
        // The clock holds a pointer to this test, so TearDown has to clear it before the object
        // goes away.
        DockTrace::setClockForTesting([this] { return time; });
    }
    void TearDown() override {
        DockTrace::setClockForTesting({});
        DockModelFixture::TearDown();
    }
};

TEST_F(DockTraceTests, OffComputesNothingAndWritesNothing) {
    auto capture = Log::captureForTesting();
    int evaluated = 0;
    auto text = [&] {
        ++evaluated;
        return std::string("x");
    };
    DockTrace::note(text);
    DockTrace::mark("off mark");
    DockTrace::elapsed("off mark", text);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.lines().empty());

    // A mark taken while off was never recorded.
    defaults->set("debugTrace", true);
    DockTrace::elapsed("off mark", text);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(DockTraceTests, LinesWhileOn) {
    defaults->set("debugTrace", true);
    auto capture = Log::captureForTesting();
    DockTrace::note([] { return std::string("click Safari: running"); });
    // A name without a mark writes no line, which is why three entries are expected below and not
    // four.
    DockTrace::elapsed("never marked", [] { return std::string("nothing"); });

    DockTrace::mark("trash");
    time += 0.5;
    DockTrace::mark("trash"); // measured from here
    time += 0.01234;
    DockTrace::elapsed("trash", [] { return std::string("icons read"); });
    // This puts the time 0.04 ms after the mark, printed as +0.0 ms. A line does not use up its
    // mark.
    time += 0.00004 - 0.01234; // a time before the last elapsed line: the mark stays
    DockTrace::elapsed("trash", [] { return std::string("shown full"); });

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "Trace");
    EXPECT_EQ(entries[0].message, "click Safari: running");
    EXPECT_EQ(entries[1].message, "trash +12.3 ms icons read");
    EXPECT_EQ(entries[2].message, "trash +0.0 ms shown full");

    defaults->set("debugTrace", false);
    DockTrace::note([] { return std::string("hidden"); });
    EXPECT_EQ(capture.entries().size(), 3u);
}

} // namespace
} // namespace harbex::testing
