#pragma once

#include "Foundation/FileSystem.h"
#include "Platform/Launchd.h"
#include "Platform/SystemTools.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageHelperControl.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// "/bin/launchctl" for one test: every command is recorded, and answered by a
// scripted function or, by default, by a private simulated launchd that starts
// no programs (its agents run under made-up pids).
class RecordedLaunchctl {
public:
    using Answer = std::function<harbex::ToolResult(const std::vector<std::string>&)>;

    RecordedLaunchctl() {
        launchd.setStartsPrograms(false);
        harbex::SystemTools::shared().setHandler("/bin/launchctl", [this](const harbex::ToolRun& run) {
            calls.push_back(run.arguments);
            if (answer)
                return answer(run.arguments);
            const auto result = launchd.launchctl(run.arguments);
            return harbex::ToolResult{result.status, result.output, "", false};
        });
    }
    ~RecordedLaunchctl() { harbex::SystemTools::shared().removeHandler("/bin/launchctl"); }
    RecordedLaunchctl(const RecordedLaunchctl&) = delete;
    RecordedLaunchctl& operator=(const RecordedLaunchctl&) = delete;

    // The first word of each command, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> words;
        for (const auto& call : calls)
            words.push_back(call.empty() ? "" : call.front());
        return words;
    }

    harbex::Launchd launchd;
    std::vector<std::vector<std::string>> calls;
    Answer answer;
};

// A home, a launchctl and a shipped helper program (a small script: only its bytes matter here).
class HelperFixture {
public:
    HelperFixture() {
        EXPECT_TRUE(harbex::FileSystem::createDirectories(home.path + "/App/Helpers"));
        writeProgram("#!/bin/sh\nexit 0\n");
        control.pause = [this](double seconds) { pauses.push_back(seconds); };
    }

    void writeProgram(const std::string& text) const { (void)harbex::FileSystem::writeAtomically(program, text, 0755); }

    harbex::testing::TemporaryHome home;
    RecordedLaunchctl launchctl;
    harbex::AIUsagePaths paths{home.path};
    harbex::AIUsageHelperControl control{paths};
    std::string program = home.path + "/App/Helpers/harbex";
    std::vector<double> pauses;
};
