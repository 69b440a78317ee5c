// The dock as a Linux user meets it: apps are desktop entries, the running
// apps real X11 clients on a desktop session of the test's own.
#include "App/Dock/Support/DesktopSession.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Menus/DockMenus.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Slots/Support/BareSlotMenuLink.h"
#include "Dock/System/FinderAddToDock.h"
#include "Foundation/Log.h"
#include "Platform/DesktopIcons.h"
#include "Platform/URLEventChannel.h"

#include <QImage>

#include <cstring>
#include <fstream>
#include <sstream>

#ifdef HARBEX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace harbex::testing {

#ifdef HARBEX_HAVE_XCB

namespace {

// Runs the row at `path` ("Options/Keep in Dock"); false when it is missing, disabled or a submenu.
bool choose(const DockMenu& menu, const std::string& path) {
    // The path is looked up first, and the later tests rely on that order: a missing row would
    // otherwise be dereferenced, and an empty action would throw when called. True means the
    // action has been run, so callers can assert on the result.
    const DockMenuItem* item = DockMenus::find(menu, path);
    if (!item || !item->enabled || item->hasSubmenu() || !item->action)
        return false;
    item->action();
    return true;
}

// Separators become "-", so a test can compare order and grouping as one list of strings, for
// example "Mousepad Preferences", "-", "Options".
std::vector<std::string> titles(const DockMenu& menu) {
    std::vector<std::string> list;
    for (const auto& item : menu)
        list.push_back(item.isSeparator ? "-" : item.title);
    return list;
}

// A file that does not exist yet gives an empty string, because the stream fails to open and
// nothing is copied. The tests use this to wait for a recording program: non-empty contents mean
// it has run.
std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entries Debian's Mousepad installs: the editor, and its settings dialog, which runs the same program.
const char* mousepadEntry = "[Desktop Entry]\nVersion=1.0\nName=Mousepad\nGenericName=Text Editor\n"
                            "Exec=mousepad %U\nIcon=org.xfce.mousepad\nTerminal=false\nStartupNotify=true\n"
                            "Type=Application\nCategories=Utility;TextEditor;GTK;\nMimeType=text/plain;\n"
                            "Actions=preferences;\n\n[Desktop Action preferences]\nName=Mousepad Preferences\n"
                            "Exec=mousepad --preferences\n";
// No %U here and no MimeType, yet the Exec starts the same program as the editor's entry, so the
// program's name alone cannot tell the two entries apart.
const char* mousepadSettingsEntry = "[Desktop Entry]\nVersion=1.0\nName=Text Editor Settings\n"
                                    "Exec=mousepad --preferences\nIcon=org.xfce.mousepad\nTerminal=false\n"
                                    "Type=Application\nCategories=XFCE;GTK;Settings;DesktopSettings;"
                                    "X-XFCE-SettingsDialog;X-XFCE-PersonalSettings;\nStartupNotify=true\n";

// Another program's connection to the X server: it makes windows and hears what is sent to the root.
class Client {
public:
    // The null display name makes xcb use DISPLAY. The root window is read from the connection's
    // setup data, so c has to be initialised first, which the order of the member declarations
    // ensures.
    Client() : c(xcb_connect(nullptr, nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
        // Startup notification messages are sent to the root with the PropertyChange event mask,
        // so a client receives them by selecting that mask, although they arrive as client
        // messages.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        // Requests wait in xcb's buffer until a flush or a round trip. Without this the server
        // might not know of the selection yet, and a message sent meanwhile would be lost, since X
        // does not replay events.
        xcb_flush(c);
    }
    ~Client() { xcb_disconnect(c); }

    xcb_atom_t atom(const char* name) {
        // Each call is a round trip to the server, which also sends whatever is buffered. The 0
        // for only-if-exists creates the atom when nobody has used the name before.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        // A failed request gives a null reply, which becomes 0, the X value for no atom. The reply
        // is allocated by xcb and belongs to the caller, so it is freed below.
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }
    // A window of the process `pid` with the WM_CLASS a toolkit gives it.
    xcb_window_t window(pid_t pid, const std::string& instance, const std::string& cls) {
        // The window is created but not mapped. The caller adds an icon first and then calls show,
        // so a window manager finds all the properties in place when the window appears.
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, 100, 100, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::uint32_t pidValue = std::uint32_t(pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pidValue);
        // WM_CLASS is two null-terminated strings in one property, and both terminators count
        // towards its length: "gadget" and "Gadget" give 6 + 1 + 6 + 1 = 14 bytes.
        const std::string classes = instance + '\0' + cls + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(classes.size()), classes.data());
        return id;
    }
    void set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::vector<std::uint32_t>& values) {
        // With format 32 the length is the number of 32-bit values, not of bytes, so values.size()
        // is passed as it is.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, std::uint32_t(values.size()),
                            values.data());
    }
    void show(xcb_window_t window) {
        xcb_map_window(c, window);
        // The flush sends the map request together with everything queued before it, such as the
        // window's properties, in the order they were made.
        xcb_flush(c);
    }
    // A pixmap of one colour, as old toolkits give a window its icon.
    xcb_pixmap_t pixmap(int side, std::uint32_t colour) {
        const xcb_pixmap_t id = xcb_generate_id(c);
        // The depth is the root's, which the window takes over from its parent too. The colour is
        // a raw pixel value, so 0x00ff00 is green on a true-colour screen with the usual red,
        // green, blue layout.
        xcb_create_pixmap(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_depth, id, root, uint16_t(side),
                          uint16_t(side));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, uint16_t(side), uint16_t(side)};
        // A new pixmap's contents are undefined, so the whole square is filled. The pixmap itself
        // is not freed here, because the window's hints will refer to its id; the server drops it
        // when the connection closes.
        xcb_poly_fill_rectangle(c, id, gc, 1, &all);
        xcb_free_gc(c, gc);
        return id;
    }
    // The startup notification messages that reached the root since the last call.
    std::vector<std::string> startupMessages() {
        std::vector<std::string> done;
        // Takes what has already arrived and does not wait for more, so callers poll it
        // repeatedly. Each event is allocated by xcb and freed at the end of the loop body,
        // whether it was of interest or not.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event made with SendEvent, as these messages are, and has to be
            // masked off: a sent client message has type 33 + 128 = 161, and 161 & 0x7f is 33
            // again.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->format == 8 &&
                    (message->type == atom("_NET_STARTUP_INFO_BEGIN") || message->type == atom("_NET_STARTUP_INFO"))) {
                    // The pieces are collected by the sender's window, so two messages arriving
                    // interleaved do not mix. A BEGIN message drops whatever was left from an
                    // earlier text of the same window.
                    std::string& text = partial[message->window];
                    if (message->type == atom("_NET_STARTUP_INFO_BEGIN"))
                        text.clear();
                    const char* data = reinterpret_cast<const char*>(message->data.data8);
                    // A client message carries 20 bytes, and the text ends at the first null. A
                    // text of 45 characters comes as 20, 20 and 5; one of exactly 40 needs a third
                    // message holding just the null. strnlen keeps the read inside the 20 bytes
                    // when there is no null.
                    const std::size_t length = strnlen(data, 20);
                    text.append(data, length);
                    if (length < 20) {
                        // The finished text is copied out before the erase, since text refers to
                        // the map's own element and is invalid afterwards.
                        done.push_back(text);
                        partial.erase(message->window);
                    }
                }
            }
            free(event);
        }
        return done;
    }

    xcb_connection_t* const c;
    const xcb_window_t root;

private:
    // Kept between calls to startupMessages, so a text whose pieces arrive in two polls is still
    // put together.
    std::map<xcb_window_t, std::string> partial;
};

} // namespace

// Adds the tiles' menus to the desktop session, along with helpers that wait for other processes
// and make programs of any name. A test writes its entries, default apps and saved profile first
// and then calls startDock, because the dock reads them as it starts.
class DesktopWorldTests : public DesktopSession {
protected:
    // The menus list no windows.
    struct Link final : BareSlotMenuLink {
        std::vector<AppWindowTarget> windows(pid_t) override { return {}; }
    };
    Link link;
    std::unique_ptr<DockSlotMenus> menus;

    void TearDown() override {
        // The menus are built on the session's model and workspace, so they go before the base
        // class takes the session down.
        menus.reset();
        DesktopSession::TearDown();
    }
    void startDock() {
        // The model has to exist before the menus are built on it. A second call, after the model
        // and the shared profile store are reset, stands for a restart of the dock.
        start();
        menus = std::make_unique<DockSlotMenus>(*model, *workspace, link);
    }
    DockMenu menuOf(const std::string& id) {
        const DizeDoem* tile = item(id);
        // An ASSERT cannot be used in a function that returns a value, so a missing tile is
        // reported here and answered with an empty menu, in which choose then finds nothing.
        EXPECT_TRUE(tile) << id;
        return tile ? menus->menu(*tile) : DockMenu{};
    }
    // Lets the X server, the window manager and the main queue work until `done` holds.
    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        return clock.runUntil(
            [&] {
                // Qt's events are delivered before each check, so the condition sees what has
                // arrived by then. The result tells whether the condition was met, which is why
                // the tests assert on it.
                QCoreApplication::processEvents();
                return done();
            },
            seconds);
    }
    // A copy of a small program under another name: its process's executable is then that name.
    std::string program(const std::string& name) {
        const std::string path = bin + "/" + name;
        // sleep is handy because it stays alive as long as its argument says and needs no display;
        // the test makes the window on its behalf. The copy gives the process an executable path
        // that no desktop entry names.
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

// Pins apps in three ways, each checked by the number of entries in the profile, then starts the
// dock again to show that the tiles come from what was saved and not from memory.
TEST_F(DesktopWorldTests, AnAppIsKeptFromTheLauncherItsRunningTileAndTheAddURLAndStaysAfterARestart) {
    const std::string editor = entry("org.xfce.mousepad.desktop", mousepadEntry);
    const std::string terminal =
        entry("xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nIcon=xterm\n");
    const std::string notes =
        entry("org.example.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
    // Valid as a desktop entry but of Type=Link, so it shows that the type decides what becomes an
    // app tile, not the .desktop ending.
    const std::string site = entry("site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    startDock();

    // The launcher's "Keep in Dock" hands the dock the entry it shows.
    model->pin(editor);
    settle();
    EXPECT_EQ(entryCount(editor), 1) << "kept from the launcher";

    // An app started from a shell gets a tile of its own; its menu keeps it.
    const auto pid = startClient("xterm");
    if (!pid)
        GTEST_SKIP() << "xterm is not installed";
    auto app = runningApp(*pid);
    ASSERT_TRUE(app) << "the terminal's window became a running app";
    EXPECT_EQ(app->bundlePath(), terminal);
    ASSERT_TRUE(waitFor([&] { return item(terminal) != nullptr; }));
    // Checked before the menu is used, so that the pin seen afterwards is the menu's doing and not
    // something the launch brought about.
    EXPECT_FALSE(item(terminal)->isPinned);
    ASSERT_TRUE(choose(menuOf(terminal), "Options/Keep in Dock"));
    settle();
    EXPECT_EQ(entryCount(terminal), 1) << "kept from its running tile";
    EXPECT_TRUE(item(terminal)->isPinned);

    // The file managers' "Add to Harbex" sends the entry's path.
    FinderAddToDock receiver({.model = [this]() -> std::optional<DockAdditions> {
                                  return DockAdditions{
                                      [this](const std::string& path) { model->pin(path); },
                                      [this](const std::string& path) { model->addFinderFolder(path, std::nullopt); }};
                              },
                              .socketPath = folder / "url-events.sock"});
    EXPECT_TRUE(receiver.handleURL(AddToDockRequest::url({notes, site})));
    settle();
    EXPECT_EQ(entryCount(notes), 1) << "an app's entry is the app";
    EXPECT_EQ(entryCount(site), 0) << "a link's entry is a file, not an app";

    // A restart: the dock reads its profile again.
    model.reset();
    // The shared store would otherwise hand the new model the profile it holds in memory, and the
    // restart would prove nothing about what was saved.
    DockProfileStore::resetShared();
    startDock();
    for (const auto& kept : {editor, terminal, notes}) {
        const DizeDoem* tile = item(kept);
        ASSERT_TRUE(tile) << kept;
        EXPECT_TRUE(tile->isPinned) << kept;
        EXPECT_EQ(tile->name, kept == editor ? "Mousepad" : kept == terminal ? "XTerm" : "Notes");
    }
}

TEST_F(DesktopWorldTests, AReturningUsersFinderSlotIsTheFileManagerNamedAndDrawnAsItIsThatOpensTheHome) {
    const std::string record = folder / "file-manager.txt";
    recordingProgram("thunar", record);
    const std::string files = entry("thunar.desktop", "[Desktop Entry]\nType=Application\nName=Thunar File Manager\n"
                                                      "Exec=" +
                                                          bin +
                                                          "/thunar %U\nIcon=org.xfce.thunar\n"
                                                          "MimeType=inode/directory;\n");
    const std::string terminal =
        entry("xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nIcon=xterm\n");
    defaultApp("inode/directory", "thunar.desktop");
    // The profile as it was saved before: the Finder's entry in its slot.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    setEntries({DockProfile::macFinderPath(), terminal});
    // Makes sure the old Finder path really was stored under the demo world; without it the check
    // after the switch could pass with nothing to convert.
    ASSERT_EQ(entries().front(), DockProfile::macFinderPath());
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    DockProfileStore::resetShared();
    startDock();

    // The Finder's path is replaced where it stood, in front of the terminal, instead of being
    // dropped and the file manager appended.
    EXPECT_EQ(entries(), (std::vector<std::string>{files, terminal})) << "the slot kept its place";
    const DizeDoem* manager = item(files);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->name, "Thunar File Manager");
    EXPECT_FALSE(item(DockProfile::macFinderPath())) << "no dead Finder tile";
    EXPECT_EQ(DesktopIcons::iconFile(files), iconFile("org.xfce.thunar")) << "drawn with its own icon";

    // It stays, as the Finder did; showing an item names the file manager.
    const DockMenu menu = menuOf(files);
    EXPECT_FALSE(DockMenus::find(menu, "Options/Keep in Dock"));
    EXPECT_TRUE(DockMenus::find(menu, "Options/Show in Thunar File Manager"));
    EXPECT_TRUE(DockMenus::find(menuOf(terminal), "Options/Show in Thunar File Manager"));

    // A click starts it in the home folder.
    model->open(*manager);
    ASSERT_TRUE(waitFor([&] { return !contents(record).empty(); })) << "the file manager started";
    // The recorded line is the home folder, a space and the arguments. Nothing follows the space
    // because %U stands for the files to open, and a click on the tile passes none.
    EXPECT_EQ(contents(record), home + " \n");
}

TEST_F(DesktopWorldTests, TheFileManagerIsTheUsersChoiceElseAFileManagerRatherThanAnEditorThatOpensFolders) {
    const std::string editor = entry("code.desktop", "[Desktop Entry]\nType=Application\nName=Code\nExec=code\n"
                                                     "Categories=Development;IDE;\nMimeType=inode/directory;\n");
    const std::string files = entry("thunar.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=thunar\n"
                                                      "Categories=System;FileManager;\nMimeType=inode/directory;\n");
    // Both entries claim inode/directory, and code.desktop sorts before thunar.desktop, so neither
    // the type nor the order explains the answer; the FileManager category is what sets the second
    // one apart.
    EXPECT_EQ(DockProfile::finderPath(), files) << "nobody chose: the file manager, though the editor sorts first";
    defaultApp("inode/directory", "code.desktop");
    EXPECT_EQ(DockProfile::finderPath(), editor) << "the user's choice";
}

// Runs one set of installed apps through several sources of favourites. In each case the new
// profile is the favourites in their own order, with the file manager put in front unless they
// already place it.
TEST_F(DesktopWorldTests, ANewDockHoldsTheDesktopsOwnFavourites) {
    const std::string files = entry("thunar.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=thunar\n"
                                                      "MimeType=inode/directory;\n");
    const std::string browser = entry("firefox-esr.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\n"
                                                             "Exec=firefox %u\nMimeType=x-scheme-handler/https;\n");
    const std::string terminal = entry("xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n"
                                                        "Categories=System;TerminalEmulator;\n");
    const std::string editor = entry("org.xfce.mousepad.desktop", mousepadEntry);
    defaultApp("inode/directory", "thunar.desktop");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> expected;
    };
    const std::string plankLaunchers = config + "/plank/dock1/launchers";
    const std::string kde = config + "/plasma-org.kde.plasma.desktop-appletsrc";
    const std::vector<Case> cases{
        {"Plank's launchers",
         [&] {
             // The launcher files are named so that their alphabetical order, a- before b-, is the
             // order expected in the dock.
             write(plankLaunchers + "/a-editor.dockitem",
                   "[PlankDockItemPreferences]\nLauncher=file://" + editor + "\n");
             write(plankLaunchers + "/b-browser.dockitem",
                   "[PlankDockItemPreferences]\nLauncher=file://" + browser + "\n");
         },
         {files, editor, browser}},
        {"KDE's task manager",
         [&] {
             // The last launcher names a file that does not exist and is left out, so the three
             // favourites give two tiles after the file manager.
             write(kde, "[Containments][2][Applets][5][Configuration][General]\n"
                        "launchers=applications:xterm.desktop,applications:org.xfce.mousepad.desktop,"
                        "file:///nowhere/gone.desktop\n");
         },
         {files, terminal, editor}},
        {"the defaults", [] {}, {files, browser, terminal}},
        {"favourites that place the file manager",
         [&] {
             // The file manager comes second here and stays second: it is neither moved to the
             // front nor added twice.
             write(kde, "[Containments][2][Applets][5][Configuration][General]\n"
                        "launchers=applications:xterm.desktop,applications:thunar.desktop\n");
         },
         {terminal, files}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the files of the one before; otherwise Plank's launchers would
        // still be there when KDE's or the defaults are tried.
        std::filesystem::remove_all(config + "/plank");
        std::filesystem::remove(kde);
        c.arrange();
        // Both the saved profile and the store's copy in memory have to go, or entries() would
        // return the previous case's list instead of making a new one.
        defaults->remove(DockSettings::dockProfiles.name);
        DockProfileStore::resetShared();
        EXPECT_EQ(entries(), c.expected) << "the file manager leads where the favourites leave it out";
    }
}

TEST_F(DesktopWorldTests, MousepadsWindowIsTheEditorNotItsSettingsEntry) {
    const std::string editor = entry("org.xfce.mousepad.desktop", mousepadEntry);
    // Installed beside the editor's entry as a rival for the same program; the window must still
    // be matched to the editor, by path and by name.
    entry("org.xfce.mousepad-settings.desktop", mousepadSettingsEntry);
    const auto pid = startClient("mousepad");
    if (!pid)
        GTEST_SKIP() << "mousepad is not installed";
    auto app = runningApp(*pid, 30);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundlePath(), editor);
    EXPECT_EQ(app->localizedName(), "Mousepad");
}

TEST_F(DesktopWorldTests, AnAppWithoutAnEntryIsDrawnWithItsWindowsOwnIcon) {
    startDock();
    Client client;
    struct Case {
        const char* name;
        std::function<void(xcb_window_t)> giveIcon;
        int side;
        std::uint32_t colour; // 0xRRGGBB
    };
    const std::vector<Case> cases{
        {"_NET_WM_ICON, the size nearest a tile's",
         [&](xcb_window_t window) {
             // _NET_WM_ICON is a run of images, each its width, its height and then its ARGB
             // pixels. Here a red 16 by 16 is followed by a blue 48 by 48, 2 + 256 + 2 + 2304 =
             // 2564 values in all, so both colour and width tell which one was taken.
             std::vector<std::uint32_t> icon{16, 16};
             icon.insert(icon.end(), 16 * 16, 0xffff0000);
             icon.insert(icon.end(), {48, 48});
             icon.insert(icon.end(), 48 * 48, 0xff0000ff);
             client.set(window, client.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, icon);
         },
         48, 0x0000ff},
        {"the WM_HINTS pixmap",
         [&](xcb_window_t window) {
             const xcb_pixmap_t pixmap = client.pixmap(32, 0x00ff00);
             // WM_HINTS is nine 32-bit fields. The first holds the flags, and bit 2 says that the
             // fourth, the icon pixmap, is set; the zeros in the other fields are ignored because
             // their flags are off.
             client.set(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, {1u << 2, 0, 0, pixmap, 0, 0, 0, 0, 0});
         },
         32, 0x00ff00},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own executable, gadget1 and then gadget2, so the second is not taken
        // for the app and tile of the first.
        const std::string tool = program("gadget" + std::to_string(++number));
        auto process = Process::spawnDetached(tool, {"60"});
        ASSERT_TRUE(process);
        // The pid is read before the process is moved into the session's list, since the local
        // object must not be relied on afterwards.
        const pid_t pid = process->pid();
        clients.push_back(std::move(*process));
        const xcb_window_t window = client.window(pid, "gadget", "Gadget");
        c.giveIcon(window);
        client.show(window);
        auto app = runningApp(pid);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundlePath(), tool) << "no entry describes it";
        ASSERT_TRUE(waitFor([&] { return item(tool) != nullptr; }));
        const DockImageRef image = model->icon(*item(tool));
        ASSERT_TRUE(image && !image->pictures.empty());
        const auto& encoded = image->pictures.front().encoded;
        ASSERT_TRUE(encoded) << "a picture, not the blank document glyph";
        const QImage picture =
            QImage::fromData(reinterpret_cast<const uchar*>(encoded->bytes.data()), int(encoded->bytes.size()));
        ASSERT_FALSE(picture.isNull());
        // The width is that of the picture the window gave, so this also shows that it was not
        // scaled on the way.
        EXPECT_EQ(picture.width(), c.side);
        EXPECT_EQ(picture.pixel(c.side / 2, c.side / 2) & 0xffffff, c.colour);
        // The pixmap's colour has no alpha bits set, so an opaque corner shows that the missing
        // alpha is not read as transparency.
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 255);
    }
}

TEST_F(DesktopWorldTests, TheEntrysActionsAreTheTilesOwnCommands) {
    const std::string record = folder / "editor.txt";
    recordingProgram("mousepad", record);
    std::string text = mousepadEntry;
    // Points both Exec lines, the editor's and its action's, at the recording program. The 13
    // characters of "Exec=mousepad" are replaced and the rest of the line is kept; the search then
    // goes on past "Exec=", so it moves forward through the text.
    for (std::size_t at = 0; (at = text.find("Exec=mousepad", at)) != std::string::npos; at += 5)
        text.replace(at, 13, "Exec=" + bin + "/mousepad");
    const std::string editor = entry("org.xfce.mousepad.desktop", text);
    setEntries({editor});
    startDock();

    const DockMenu menu = menuOf(editor);
    const auto shown = titles(menu);
    // Has to stop the test when it fails, because the next line reads three elements from the
    // start of the list.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"Mousepad Preferences", "-", "Options"}))
        << "where the app's own commands go; it need not run for them";
    ASSERT_TRUE(choose(menu, "Mousepad Preferences"));
    ASSERT_TRUE(waitFor([&] { return !contents(record).empty(); }));
    EXPECT_EQ(contents(record), home + " --preferences\n");
}

TEST_F(DesktopWorldTests, AnAppThatCannotStartSaysSoAndALaunchIsAnnouncedAsItsEntryAsks) {
    const std::string broken =
        entry("broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\nExec=/nowhere/broken-program\n");
    recordingProgram("quiet", folder / "quiet.txt");
    recordingProgram("told", folder / "told.txt");
    const std::string quiet =
        entry("quiet.desktop", "[Desktop Entry]\nType=Application\nName=Quiet\nExec=" + bin + "/quiet\n");
    const std::string told = entry("told.desktop", "[Desktop Entry]\nType=Application\nName=Told Editor\nExec=" + bin +
                                                       "/told\nIcon=told\nStartupNotify=true\n");
    setEntries({broken, quiet, told});
    startDock();
    // Connected before anything is launched, so that it is already listening when the first
    // announcement goes out.
    Client client;

    {
        auto log = Log::captureForTesting();
        model->open(*item(broken));
        ASSERT_TRUE(waitFor([&] { return !notices.empty(); })) << "said, not only beeped";
        EXPECT_EQ(notices.back().text,
                  "The application “Broken” can’t be opened because its program “/nowhere/broken-program” is missing.");
        EXPECT_TRUE(log.contains("can’t be opened because its program")) << "and written to the log";
    }

    std::vector<std::string> messages;
    // Adds what has arrived since the last call to messages and then searches all of them, so
    // nothing is lost between polls and the total can be counted afterwards.
    auto heard = [&](const std::string& start) {
        auto more = client.startupMessages();
        messages.insert(messages.end(), more.begin(), more.end());
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& message) { return message.starts_with(start); });
    };
    model->open(*item(quiet));
    ASSERT_TRUE(waitFor([&] { return !contents(folder / "quiet.txt").empty(); }));
    model->open(*item(told));
    ASSERT_TRUE(waitFor([&] { return heard("new:"); })) << "the busy pointer's message";
    // The quiet program has already run by now, so an announcement of its launch would have been
    // counted here as a second message.
    ASSERT_EQ(messages.size(), 1u) << "the quiet entry asks for none";
    const std::string& announced = messages.front();
    EXPECT_NE(announced.find(" NAME=\"Told Editor\""), std::string::npos) << announced;
    EXPECT_NE(announced.find(" BIN=told"), std::string::npos) << announced;
    EXPECT_NE(announced.find(" ICON=told"), std::string::npos) << announced;
    // "new: ID=" is 8 characters long, so the id runs from there to the next space: in "new:
    // ID=abc NAME=" the space is at 11, and 11 - 8 = 3 characters give "abc". The prefix itself is
    // checked on the next line.
    const auto id = announced.substr(8, announced.find(" ", 8) - 8);
    ASSERT_TRUE(announced.starts_with("new: ID=")) << announced;

    // The program shows no window and says nothing: the launch is called over in the end.
    clock.advance(Workspace::launchFeedbackLimit + 0.1);
    ASSERT_TRUE(waitFor([&] { return heard("remove:"); }));
    // The closing message must carry the same id, since that is how a desktop knows which launch
    // to stop showing as busy.
    EXPECT_EQ(messages.back(), "remove: ID=" + id);
}

#endif

} // namespace harbex::testing
