/*
 * Checks that installing hooks the file-manager command into the desktop's own files and that
 * uninstalling takes it out again. Each test installs into folders of its own, then reads back
 * what was written, and in one case runs the generated script. Two of the files, Thunar's actions
 * and mimeapps.list, also belong to others, so many checks compare the text around our part. The
 * tests share one set of locations and a small recording command in place of the real one.
 */
#include "Foundation/Process.h"
#include "Platform/DesktopIntegration.h"
#include "PlatformTestSupport.h"

#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

// The fixture keeps the data, configuration and system folders below its own home and root, so an
// install does not touch the desktop of whoever runs the tests. The command's path contains a
// space on purpose: each format written by the install has to quote it in its own way.
class DesktopIntegrationTests : public PlatformFixture {
protected:
    DesktopIntegration::Locations where{home + "/data", home + "/config", {root + "/etc/xdg"}};
    // A stand-in for the file-manager command that records what it was given.
    std::string finder = folder / "bin with space/HarbexFinder";
    std::string record = folder / "arguments.txt";

    void SetUp() override {
        PlatformFixture::SetUp();
        // The script writes its working directory first and then one argument per line, so a test
        // can tell where it ran and where one argument ends and the next begins.
        write(finder, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + record + "'\n", 0755);
    }
    // A file that cannot be read gives "<missing>", so a search in it fails and prints that word
    // instead of stopping at the read.
    std::string read(const std::string& path) { return FileSystem::readFile(path).valueOr("<missing>"); }
    static bool isExecutable(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR);
    }
    // Looks at the names directly in the folder, so a file in a subfolder needs a call of its own,
    // as for Thunar below.
    std::vector<std::string> backups(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& name : FileSystem::contentsOfDirectory(folder))
            if (name.find(".harbex-backup-") != std::string::npos)
                found.push_back(name);
        return found;
    }
};

TEST_F(DesktopIntegrationTests, InstallingRegistersTheSchemeAndTheContextMenuCommandsButNoOpenWithHandler) {
    // What an older version left: an "Open With" handler for folders.
    write(where.dataHome + "/applications/harbex-add-to-dock.desktop",
          "[Desktop Entry]\nType=Application\nName=Add to Harbex\nMimeType=inode/directory;\n");
    write(where.configHome + "/mimeapps.list",
          "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
    ASSERT_TRUE(DesktopIntegration::install(finder, where));

    const std::string handler = read(where.dataHome + "/applications/harbex-url-handler.desktop");
    EXPECT_NE(handler.find("MimeType=x-scheme-handler/harbex;\n"), std::string::npos) << handler;
    // The path is in double quotes because of its space. "%u" passes one URL, so a program given
    // several is started for each.
    EXPECT_NE(handler.find("Exec=\"" + folder.path + "/bin with space/HarbexFinder\" --url %u\n"), std::string::npos)
        << handler;
    EXPECT_FALSE(FileSystem::exists(where.dataHome + "/applications/harbex-add-to-dock.desktop"))
        << "no Open With entry";
    // Looks through every file left in the folder, so a handler for folders would be found under
    // any name.
    for (const auto& name : FileSystem::contentsOfDirectory(where.dataHome + "/applications"))
        EXPECT_EQ(read(where.dataHome + "/applications/" + name).find("inode/directory"), std::string::npos) << name;

    // Compares the whole file: the new line joins the end of the existing group, before the blank
    // line, and the other group stays untouched.
    EXPECT_EQ(
        read(where.configHome + "/mimeapps.list"),
        "[Default Applications]\ntext/plain=editor.desktop\nx-scheme-handler/harbex=harbex-url-handler.desktop\n\n"
        "[Added Associations]\nimage/png=viewer.desktop;\n");
    EXPECT_TRUE(backups(where.configHome).empty())
        << "no backup nobody asked for is left beside another program's file";

    const std::string action = read(where.dataHome + "/file-manager/actions/harbex-add-to-dock.desktop");
    EXPECT_NE(action.find("Type=Action\n"), std::string::npos);
    // The "--" keeps a file whose name begins with a dash from being read as an option.
    EXPECT_NE(action.find("Exec=\"" + folder.path + "/bin with space/HarbexFinder\" -- %F\n"), std::string::npos)
        << action;
    const std::string service = where.dataHome + "/kio/servicemenus/harbex-add-to-dock.desktop";
    EXPECT_NE(read(service).find("[Desktop Action addToHarbex]\nName=Add to Harbex\n"), std::string::npos);
    EXPECT_TRUE(isExecutable(service)) << "Dolphin runs only service menus that may be run";
    const std::string script = where.dataHome + "/nautilus/scripts/Add to Harbex";
    EXPECT_TRUE(isExecutable(script));
    const std::string thunar = read(where.configHome + "/Thunar/uca.xml");
    EXPECT_NE(thunar.find("<unique-id>harbex-add-to-dock</unique-id>"), std::string::npos) << thunar;
    // Two layers of quoting meet here: single quotes for the shell around the path with the space,
    // each written as "&apos;" because the command stands in XML.
    EXPECT_NE(thunar.find("<command>&apos;" + folder.path + "/bin with space/HarbexFinder&apos; -- %F</command>"),
              std::string::npos)
        << thunar;

    // Installing again changes nothing and leaves nothing beside.
    ASSERT_TRUE(DesktopIntegration::install(finder, where));
    EXPECT_TRUE(backups(where.configHome).empty());
    EXPECT_TRUE(backups(where.configHome + "/Thunar").empty());
    // A relative path is refused. File managers start the command from whatever folder they are
    // in, where such a path would lead elsewhere.
    EXPECT_FALSE(DesktopIntegration::install("relative/HarbexFinder", where));
}

TEST_F(DesktopIntegrationTests, TheNautilusScriptHandsTheSelectionOrTheShownFolderToTheCommand) {
    ASSERT_TRUE(DesktopIntegration::install(finder, where));
    const std::string script = where.dataHome + "/nautilus/scripts/Add to Harbex";
    const std::string shown = folder / "a folder";
    EXPECT_TRUE(FileSystem::createDirectories(shown));

    // As Nautilus runs it: in the folder shown, the selected names as arguments.
    ProcessOptions selected;
    // The first name looks like an option the command does take, as the run without a selection
    // below shows. It must arrive after "--", and the apostrophe, the spaces and the ampersand
    // must not split or end the other name.
    selected.arguments = {"--targeted", "it's & odd.txt"};
    selected.workingDirectory = shown;
    ASSERT_TRUE(Process::run(script, selected));
    EXPECT_EQ(read(record), shown + "\n--\n--targeted\nit's & odd.txt\n")
        << "names stay names, whatever they look like";

    ProcessOptions nothing;
    nothing.workingDirectory = shown;
    ASSERT_TRUE(Process::run(script, nothing));
    // Without a selection the folder shown is the target, passed as a full path after
    // "--targeted".
    EXPECT_EQ(read(record), shown + "\n--targeted\n" + shown + "\n");
}

TEST_F(DesktopIntegrationTests, ThunarKeepsItsOtherActionsAndHoldsOursOnce) {
    const std::string terminal = "<action>\n\t<name>Open Terminal Here</name>\n\t<unique-id>1</unique-id>\n</action>\n";
    const std::string systemDefault =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + terminal + "</actions>\n";
    // A user without a file of their own starts from the system's default actions.
    write(root + "/etc/xdg/Thunar/uca.xml", systemDefault);
    ASSERT_TRUE(DesktopIntegration::install(finder, where));
    const std::string first = read(where.configHome + "/Thunar/uca.xml");
    // The system's actions have to be copied along: once a user file exists it stands in place of
    // the system's, and without them the user would lose the terminal action.
    EXPECT_NE(first.find(terminal), std::string::npos) << first;
    EXPECT_NE(first.find("harbex-add-to-dock"), std::string::npos);

    // Moved: our action is replaced where it stands, never added twice.
    const std::string moved = folder / "moved/HarbexFinder";
    write(moved, "#!/bin/sh\n", 0755);
    ASSERT_TRUE(DesktopIntegration::install(moved, where));
    const std::string second = read(where.configHome + "/Thunar/uca.xml");
    // First and last position agree when the id occurs once, but also when it is absent; the
    // search for the moved path that follows rules out the second case.
    EXPECT_EQ(second.find("harbex-add-to-dock"), second.rfind("harbex-add-to-dock")) << second;
    EXPECT_NE(second.find(moved), std::string::npos);
    EXPECT_EQ(second.find("bin with space"), std::string::npos);
    EXPECT_NE(second.find(terminal), std::string::npos);
}

TEST_F(DesktopIntegrationTests, LargeFilesOfOtherProgramsAreEditedWhole) {
    // Many actions of the user's own, past a mebibyte, and the last one matters as much as the first.
    std::string actions = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    // A mebibyte is 1,048,576 bytes, and the file grows to at least 1,700,000, so a reader that
    // stops at the first mebibyte would lose the final actions. The long command of 200 letters
    // keeps the number of actions down.
    for (int index = 0; actions.size() < 1'700'000; ++index)
        actions += "<action>\n\t<name>Action " + std::to_string(index) + "</name>\n\t<unique-id>" +
                   std::to_string(index) + "</unique-id>\n\t<command>echo " + std::string(200, 'x') +
                   "</command>\n</action>\n";
    actions += "<action>\n\t<name>The last one</name>\n\t<unique-id>last</unique-id>\n</action>\n</actions>\n";
    std::string associations = "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\n";
    // The same for the second file, which grows to at least 1,148,576 bytes before its last line
    // is added.
    for (int index = 0; associations.size() < (1 << 20) + 100'000; ++index)
        associations += "application/x-type-" + std::to_string(index) + "=viewer.desktop;\n";
    associations += "application/x-the-last=viewer.desktop;\n";

    // The text in keptEnd is the last thing the original file holds of its own, so it is what a
    // shortened read would drop first.
    struct Case {
        std::string folder;
        std::string path;
        std::string before;
        std::string keptEnd;
    };
    const Case cases[] = {
        {where.configHome + "/Thunar", where.configHome + "/Thunar/uca.xml", actions,
         "<unique-id>last</unique-id>\n</action>\n"},
        {where.configHome, where.configHome + "/mimeapps.list", associations,
         "application/x-the-last=viewer.desktop;\n"},
    };
    // Both files must be in place first, since a single install edits the two of them.
    for (const Case& c : cases)
        write(c.path, c.before);
    ASSERT_TRUE(DesktopIntegration::install(finder, where));
    for (const Case& c : cases) {
        const std::string after = read(c.path);
        // Our part is added and nothing taken away, so the result must be longer than what was
        // there.
        EXPECT_GT(after.size(), c.before.size()) << c.path;
        EXPECT_NE(after.find(c.keptEnd), std::string::npos) << c.path << " lost its end";
        EXPECT_NE(after.find("harbex"), std::string::npos) << c.path;
        EXPECT_TRUE(backups(c.folder).empty()) << c.path << ": no backup the user did not ask for";
    }
    const std::string thunar = read(where.configHome + "/Thunar/uca.xml");
    // The closing tag and its newline are 11 characters. Together with action 0 and the last
    // action checked above, this shows both ends of the file intact.
    EXPECT_EQ(thunar.substr(thunar.size() - 11), "</actions>\n");
    EXPECT_NE(thunar.find("<unique-id>0</unique-id>"), std::string::npos);
}

TEST_F(DesktopIntegrationTests, AFileThatCannotBeReadWholeIsLeftAsItIs) {
    // A FIFO nobody writes: opening it to read would wait for ever, and what it holds is not ours to replace.
    EXPECT_TRUE(FileSystem::createDirectories(where.configHome + "/Thunar"));
    const std::string thunar = where.configHome + "/Thunar/uca.xml";
    // The test stops here if the FIFO cannot be made, because an install without it would succeed
    // and say nothing about this case.
    ASSERT_EQ(::mkfifo(thunar.c_str(), 0600), 0);
    const auto installed = DesktopIntegration::install(finder, where);
    // One file that is left alone makes the whole install report failure, and the message names
    // that file, although the rest of the work is done.
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find("Left “" + thunar + "” as it is"), std::string::npos)
        << installed.error().message;
    const auto info = FileSystem::fileInfo(thunar, false);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isRegularFile) << "still the FIFO";
    EXPECT_TRUE(backups(where.configHome + "/Thunar").empty());
    EXPECT_NE(read(where.configHome + "/mimeapps.list").find("x-scheme-handler/harbex"), std::string::npos)
        << "the other files are written all the same";
}

TEST(DesktopIntegration, MimeAppsGainsTheSchemesDefaultAndKeepsEveryOtherLine) {
    const std::string line = "x-scheme-handler/harbex=harbex-url-handler.desktop";
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    // The cases are: no file, a file without the group, a group with another handler, and a group
    // without the scheme. A missing group is added at the end after a blank line, another handler
    // is replaced on its own line, and otherwise our line goes to the end of the group, with the
    // comment above kept.
    const Case cases[] = {
        {std::nullopt, "[Default Applications]\n" + line + "\n"},
        {"[Added Associations]\na=b;\n", "[Added Associations]\na=b;\n\n[Default Applications]\n" + line + "\n"},
        {"[Default Applications]\nx-scheme-handler/harbex=other.desktop\nc=d\n",
         "[Default Applications]\n" + line + "\nc=d\n"},
        {"# mine\n[Default Applications]\nc=d\n", "# mine\n[Default Applications]\nc=d\n" + line + "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopIntegration::mimeApps(c.before), c.after) << c.before.value_or("(none)");
}

// Uninstalling takes back what installing registered and nothing else: our files, our Thunar
// action and our handler's line go; the other actions, lines and a default chosen since stay.
TEST_F(DesktopIntegrationTests, UninstallingRemovesWhatInstallingRegisteredAndKeepsTheRest) {
    const std::string terminal = "<action>\n\t<name>Open Terminal Here</name>\n\t<unique-id>1</unique-id>\n</action>\n";
    const std::string actions = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + terminal + "</actions>\n";
    const std::string mimeList =
        "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n";
    struct Case {
        const char* name;
        std::optional<std::string> schemeDefaultSince; // another handler the user chose after installing
    };
    for (const Case& c : {Case{"our default", std::nullopt}, Case{"a default chosen since", "other.desktop"}}) {
        // Written afresh each round, so the second case does not start from what the first
        // uninstall left.
        write(where.configHome + "/Thunar/uca.xml", actions);
        write(where.configHome + "/mimeapps.list", mimeList);
        ASSERT_TRUE(DesktopIntegration::install(finder, where)) << c.name;
        std::string expectedList = mimeList;
        if (c.schemeDefaultSince) {
            const std::string installed = read(where.configHome + "/mimeapps.list");
            const std::string ours = "x-scheme-handler/harbex=harbex-url-handler.desktop";
            std::string changed = installed;
            // The install must have written exactly this line: if it were not found, the position
            // would be past the end and replace would throw. The new value keeps the scheme and
            // names another handler.
            changed.replace(changed.find(ours), ours.size(), "x-scheme-handler/harbex=" + *c.schemeDefaultSince);
            write(where.configHome + "/mimeapps.list", changed);
            // From here the line is the user's, so the uninstall has to leave the file exactly as
            // it is now, scheme line included. In the other case the file must return to its state
            // before the install.
            expectedList = changed;
        }

        ASSERT_TRUE(DesktopIntegration::uninstall(where)) << c.name;
        for (const std::string& path : {where.dataHome + "/applications/harbex-url-handler.desktop",
                                        where.dataHome + "/file-manager/actions/harbex-add-to-dock.desktop",
                                        where.dataHome + "/nautilus/scripts/Add to Harbex",
                                        where.dataHome + "/kio/servicemenus/harbex-add-to-dock.desktop"})
            EXPECT_FALSE(FileSystem::exists(path)) << c.name << ": " << path;
        // Equality of the whole text, so leftover blank lines or changed indentation would count
        // as a failure too.
        EXPECT_EQ(read(where.configHome + "/Thunar/uca.xml"), actions) << c.name;
        EXPECT_EQ(read(where.configHome + "/mimeapps.list"), expectedList) << c.name;
    }
    // Nothing of ours left: nothing changes, and files that were never there are not made.
    EXPECT_TRUE(FileSystem::removeItem(where.configHome + "/Thunar/uca.xml"));
    // A second uninstall succeeds with nothing to do, and the missing file must not come back as
    // an empty list of actions.
    ASSERT_TRUE(DesktopIntegration::uninstall(where));
    EXPECT_FALSE(FileSystem::exists(where.configHome + "/Thunar/uca.xml"));
}
