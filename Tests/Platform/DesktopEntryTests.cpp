/*
 * Checks how desktop entries become running programs, from the text of one entry up to the choice
 * between the demo and desktop worlds. The first tests parse entry text, split its Exec line and
 * fill in field codes, down to running the result in a real shell. The later ones write entries,
 * icons and MIME lists into temporary folders, point the XDG variables at them and scan. The order
 * matters there: environment and files come first, then the scan, because lookups answer from the
 * scan's result.
 */
#include "Foundation/Process.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopEntry.h"
#include "Platform/DesktopFiles.h"
#include "Platform/IconTheme.h"
#include "Platform/PlatformWorld.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

// The command lands in file text, so it passes through the string escapes of the entry format
// before the quoting rules of Exec see it. A backslash meant for Exec must therefore be doubled
// here.
std::string entryText(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\nExec=" + exec + "\n";
}

// A line that cannot be split comes back as the one word "<error>", so a failed split shows up as
// a readable mismatch in the caller's comparison.
std::vector<std::string> arguments(const std::string& exec) {
    auto entry = DesktopEntry::parse(entryText(exec));
    EXPECT_TRUE(entry) << exec;
    auto split = entry->execArguments();
    return split ? *split : std::vector<std::string>{"<error>"};
}

} // namespace

TEST(DesktopEntryTests, NamesAreChosenForTheUsersLocale) {
    const std::string text = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_CH]=Dateie\n"
                             "Name[sr@latin]=Datoteke\nName[sr]=Датотеке\n";
    struct Case {
        const char* locale;
        const char* name;
    } cases[] = {
        {"", "Files"},
        {"C.UTF-8", "Files"},
        {"de_DE.UTF-8", "Dateien"},
        {"de_CH.UTF-8", "Dateie"},
        {"sr_RS@latin", "Datoteke"},
        {"sr_RS", "Датотеке"},
        {"fr_FR", "Files"},
    };
    for (const auto& c : cases) {
        auto entry = DesktopEntry::parse(text, c.locale);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name) << c.locale;
    }
}

TEST(DesktopEntryTests, ReadsOnlyTheEntryGroupWithItsEscapesAndLists) {
    // "\s" in a value stands for a space. In the Categories list "\;" is a semicolon inside an
    // item, and the empty item between the last two semicolons is dropped, which leaves two items.
    auto entry = DesktopEntry::parse("# comment\n[Desktop Entry]\nType=Application\nName=A\\sB\n"
                                     "Categories=Office;Text\\;Editor;;\nMimeType=text/plain;\nNoDisplay=true\n"
                                     "StartupWMClass=Ed\n[Desktop Action New]\nName=New Window\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "A B");
    EXPECT_EQ(entry->categories, (std::vector<std::string>{"Office", "Text;Editor"}));
    EXPECT_EQ(entry->mimeTypes, (std::vector<std::string>{"text/plain"}));
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_EQ(entry->startupWMClass, "Ed");
    EXPECT_FALSE(entry->exec) << "the action's Exec is not the app's";

    // Each of these lacks one thing an entry must have: the group header, then Type, then Name.
    // Exec is not among them, as the entry parsed above has none.
    EXPECT_FALSE(DesktopEntry::parse("Type=Application\nName=A\n"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nName=A\n"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Application\n"));
}

TEST(DesktopEntryTests, ExecIsSplitWithItsQuotingRules) {
    // Splitting leaves field codes as they stand; "%F" is replaced later, when commandLines is
    // given the files.
    EXPECT_EQ(arguments("editor --new %F"), (std::vector<std::string>{"editor", "--new", "%F"}));
    EXPECT_EQ(arguments("\"/opt/My App/run\" -x"), (std::vector<std::string>{"/opt/My App/run", "-x"}));
    // The string escape comes first: "\\$" in the file is "\$" in Exec, a quoted "$".
    EXPECT_EQ(arguments("sh -c \"echo \\\\$HOME \\\\\"x\\\\\"\""),
              (std::vector<std::string>{"sh", "-c", "echo $HOME \"x\""}));
    // A run of spaces separates once and yields no empty argument, while an explicit pair of
    // quotes does yield one.
    EXPECT_EQ(arguments("a  b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(arguments("a \"\""), (std::vector<std::string>{"a", ""}));

    // A bad Exec does not spoil the entry: parsing succeeds and the error appears when the line is
    // split. Outside quotes "$", "|" and ";" are refused rather than passed on as plain
    // characters, so such an entry cannot seem to work while its shell syntax is ignored.
    for (const char* broken : {"editor \"unclosed", "editor $HOME", "a | b", "a;b"}) {
        auto entry = DesktopEntry::parse(entryText(broken));
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->execArguments()) << broken;
    }
}

TEST(DesktopEntryTests, FieldCodesOpenDroppedFiles) {
    // The path is set by hand because parse was given text and no file; "%k" hands it to the
    // program. As in the helper above, an error turns into a value that can be compared.
    auto commands = [](const std::string& exec, const std::vector<std::string>& items) {
        auto entry = DesktopEntry::parse(entryText(exec));
        entry->path = "/usr/share/applications/editor.desktop";
        auto lines = entry->commandLines(items);
        return lines ? *lines : std::vector<std::vector<std::string>>{{"<error>"}};
    };
    using Lines = std::vector<std::vector<std::string>>;
    const std::vector<std::string> two{"/tmp/a b.txt", "/tmp/c.txt"};
    // The list codes put both files into one command. The space in the first name does not split
    // it, since each file becomes one element of the argument list.
    EXPECT_EQ(commands("editor %F", two), (Lines{{"editor", "/tmp/a b.txt", "/tmp/c.txt"}}));
    EXPECT_EQ(commands("editor %U", two), (Lines{{"editor", "/tmp/a b.txt", "/tmp/c.txt"}}));
    // A program that takes one file is started once per file.
    EXPECT_EQ(commands("editor %f", two), (Lines{{"editor", "/tmp/a b.txt"}, {"editor", "/tmp/c.txt"}}));
    // Text around a code stays attached to the value, and the whole command line is repeated for
    // each file.
    EXPECT_EQ(commands("editor --file=%u", two),
              (Lines{{"editor", "--file=/tmp/a b.txt"}, {"editor", "--file=/tmp/c.txt"}}));
    // Without files the codes vanish.
    EXPECT_EQ(commands("editor %f %U", {}), (Lines{{"editor"}}));
    // One code can become two arguments: "%i" gives "--icon" and then the entry's Icon. "%c" is
    // the Name, "%k" the entry's path, and "100%%" comes out as "100%".
    EXPECT_EQ(commands("editor %i %c %k 100%%", {}),
              (Lines{{"editor", "--icon", "editor", "Editor", "/usr/share/applications/editor.desktop", "100%"}}));
    // These codes are accepted and dropped, so an entry that still carries them starts as if they
    // were not there.
    EXPECT_EQ(commands("editor %d %D %n %N %v %m", {}), (Lines{{"editor"}}));
}

namespace {

// Names a file can have that a shell would read as more than a name.
const std::vector<std::string> hostileNames = {
    "x; touch PWNED", "it's", "say \"hi\"", "back\\slash", "$(touch PWNED)", "`touch PWNED`", "a  b", "100%f", "-n",
};

// Fills the fields directly, so the Exec text skips the file's string escapes and needs one level
// of backslashes less than entryText does. The apostrophe in the name is there to make "%c" need
// quoting inside a script.
DesktopEntry entryWithExec(const std::string& exec) {
    DesktopEntry entry;
    entry.type = "Application";
    entry.name = "Editor's";
    entry.icon = "editor";
    entry.path = "/usr/share/applications/editor.desktop";
    entry.exec = exec;
    return entry;
}

// The test that starts a real shell needs the temporary folder of the fixture; the tests that
// merely compare command lines do without it.
class DesktopEntryLaunchTests : public PlatformFixture {};

} // namespace

// A code that is an argument of its own, or sits beside text outside quotes,
// gives the name as it is; "%%" is a percent sign and no code, so "%%f" starts
// the program once.
TEST(DesktopEntryTests, FieldCodesGiveNamesAsTheyAre) {
    using Lines = std::vector<std::vector<std::string>>;
    for (const std::string& name : hostileNames) {
        SCOPED_TRACE(name);
        struct Case {
            std::string exec;
            Lines lines;
        };
        // Two items are passed in each case. "%U" puts both into one command, and "--file=%u"
        // makes two commands with the prefix on each. A quoted argument that is nothing but "%f"
        // counts as an argument of its own, so its value gets no shell quoting.
        const std::vector<Case> cases = {
            {"cat %f", {{"cat", name}}},
            {"cat \"%f\"", {{"cat", name}}},
            {"cat %U", {{"cat", name, "/tmp/b"}}},
            {"cat --file=%u", {{"cat", "--file=" + name}, {"cat", "--file=/tmp/b"}}},
            {"cat %%f 100%%", {{"cat", "%f", "100%"}}},
            {"cat %%", {{"cat", "%"}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.exec);
            const auto lines = entryWithExec(c.exec).commandLines({name, "/tmp/b"});
            ASSERT_TRUE(lines) << lines.error().message;
            // "%f" takes one file, so two items make two commands here, one with the name and one
            // with "/tmp/b". The comparison is written out for these two rows instead of using the
            // table's lines.
            if (c.exec == "cat %f" || c.exec == "cat \"%f\"") {
                EXPECT_EQ(*lines, (Lines{{"cat", name}, {"cat", "/tmp/b"}}));
                continue;
            }
            EXPECT_EQ(*lines, c.lines);
        }
    }
}

// Inside a quoted argument the value is quoted for the spot it lands in.
TEST(DesktopEntryTests, FieldCodesInsideQuotesAreQuotedForTheShell) {
    // The script is what the shell receives after "-c" as a single argument, so the expected text
    // shows the quoting that the shell will undo.
    struct Case {
        std::string exec;
        std::vector<std::string> items;
        std::string script;
    };
    // The quoting depends on what surrounds the code. Bare, "it's" becomes 'it'\''s': close the
    // quote, add an escaped apostrophe, open it again. Between single quotes that are already
    // there only the apostrophe is treated, with the same result. Between double quotes a
    // backslash goes before each double quote, "$", backtick and backslash. "%F" quotes every file
    // by itself, and "%i" gives the icon name without "--icon" here.
    const std::vector<Case> cases = {
        {"sh -c \"echo %f\"", {"it's"}, "echo 'it'\\''s'"},
        {"sh -c \"echo '%f'\"", {"it's"}, "echo 'it'\\''s'"},
        {"sh -c \"echo \\\"%f\\\"\"", {"a \"$b\" `c` \\d"}, "echo \"a \\\"\\$b\\\" \\`c\\` \\\\d\""},
        {"sh -c \"echo %F\"", {"a b", "c"}, "echo 'a b' 'c'"},
        {"sh -c \"echo %c %i 100%%\"", {}, "echo 'Editor'\\''s' 'editor' 100%"},
        {"sh -c \"echo %f\"", {}, "echo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto lines = entryWithExec(c.exec).commandLines(c.items);
        ASSERT_TRUE(lines) << lines.error().message;
        EXPECT_EQ(*lines, (std::vector<std::vector<std::string>>{{"sh", "-c", c.script}}));
    }
}

// The command runs for real: the shell prints each name back and nothing else runs.
TEST_F(DesktopEntryLaunchTests, AFileNameNeverRunsAsACommand) {
    // Both the output and a file made by an injected "touch PWNED" would land in this folder,
    // because the shell is started in it.
    const std::string work = folder / "work";
    EXPECT_TRUE(FileSystem::createDirectories(work));
    // The four lines cover a code standing bare, between single quotes, between double quotes, and
    // as a list. "%%s" reaches the shell as "%s", and printf with that format adds no newline and
    // does not read "-n" as an option, so the output can be compared with the name byte for byte.
    const std::vector<std::string> execs = {
        "sh -c \"printf %%s %f > out.txt\"",
        "sh -c \"printf %%s '%f' > out.txt\"",
        "sh -c \"printf %%s \\\"%f\\\" > out.txt\"",
        "sh -c \"printf %%s %F > out.txt\"",
    };
    for (const std::string& exec : execs) {
        for (const std::string& name : hostileNames) {
            SCOPED_TRACE(exec + " with " + name);
            const auto lines = entryWithExec(exec).commandLines({name});
            ASSERT_TRUE(lines) << lines.error().message;
            ASSERT_EQ(lines->size(), 1u);
            const auto& command = lines->front();
            // The first element is the program, "sh", and is replaced by the full path, since the
            // arguments passed on start with "-c".
            auto ran =
                Process::run("/bin/sh", {.arguments = {command.begin() + 1, command.end()}, .workingDirectory = work});
            ASSERT_TRUE(ran);
            EXPECT_TRUE(ran->succeeded()) << ran->standardError;
            // The script's ">" empties the file on each run, so what is read belongs to this name
            // and not to the one before.
            const auto printed = FileSystem::readFile(work + "/out.txt");
            ASSERT_TRUE(printed);
            EXPECT_EQ(*printed, name);
            EXPECT_FALSE(FileSystem::exists(work + "/PWNED"));
        }
    }
}

TEST(DesktopEntryTests, TheProgramLooksPastEnv) {
    // To find the program, env itself, its assignment, and the option "-u" together with its value
    // must be passed over. If "-u" were skipped alone, "X" would be taken for the program.
    auto entry = DesktopEntry::parse(entryText("env GDK_BACKEND=x11 -u X /usr/bin/editor %F"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->program(), "/usr/bin/editor");
    // An entry in a subfolder is identified by its relative path with each slash turned into a
    // dash.
    EXPECT_EQ(DesktopEntry::idForRelativePath("kde/sub/editor.desktop"), "kde-sub-editor.desktop");
}

// A user and a system data folder, with the environment pointing at them, so the entries installed
// on the machine do not count. The folder strings must stay declared before the ScopedEnvironment
// members: C++ initialises members in order of declaration, and these read the strings.
// XDG_CURRENT_DESKTOP holds two names, and tests below depend on each of them.
class DesktopAppsTests : public PlatformFixture {
protected:
    std::string userData = folder / "data-home";
    std::string systemData = folder / "data-system";
    std::string bin = folder / "bin";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", userData};
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", systemData};
    ScopedEnvironment path{"PATH", bin};
    ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", std::string("XFCE:GNOME")};

    void SetUp() override {
        PlatformFixture::SetUp();
        // PATH holds this one folder, so "editor" is the program a TryExec can find by name; the
        // executable bits are part of what makes it a program.
        write(bin + "/editor", "#!/bin/sh\n", 0755);
    }
    // The shared scan outlives a test. Without this the next one could be answered from entries in
    // a folder that was set up for the last.
    void TearDown() override { DesktopApps::forgetShared(); }

    // The extra text follows Exec in the main group, so each key in it must end with its own
    // newline. Entries get the name "Editor" unless a test says otherwise.
    void entry(const std::string& data, const std::string& relative, const std::string& extra,
               const std::string& name = "Editor") {
        write(data + "/applications/" + relative,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=editor %F\n" + extra);
    }
};

TEST_F(DesktopAppsTests, UserEntriesComeFirstAndHiddenOnesGo) {
    entry(systemData, "editor.desktop", "", "System Editor");
    entry(userData, "editor.desktop", "", "My Editor");
    entry(systemData, "viewer.desktop", "");
    entry(userData, "viewer.desktop", "Hidden=true\n");
    entry(systemData, "kde/tool.desktop", "");
    write(systemData + "/applications/broken.desktop", "not an entry");
    write(systemData + "/applications/link.desktop",
          "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");

    const DesktopApps apps = DesktopApps::scan();
    // Left are editor.desktop and kde-tool.desktop. The viewer is hidden, the broken file is no
    // entry, and a Link is no application; neither of the last two stops the scan.
    ASSERT_EQ(apps.apps().size(), 2u);
    const DesktopApp* editor = apps.app("editor.desktop");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->entry.name, "My Editor");
    EXPECT_TRUE(editor->isUserEntry);
    // The id joins the subfolder with a dash while the path keeps the real location, so one cannot
    // be derived from the other by just adding a folder.
    EXPECT_EQ(apps.app("kde-tool.desktop")->entry.path, systemData + "/applications/kde/tool.desktop");
    EXPECT_FALSE(apps.app("viewer.desktop")) << "the user's Hidden entry hides the system's";
    // Compares pointers: both lookups lead to the same object held by the scan, and the path of
    // the user's file finds it.
    EXPECT_EQ(apps.appAtPath(userData + "/applications/editor.desktop"), editor);
}

TEST_F(DesktopAppsTests, MenusListWhatThisDesktopShows) {
    entry(systemData, "plain.desktop", "");
    entry(systemData, "nodisplay.desktop", "NoDisplay=true\n");
    entry(systemData, "only-kde.desktop", "OnlyShowIn=KDE;\n");
    entry(systemData, "only-gnome.desktop", "OnlyShowIn=GNOME;\n");
    entry(systemData, "not-xfce.desktop", "NotShowIn=XFCE;\n");
    entry(systemData, "tryexec-missing.desktop", "TryExec=missing-program\n");
    entry(systemData, "tryexec-present.desktop", "TryExec=editor\n");

    const DesktopApps apps = DesktopApps::scan();
    std::vector<std::string> listed;
    for (const auto* app : apps.listed())
        listed.push_back(app->entry.id);
    // The desktop is "XFCE:GNOME". OnlyShowIn=GNOME matches its second name and NotShowIn=XFCE its
    // first, so both parts count, while KDE is in neither. The entries share one name, and the
    // expected order is that of their ids.
    EXPECT_EQ(listed, (std::vector<std::string>{"only-gnome.desktop", "plain.desktop", "tryexec-present.desktop"}));
    EXPECT_TRUE(apps.app("nodisplay.desktop")) << "an unlisted app still names its windows and opens files";
    EXPECT_FALSE(apps.app("tryexec-missing.desktop")) << "an app whose program is not installed is not there";
}

TEST_F(DesktopAppsTests, WindowsFindTheirApp) {
    entry(systemData, "org.example.Term.desktop", "StartupWMClass=SuperTerm\n", "Term");
    entry(systemData, "org.example.Viewer.desktop", "");
    write(systemData + "/applications/clock.desktop",
          "[Desktop Entry]\nType=Application\nName=Clock\nExec=/usr/bin/clock -update 1\n");
    write(systemData + "/applications/wrapped.desktop",
          "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=env A=1 sh run\n");

    const DesktopApps apps = DesktopApps::scan();
    // No match is a null pointer, turned into "none" here so that a failure prints a word.
    auto id = [&](const char* cls, const char* instance, const char* exe) {
        const DesktopApp* app = apps.appForWindow(cls, instance, exe);
        return app ? app->entry.id : std::string("none");
    };
    // Each line finds its app in another way: by StartupWMClass, by an id compared without regard
    // to case, and by the file name of the running program, whose folder differs from the one in
    // Exec. In the last, the entry behind env does start sh, and even so it is not the answer.
    EXPECT_EQ(id("SuperTerm", "superterm", "/usr/bin/superterm"), "org.example.Term.desktop");
    EXPECT_EQ(id("Org.example.viewer", "viewer", ""), "org.example.Viewer.desktop");
    EXPECT_EQ(id("XClock", "xclock", "/usr/lib/x/clock"), "clock.desktop");
    EXPECT_EQ(id("Other", "other", "/bin/sh"), "none") << "a shell says nothing about which app it runs";
}

TEST_F(DesktopAppsTests, AWindowIsTheAppItNamesElseTheAppRatherThanItsSettingsEntry) {
    // Mousepad's two entries start the same program; the settings one comes first by id.
    write(systemData + "/applications/org.xfce.mousepad-settings.desktop",
          "[Desktop Entry]\nType=Application\nName=Text Editor Settings\nExec=mousepad --preferences\n"
          "Categories=XFCE;GTK;Settings;DesktopSettings;\n");
    write(systemData + "/applications/org.xfce.mousepad.desktop",
          "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %U\nActions=preferences;\n");
    write(systemData + "/applications/viewer-helper.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer Helper\nExec=viewer --daemon\nNoDisplay=true\n");
    write(systemData + "/applications/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %F\n");
    write(systemData + "/applications/org.kde.gwenview.desktop",
          "[Desktop Entry]\nType=Application\nName=Gwenview\nExec=gwenview %U\n");
    const DesktopApps apps = DesktopApps::scan();
    // An empty applicationID stands for a window that names no app, which leaves class, instance
    // and program to go by.
    struct Case {
        const char* applicationID;
        const char* cls;
        const char* instance;
        const char* exe;
        const char* expected;
    } cases[] = {
        {"org.xfce.mousepad", "Mousepad", "mousepad", "/usr/bin/mousepad", "org.xfce.mousepad.desktop"},
        {"", "Mousepad", "mousepad", "/usr/bin/mousepad", "org.xfce.mousepad.desktop"},
        {"", "Other", "other", "/usr/bin/mousepad", "org.xfce.mousepad.desktop"},
        {"", "Viewer2", "viewer2", "/usr/bin/viewer", "viewer.desktop"},
        {"org.kde.gwenview.desktop", "gwenview", "gwenview", "", "org.kde.gwenview.desktop"},
        {"org.example.Unknown", "Mousepad", "mousepad", "", "org.xfce.mousepad.desktop"},
    };
    for (const auto& c : cases) {
        const DesktopApp* app = apps.appForWindow(c.applicationID, c.cls, c.instance, c.exe);
        EXPECT_EQ(app ? app->entry.id : std::string("none"), c.expected)
            << c.applicationID << " " << c.cls << " " << c.exe;
    }
}

TEST(DesktopEntryTests, ActionsAreTheAppsOwnCommandsInTheOrderItLists) {
    auto entry = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\nTryExec=files\n"
                                     "Actions=home;gone;trash;nameless;\n"
                                     "[Desktop Action trash]\nName=Trash\nName[de]=Papierkorb\nExec=files trash:///\n"
                                     "[Desktop Action home]\nName=Home\nIcon=go-home\nExec=files %U\n"
                                     "[Desktop Action nameless]\nExec=files\n"
                                     "[Desktop Action unlisted]\nName=Unlisted\nExec=files --unlisted\n",
                                     "de_DE.UTF-8");
    ASSERT_TRUE(entry);
    // Four ids are listed and two remain: "gone" has no group and "nameless" has no Name.
    // "unlisted" has a complete group but is not in Actions. The order is that of the list, though
    // the group for trash stands first in the file.
    ASSERT_EQ(entry->actions.size(), 2u);
    EXPECT_EQ(entry->actions[0], (DesktopEntry::Action{"home", "Home", "go-home", "files %U"}));
    EXPECT_EQ(entry->actions[1], (DesktopEntry::Action{"trash", "Papierkorb", std::nullopt, "files trash:///"}));
    EXPECT_EQ(entry->exec, "files %U") << "the groups' keys stay theirs";
    // An action is handed back as something with command lines of its own, so it starts through
    // the same path as an app.
    auto trash = entry->forAction("trash");
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->commandLines({})->front(), (std::vector<std::string>{"files", "trash:///"}));
    EXPECT_FALSE(entry->forAction("unlisted"));
}

TEST_F(DesktopAppsTests, IconsComeFromTheThemeNearestTheSize) {
    const std::string icons = systemData + "/icons";
    // The three kinds of folder match differently: Threshold near its Size, Scalable from MinSize
    // to MaxSize, and Fixed, used by the second theme, at its Size.
    write(icons + "/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,256x256/apps,scalable/apps\n"
          "[48x48/apps]\nSize=48\nType=Threshold\n[256x256/apps]\nSize=256\nType=Threshold\n"
          "[scalable/apps]\nSize=128\nMinSize=1\nMaxSize=512\nType=Scalable\n");
    write(icons + "/hicolor/48x48/apps/editor.png", "png");
    write(icons + "/hicolor/256x256/apps/editor.png", "png");
    write(icons + "/hicolor/48x48/apps/small.png", "png");
    write(icons + "/hicolor/scalable/apps/drawn.svg", "<svg/>");
    write(icons + "/hicolor/48x48/apps/drawn.png", "png");
    write(icons + "/Mine/index.theme", "[Icon Theme]\nName=Mine\nInherits=hicolor\nDirectories=64x64/apps\n"
                                       "[64x64/apps]\nSize=64\nType=Fixed\n");
    write(icons + "/Mine/64x64/apps/editor.png", "png");
    write(systemData + "/pixmaps/legacy.xpm", "xpm");
    write(systemData + "/pixmaps/mini.term_32x32.xpm", "xpm");
    write(systemData + "/pixmaps/mini.term_48x48.xpm", "xpm");

    // With no theme named, the lookup still searches hicolor and then the pixmaps folder.
    IconTheme plain("", {icons}, {systemData + "/pixmaps"});
    EXPECT_EQ(plain.lookup("editor", 256), icons + "/hicolor/256x256/apps/editor.png");
    EXPECT_EQ(plain.lookup("editor", 40), icons + "/hicolor/48x48/apps/editor.png");
    EXPECT_EQ(plain.lookup("small", 256), icons + "/hicolor/48x48/apps/small.png") << "the nearest size when none fits";
    EXPECT_EQ(plain.lookup("drawn", 256), icons + "/hicolor/scalable/apps/drawn.svg") << "a drawing fits every size";
    EXPECT_EQ(plain.lookup("small.png", 48), icons + "/hicolor/48x48/apps/small.png")
        << "an extension in Icon is ignored";
    EXPECT_EQ(plain.lookup("legacy", 256), systemData + "/pixmaps/legacy.xpm");
    // The name contains a dot, and ".term" must not be cut off as an extension the way ".png" is
    // above. The size is read from the end of the file name: 256 matches neither picture and takes
    // the 48 one, 32 has an exact match.
    EXPECT_EQ(plain.lookup("mini.term", 256), systemData + "/pixmaps/mini.term_48x48.xpm")
        << "the largest sized picture";
    EXPECT_EQ(plain.lookup("mini.term", 32), systemData + "/pixmaps/mini.term_32x32.xpm");
    // An absolute path to a file is returned as it is, while a relative name that climbs out of
    // the theme folders finds nothing.
    EXPECT_EQ(plain.lookup(icons + "/hicolor/48x48/apps/small.png"), icons + "/hicolor/48x48/apps/small.png");
    EXPECT_FALSE(plain.lookup("missing"));
    EXPECT_FALSE(plain.lookup("../../etc/passwd"));

    IconTheme mine("Mine", {icons}, {});
    // The theme outranks the size: its 64 pixel picture is chosen for 256 although hicolor has one
    // of exactly that size.
    EXPECT_EQ(mine.lookup("editor", 256), icons + "/Mine/64x64/apps/editor.png") << "the user's theme comes first";
    EXPECT_EQ(mine.lookup("drawn", 256), icons + "/hicolor/scalable/apps/drawn.svg") << "then what it inherits";
}

TEST_F(DesktopAppsTests, FilesOpenWithTheAppsOfTheirType) {
    // Each line holds a weight, a type, a pattern and optional flags; "cs" makes the README
    // pattern case-sensitive, while "notes.TXT" still matches "*.txt".
    write(systemData + "/mime/globs2", "50:text/plain:*.txt\n50:text/x-csrc:*.c\n55:text/x-readme:README*:cs\n"
                                       "50:image/png:*.png\n");
    entry(systemData, "editor.desktop", "MimeType=text/plain;\n");
    entry(systemData, "viewer.desktop", "MimeType=text/plain;image/png;\n", "Viewer");
    entry(systemData, "paint.desktop", "MimeType=image/png;\n", "Paint");
    entry(systemData, "hidden-helper.desktop", "NoDisplay=true\nMimeType=image/png;\n", "Helper");
    const std::string config = folder / "config";
    // The associations are read from these folders, which are empty at first, so the choices made
    // on the machine running the test have no say.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config};
    ScopedEnvironment configDirs{"XDG_CONFIG_DIRS", folder / "no-config"};

    EXPECT_EQ(DesktopFiles::typeForName("notes.TXT", {systemData}), "text/plain");
    EXPECT_EQ(DesktopFiles::typeForName("README.md", {systemData}), "text/x-readme");
    EXPECT_EQ(DesktopFiles::typeForName("readme.md", {systemData}), std::nullopt) << "a case-sensitive pattern";
    EXPECT_EQ(DesktopFiles::mimeType(home), "inode/directory");
    EXPECT_EQ(DesktopFiles::mimeType("https://example.org"), "x-scheme-handler/https");
    // The length is given because a string built from the literal alone would end at its leading
    // zero byte. Neither this name nor "notes" matches a pattern, so the content decides: control
    // bytes are binary, words are text.
    write(home + "/data.bin", std::string("\0\1\2", 3));
    write(home + "/notes", "plain words");
    EXPECT_EQ(DesktopFiles::mimeType(home + "/data.bin"), "application/octet-stream");
    EXPECT_EQ(DesktopFiles::mimeType(home + "/notes"), "text/plain");

    const DesktopApps apps = DesktopApps::scan();
    // The scan is not repeated below, yet the results change after each write, so the association
    // lists are read again on each call.
    auto ids = [&](const std::string& type) {
        std::vector<std::string> found;
        for (const auto* app : DesktopFiles::appsForType(apps, type))
            found.push_back(app->entry.id);
        return found;
    };
    // The NoDisplay app can open the file but comes after the two that menus show, although its id
    // sorts first.
    EXPECT_EQ(ids("image/png"), (std::vector<std::string>{"paint.desktop", "viewer.desktop", "hidden-helper.desktop"}));
    EXPECT_EQ(ids("text/x-csrc"), (std::vector<std::string>{"editor.desktop", "viewer.desktop"}))
        << "text falls back to plain text";

    // The user's choices: a default, an association added and one removed.
    write(config + "/mimeapps.list", "[Default Applications]\nimage/png=missing.desktop;viewer.desktop;\n"
                                     "[Added Associations]\nimage/png=editor.desktop;\n"
                                     "[Removed Associations]\nimage/png=paint.desktop;\n");
    // The default that is not installed is passed over for the next one, viewer. The added editor
    // follows, paint is gone, and the remaining app that declares the type comes last.
    EXPECT_EQ(ids("image/png"),
              (std::vector<std::string>{"viewer.desktop", "editor.desktop", "hidden-helper.desktop"}));
    // A desktop's own list wins over the plain one.
    write(config + "/gnome-mimeapps.list", "[Default Applications]\nimage/png=hidden-helper.desktop\n");
    // The prefix is the desktop's name in lower case. GNOME is the second name in
    // XDG_CURRENT_DESKTOP, and its list still counts.
    EXPECT_EQ(ids("image/png").front(), "hidden-helper.desktop");
}

TEST_F(DesktopAppsTests, TheWorldIsChosenByTheSessionOrByName) {
    entry(systemData, "editor.desktop", "");
    struct Case {
        std::optional<std::string> world, display, desktop;
        PlatformWorld::Kind kind;
    } cases[] = {
        {std::string("demo"), std::string(":0"), std::string("GNOME"), PlatformWorld::Kind::demo},
        {std::string("desktop"), std::nullopt, std::nullopt, PlatformWorld::Kind::desktop},
        {std::nullopt, std::nullopt, std::string("GNOME"), PlatformWorld::Kind::demo}, // no display
        {std::nullopt, std::string(":0"), std::string("GNOME"), PlatformWorld::Kind::desktop},
    };
    for (const auto& c : cases) {
        ScopedEnvironment world{"HARBEX_WORLD", c.world};
        ScopedEnvironment display{"DISPLAY", c.display};
        ScopedEnvironment session{"XDG_CURRENT_DESKTOP", c.desktop};
        // The choice depends on whether any application is listed, and that answer is shared
        // between calls. It is dropped after the variables change and before the choice is made.
        DesktopApps::forgetShared();
        EXPECT_EQ(PlatformWorld::choose(), c.kind) << c.world.value_or("-") << " " << c.display.value_or("-");
    }
    // A desktop session without any application listed keeps the demo.
    EXPECT_TRUE(FileSystem::removeItem(systemData + "/applications/editor.desktop"));
    ScopedEnvironment world{"HARBEX_WORLD", std::nullopt};
    ScopedEnvironment display{"DISPLAY", std::string(":0")};
    // Needed after the removal: a scan kept from the loop would still list the editor and lead to
    // the desktop world.
    DesktopApps::forgetShared();
    EXPECT_EQ(PlatformWorld::choose(), PlatformWorld::Kind::demo);
    EXPECT_EQ(PlatformWorld::current(), PlatformWorld::Kind::demo) << "nothing chose a world in the tests";
}
