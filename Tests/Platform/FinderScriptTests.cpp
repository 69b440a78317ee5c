/*
 * Runs Finder scripts against the simulated world and checks what they do to a Trash folder on
 * disk. Compiling with make and executing with run can fail separately, and the automation
 * permission set in SimulatedWorld decides whether emptying goes ahead. That world is shared, so
 * it is reset after each test.
 */
#include "Platform/FinderScript.h"
#include "Platform/Permissions.h"
#include "Platform/SimulatedWorld.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

class FinderScriptTests : public PlatformFixture {
protected:
    void TearDown() override { SimulatedWorld::shared().reset(); }
};

TEST_F(FinderScriptTests, EmptyingTheTrashNeedsTheFinderAutomationPermission) {
    const std::string trash = home + "/.local/share/Trash";
    write(trash + "/files/Report.txt", "one");
    write(trash + "/info/Report.txt.trashinfo", "[Trash Info]\nPath=/x/Report.txt\n");
    write(trash + "/files/Folder/inside.txt", "two");
    auto script = FinderScript::make(FinderScript::emptyTrashSource);
    ASSERT_TRUE(script);

    SimulatedWorld::shared().setAutomation(FinderScript::finderIdentifier, PermissionStatus::denied);
    auto refused = script->run();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Not authorized to send Apple events to Finder.");
    // Counts direct children only: Report.txt and Folder make two, and inside.txt is not counted.
    EXPECT_EQ(FileSystem::contentsOfDirectory(trash + "/files").size(), 2u);

    SimulatedWorld::shared().setAutomation(FinderScript::finderIdentifier, PermissionStatus::allowed);
    // Reuses the script compiled before the refusal, so the permission has to be read at each run,
    // not fixed by make.
    ASSERT_TRUE(script->run());
    EXPECT_TRUE(FileSystem::isDirectory(trash + "/files")) << "the Trash itself stays";
    EXPECT_TRUE(FileSystem::contentsOfDirectory(trash + "/files").empty());
    EXPECT_TRUE(FileSystem::contentsOfDirectory(trash + "/info").empty()) << "no record outlives its item";

    EXPECT_FALSE(FinderScript::make("")) << "an empty script does not compile";
    // Unsupported source still compiles; the failure shows only when it runs.
    auto other = FinderScript::make("tell application \"Finder\" to eject disk 1");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->run()) << "the simulated Finder only knows how to empty the Trash";
}
