#include "App/Dock/DemoAppsWorld.h"
#include "App/Dock/DesktopHotKeys.h"
#include "App/Dock/Support/BareDockShell.h"
#include "App/Dock/Support/PrivateXServer.h"
#include "Dock/Folders/Views/QtFolderPopupHost.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Profiles/ProfileHotKeys.h"
#include "Dock/Views/Panel/DockDesktop.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Dock/Window/AppWindowActivator.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/DockWorkArea.h"
#include "Foundation/Log.h"
#include "Foundation/Process.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppAccessibility.h"
#include "Platform/HotKeys.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/X11Desktop.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"
#include "UI/Qt/X11Presenter.h"
#include "UI/Services.h"
#include "Widgets/Framework/Views/QtWidgetPopupHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

#ifdef HARBEX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace harbex::testing {

#ifdef HARBEX_HAVE_XCB

namespace {

// The server as another program sees it: our own connection, as xprop or a window manager would read.
class Observer {
public:
    Observer() : c(xcb_connect(nullptr, nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {}
    ~Observer() { xcb_disconnect(c); }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }
    // A property's 32-bit values; none when it is missing.
    std::optional<std::vector<std::uint32_t>> values(xcb_window_t window, const char* name, xcb_atom_t type) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), type, 0, 64), nullptr);
        std::optional<std::vector<std::uint32_t>> result;
        if (reply && reply->format == 32 && reply->type == type) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            result.emplace(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return result;
    }
    void set(xcb_window_t window, const char* name, xcb_atom_t type, std::vector<std::uint32_t> data) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, uint32_t(data.size()), data.data());
        xcb_flush(c);
    }
    xcb_window_t makeWindow(int x, int y, int width, int height) {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
        return id;
    }
    // As a compositing manager announces itself: by owning the screen's selection.
    void ownCompositorSelection(xcb_window_t owner) {
        xcb_set_selection_owner(c, owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometry(xcb_window_t window) {
        Geometry g;
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        if (size && at)
            g = {at->dst_x, at->dst_y, size->width, size->height};
        free(size);
        free(at);
        return g;
    }
    // What the server sends a window when a part of it was uncovered and must be drawn again.
    void expose(xcb_window_t window, int width, int height) {
        xcb_expose_event_t event{};
        event.response_type = XCB_EXPOSE;
        event.window = window;
        event.width = uint16_t(width);
        event.height = uint16_t(height);
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }
    // A client message to the program that made `window`, meaning nothing to it.
    void message(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("HARBEX_TEST_NOTHING");
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }
    // The colour of one pixel of a window as the server holds it (0xRRGGBB); none off the window.
    std::optional<std::uint32_t> pixel(xcb_window_t window, int x, int y) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        std::optional<std::uint32_t> colour;
        if (image && xcb_get_image_data_length(image) >= 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_image_data(image), 4);
            colour = value & 0xffffff;
        }
        free(image);
        return colour;
    }
    // Whether the server cuts the window to a bounding shape (the shape extension, loaded as the app loads it).
    std::optional<bool> boundingShaped(xcb_window_t window) {
        static void* library = dlopen("libxcb-shape.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        using Query =
            xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t); // the cookie is one sequence number either way
        using Reply = uint8_t* (*)(xcb_connection_t*, xcb_void_cookie_t, xcb_generic_error_t**);
        auto query = reinterpret_cast<Query>(dlsym(library, "xcb_shape_query_extents"));
        auto reply = reinterpret_cast<Reply>(dlsym(library, "xcb_shape_query_extents_reply"));
        if (!query || !reply)
            return std::nullopt;
        uint8_t* answer = reply(c, query(c, window), nullptr);
        if (!answer)
            return std::nullopt;
        const bool shaped = answer[8] != 0; // response, pad, sequence, length, then bounding_shaped
        free(answer);
        return shaped;
    }

    xcb_connection_t* const c;
    const xcb_window_t root;
};

bool contains(const std::optional<std::vector<std::uint32_t>>& list, std::uint32_t value) {
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

} // namespace

class X11DockTests : public DemoAppsWorld {
protected:
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
    std::unique_ptr<Observer> observer;

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server (Xvfb) to run on";
        DemoAppsWorld::SetUp();
        observer = std::make_unique<Observer>();
    }
    void TearDown() override {
        if (!observer)
            return;
        host.reset();
        observer.reset();
        ui::setDesktopCompositesForTesting(std::nullopt);
        PrivateXServer::shared().stopWindowManager();
        DockModelWorld::TearDown();
    }
    void makeHost() {
        host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
        pump([&] { return host->panel().isVisible(); });
    }
    // Lets Qt and the main queue run until `done` holds (the X server answers in real time).
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return waitUntil(
            [&] {
                QCoreApplication::processEvents();
                xcb_flush(observer->c);
                settle();
                return done();
            },
            timeout);
    }
    xcb_window_t panelWindow() { return xcb_window_t(host->panel().winId()); }
    // The strip the dock keeps, in points from the screen edge.
    double stripThickness() {
        const DockMetrics& m = host->state().metrics.get();
        return m.edgeGap() + m.iconSize + 2 * m.barPadding();
    }
};

TEST_F(X11DockTests, ThePanelIsADockOnEveryWorkspaceThatKeepsItsStripOnlyWhileItShows) {
    makeHost();
    const xcb_window_t panel = panelWindow();
    const auto types = observer->values(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    ASSERT_TRUE(types && !types->empty());
    EXPECT_EQ(types->front(), observer->atom("_NET_WM_WINDOW_TYPE_DOCK"))
        << "the first type a window manager knows decides";
    EXPECT_EQ(observer->values(panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_TRUE(
        contains(observer->values(panel, "_NET_WM_STATE", XCB_ATOM_ATOM), observer->atom("_NET_WM_STATE_STICKY")));

    // A bottom dock keeps a strip as thick as the bar and its gap, along the whole screen.
    auto strut = observer->values(panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
    ASSERT_TRUE(strut);
    ASSERT_EQ(strut->size(), 12u);
    EXPECT_EQ((*strut)[3], std::uint32_t(std::ceil(stripThickness() - 1e-6)));
    EXPECT_EQ((*strut)[0] + (*strut)[1] + (*strut)[2], 0u);
    EXPECT_EQ((*strut)[10], 0u);
    EXPECT_EQ((*strut)[11], 1439u);
    EXPECT_EQ(observer->values(panel, "_NET_WM_STRUT", XCB_ATOM_CARDINAL)->at(3), (*strut)[3]);

    // Hiding by itself, it keeps nothing: windows may reach the edge.
    UserDefaults::standard()->set("autoHide", true);
    ASSERT_TRUE(pump([&] { return !observer->values(panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL); }));
    // Moved to the left edge, it keeps a strip there, below the top of the screen to its bottom.
    UserDefaults::standard()->set("autoHide", false);
    UserDefaults::standard()->set("dockPlacement", "left");
    ASSERT_TRUE(pump([&] {
        const auto left = observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
        return left && (*left)[0] > 0;
    }));
    strut = observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
    EXPECT_EQ((*strut)[0], std::uint32_t(std::ceil(stripThickness() - 1e-6)));
    EXPECT_EQ((*strut)[3], 0u);
    EXPECT_EQ((*strut)[5], 899u);
}

TEST_F(X11DockTests, TheBarStandsBesideAnotherPanelsStripOnItsEdgeAndKeepsItsOwnBeyondIt) {
    // Another program's panel down the left edge, 48 pixels wide, listed as the window manager lists clients.
    const xcb_window_t other = observer->makeWindow(0, 0, 48, 900);
    observer->set(other, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {observer->atom("_NET_WM_WINDOW_TYPE_DOCK")});
    observer->set(other, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {48, 0, 0, 0, 0, 899, 0, 0, 0, 0, 0, 0});
    xcb_map_window(observer->c, other);
    observer->set(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {other});
    UserDefaults::standard()->set("dockPlacement", "left");
    makeHost();
    const auto thickness = std::uint32_t(std::ceil(stripThickness() - 1e-6));
    ASSERT_TRUE(pump([&] {
        const auto strut = observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
        return strut && (*strut)[0] > 0;
    }));
    EXPECT_GE(observer->geometry(panelWindow()).x, 48) << "the bar starts where the other panel's strip ends";
    EXPECT_EQ(observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL)->at(0), 48 + thickness)
        << "its own strip lies beyond the other's";
    xcb_delete_property(observer->c, observer->root, observer->atom("_NET_CLIENT_LIST"));
    xcb_destroy_window(observer->c, other);
    xcb_flush(observer->c);
}

TEST_F(X11DockTests, AMaximisedWindowStopsAtTheDocksEdge) {
    if (!PrivateXServer::shared().startWindowManager())
        GTEST_SKIP() << "no window manager (openbox) to maximise a window";
    makeHost();
    ASSERT_TRUE(
        pump([&] { return observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL).has_value(); }));
    const auto workArea = [&] { return observer->values(observer->root, "_NET_WORKAREA", XCB_ATOM_CARDINAL); };
    const auto thickness = std::uint32_t(std::ceil(stripThickness() - 1e-6));
    ASSERT_TRUE(pump([&] { return workArea() && workArea()->size() >= 4 && (*workArea())[3] == 900 - thickness; },
                     std::chrono::seconds(20)))
        << "the window manager's work area ends at the dock: "
        << (workArea() && workArea()->size() >= 4 ? (*workArea())[3] : 0) << " tall, the strip " << thickness
        << "; the panel keeps "
        << (observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL)
                ? (*observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL))[3]
                : 0)
        << ", managed "
        << contains(observer->values(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW), panelWindow());

    // Another program's window, maximised by the window manager.
    const xcb_window_t window = observer->makeWindow(100, 100, 400, 300);
    observer->set(window, "_NET_WM_STATE", XCB_ATOM_ATOM,
                  {observer->atom("_NET_WM_STATE_MAXIMIZED_VERT"), observer->atom("_NET_WM_STATE_MAXIMIZED_HORZ")});
    xcb_map_window(observer->c, window);
    xcb_flush(observer->c);
    ASSERT_TRUE(pump([&] { return observer->geometry(window).height > 500; })) << "the window manager maximised it";
    const auto frame = observer->geometry(window);
    EXPECT_LE(frame.y + frame.height, int(900 - thickness)) << "it ends where the dock begins";
}

TEST_F(X11DockTests, AFullScreenActiveWindowHidesTheDockAndLeavingFullScreenBringsItBack) {
    makeHost();
    ASSERT_TRUE(host->state().isRevealed.get());
    // As a window manager reports it: the active window, full screen.
    const xcb_window_t video = observer->makeWindow(0, 0, 1440, 900);
    observer->set(video, "_NET_WM_STATE", XCB_ATOM_ATOM, {observer->atom("_NET_WM_STATE_FULLSCREEN")});
    xcb_map_window(observer->c, video);
    observer->set(observer->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {video});
    ASSERT_TRUE(pump([&] { return host->inFullScreen(); }));
    EXPECT_FALSE(host->state().isRevealed.get()) << "an edge dock tucks itself away";
    EXPECT_FALSE(observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL)) << "and keeps no strip";

    // The window leaves full screen: its own state change is followed, not only a change of window.
    observer->set(video, "_NET_WM_STATE", XCB_ATOM_ATOM, {});
    ASSERT_TRUE(pump([&] { return !host->inFullScreen(); }));
    clock.advance(0.3);
    settle();
    EXPECT_TRUE(pump([&] { return host->state().isRevealed.get(); }));
}

TEST_F(X11DockTests, WithoutACompositorThePanelIsCutToWhatItDraws) {
    const xcb_window_t manager = observer->makeWindow(-10, -10, 1, 1);
    observer->ownCompositorSelection(manager);
    makeHost();
    ASSERT_TRUE(pump([&] { return ui::desktopComposites(); })) << "a compositing manager is seen";
    EXPECT_EQ(observer->boundingShaped(panelWindow()), std::optional<bool>(false));

    // It stops: the panel draws over a backdrop and shows only the bar's part.
    xcb_destroy_window(observer->c, manager);
    xcb_flush(observer->c);
    ASSERT_TRUE(pump([&] { return !ui::desktopComposites(); })) << "followed live";
    ASSERT_TRUE(pump([&] { return observer->boundingShaped(panelWindow()) == std::optional<bool>(true); }));
    const auto shape = host->panel().shownShape();
    ASSERT_TRUE(shape);
    const QRect drawn = shape->boundingRect();
    const QRect panel = QRect(QPoint(0, 0), host->panel().size());
    EXPECT_LT(drawn.height(), panel.height()) << "the room for magnified tiles and labels above the bar is not shown";
    EXPECT_LT(drawn.width(), panel.width()) << "nor the screen's width beside the bar";
    EXPECT_FALSE(shape->contains(QPoint(2, 2)));

    // And back with a new compositing manager.
    const xcb_window_t second = observer->makeWindow(-10, -10, 1, 1);
    observer->ownCompositorSelection(second);
    ASSERT_TRUE(pump([&] { return observer->boundingShaped(panelWindow()) == std::optional<bool>(false); }));
}

TEST_F(X11DockTests, ATranslucentWindowsFramesGoStraightToTheServerAndAnExposedWindowShowsTheLatest) {
    if (!ui::x11::WindowPresenter::available())
        GTEST_SKIP() << "the X server shares no memory with us";
    const xcb_window_t manager = observer->makeWindow(-10, -10, 1, 1);
    observer->ownCompositorSelection(manager);
    ASSERT_TRUE(pump([&] { return ui::desktopComposites(); }));
    auto colour = std::make_shared<Color>(1, 0, 0);
    ui::Panel panel([colour] { return ui::Rectangle().fill(*colour); });
    panel.setFrame(Rect(200, 300, 120, 80));
    const int sentBeforeShown = ui::x11::WindowPresenter::framesPresented();
    panel.show();
    const auto shown = [&](std::uint32_t expected, int x = 60, int y = 40) {
        return observer->pixel(xcb_window_t(panel.winId()), x, y) == std::optional<std::uint32_t>(expected);
    };
    ASSERT_TRUE(pump([&] { return shown(0xff0000); })) << "the first frame";
    EXPECT_GT(ui::x11::WindowPresenter::framesPresented(), sentBeforeShown)
        << "even the paint Qt asks for goes straight: Qt keeps no backing store for the window";

    const int sentBefore = ui::x11::WindowPresenter::framesPresented();
    *colour = Color(0, 0, 1);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(0x0000ff); })) << "the next frame reaches the window";
    EXPECT_GT(ui::x11::WindowPresenter::framesPresented(), sentBefore) << "sent straight, past Qt's backing store";

    // An event from the server after a frame (the pointer moving, here a message) says that the
    // server has read that frame: the next one paints without asking it.
    observer->message(xcb_window_t(panel.winId()));
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    pump([&] { return std::chrono::steady_clock::now() >= settled; });
    const int asked = ui::x11::WindowPresenter::roundTrips();
    *colour = Color(1, 1, 0);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(0xffff00); }));
    EXPECT_EQ(ui::x11::WindowPresenter::roundTrips(), asked) << "the message came after the blue frame";
    *colour = Color(0, 0, 1);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(0x0000ff); }));

    // The server asks for the window's pixels again (a window over it went away): they
    // are sent again from the kept picture.
    const int sentBeforeExpose = ui::x11::WindowPresenter::framesPresented();
    observer->expose(xcb_window_t(panel.winId()), 120, 80);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pump([&] { return std::chrono::steady_clock::now() >= end; });
    EXPECT_TRUE(shown(0x0000ff)) << "and it stays the latest frame";
    EXPECT_GT(ui::x11::WindowPresenter::framesPresented(), sentBeforeExpose);

    // A larger window keeps its picture in larger shared memory.
    panel.setFrame(Rect(200, 300, 200, 120));
    *colour = Color(0, 1, 0);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(0x00ff00, 190, 110); })) << "resized";

    // Qt paints a window with a widget of its own in it (a text field's editor): from then
    // on the frames go through Qt's backing store, beneath the widget.
    QWidget editor(&panel);
    editor.setGeometry(0, 0, 10, 10);
    editor.show();
    const int sentWithEditor = ui::x11::WindowPresenter::framesPresented();
    *colour = Color(1, 0, 0);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(0xff0000, 190, 110); }));
    EXPECT_EQ(ui::x11::WindowPresenter::framesPresented(), sentWithEditor);
}

// Where nothing composites, a translucent window is drawn over a plain backdrop: its frames
// still go straight to the server, laid over the backdrop as Qt's own paint lays them.
TEST_F(X11DockTests, WithoutACompositorATranslucentWindowsFramesGoStraightLaidOverItsBackdrop) {
    if (!ui::x11::WindowPresenter::available())
        GTEST_SKIP() << "the X server shares no memory with us";
    ASSERT_TRUE(pump([&] { return !ui::desktopComposites(); }));
    auto colour = std::make_shared<Color>(Color(1, 0, 0).opacity(0.5));
    ui::Panel panel([colour] { return ui::Rectangle().fill(*colour); });
    const QColor backdrop(0, 0, 255);
    panel.setOpaqueBackdropColour(backdrop);
    panel.setFrame(Rect(200, 300, 120, 80));
    panel.show();
    ASSERT_TRUE(panel.opaqueBackdrop());
    // What the colour looks like drawn over the backdrop, as Qt's paint of the window lays it.
    const auto over = [&](const Color& c) {
        QImage one(4, 4, QImage::Format_ARGB32_Premultiplied);
        one.fill(backdrop);
        QPainter painter(&one);
        painter.drawImage(0, 0, ui::renderToImage(ui::Rectangle().fill(c), {4, 4}, 1));
        painter.end();
        return std::uint32_t(one.pixel(1, 1) & 0xffffff);
    };
    const auto shown = [&](std::uint32_t expected) {
        return observer->pixel(xcb_window_t(panel.winId()), 60, 40) == std::optional<std::uint32_t>(expected);
    };
    ASSERT_TRUE(pump([&] { return shown(over(*colour)); })) << "the first frame, over the backdrop";

    const int sentBefore = ui::x11::WindowPresenter::framesPresented();
    *colour = Color(0, 1, 0).opacity(0.5);
    panel.scene().invalidate();
    ASSERT_TRUE(pump([&] { return shown(over(*colour)); })) << "the next frame, over the backdrop";
    EXPECT_GT(ui::x11::WindowPresenter::framesPresented(), sentBefore) << "sent straight, past Qt's backing store";
}

TEST_F(X11DockTests, ProfileHotKeysAreTheDesktopsAndAKeyAnotherProgramHoldsIsLeftOut) {
    // Another program holds Control-Alt-2 (with and without Num Lock, as such programs do).
    const xcb_keycode_t two = [&] {
        const xcb_setup_t* setup = xcb_get_setup(observer->c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            observer->c, xcb_get_keyboard_mapping(observer->c, setup->min_keycode, uint8_t(count)), nullptr);
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t code = 0;
        for (int i = 0; i < count && !code; ++i)
            if (symbols[i * mapping->keysyms_per_keycode] == '2')
                code = xcb_keycode_t(setup->min_keycode + i);
        free(mapping);
        return code;
    }();
    ASSERT_NE(two, 0);
    xcb_grab_key(observer->c, 1, observer->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, two, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    xcb_flush(observer->c);

    HotKeys keys;
    ASSERT_TRUE(DesktopHotKeys::install(keys));
    std::vector<int> pressed;
    ProfileHotKeys profiles(keys, [&](int number) { pressed.push_back(number); });
    profiles.registerKeys();
    EXPECT_EQ(profiles.registeredCount(), 8u) << "Control-Option-2 is another program's";
    for (const auto& key : keys.registered())
        EXPECT_NE(key.id, 2u);

    // A real press of Control-Alt-1, through the X server's test extension.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtest) {
        profiles.unregister();
        GTEST_SKIP() << "no XTest library to press keys with";
    }
    using Open = void* (*)(const char*);
    using Keycode = unsigned char (*)(void*, unsigned long);
    using Fake = int (*)(void*, unsigned int, int, unsigned long);
    using Flush = int (*)(void*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto keycode = reinterpret_cast<Keycode>(dlsym(x11, "XKeysymToKeycode"));
    auto fake = reinterpret_cast<Fake>(dlsym(xtest, "XTestFakeKeyEvent"));
    auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    // The keyboard goes where a desktop sends it (an earlier window manager may have left it nowhere).
    xcb_set_input_focus(observer->c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(observer->c);
    void* display = open(nullptr);
    ASSERT_TRUE(display);
    for (const unsigned long symbol : {0xffe3ul /* Control_L */, 0xffe9ul /* Alt_L */, 0x31ul /* 1 */})
        fake(display, keycode(display, symbol), 1, 0);
    for (const unsigned long symbol : {0x31ul, 0xffe9ul, 0xffe3ul})
        fake(display, keycode(display, symbol), 0, 0);
    flush(display);
    EXPECT_TRUE(pump([&] { return !pressed.empty(); }))
        << "the press reached us, though no window of ours had the keyboard";
    EXPECT_EQ(pressed, std::vector<int>{1});
    close(display);
    profiles.unregister();
}

// Without a window manager a click on the bare desktop moves the focus from no one:
// the open widget popup hears of it from the desktop's presses and closes; a press
// in the popup itself is not one of them, and once the popup closed, no more are heard.
TEST_F(X11DockTests, WithoutAWindowManagerAClickOnTheDesktopClosesTheWidgetPopup) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtest)
        GTEST_SKIP() << "no XTest library to click with";
    using Open = void* (*)(const char*);
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using Button = int (*)(void*, unsigned int, int, unsigned long);
    using Flush = int (*)(void*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto move = reinterpret_cast<Motion>(dlsym(xtest, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<Button>(dlsym(xtest, "XTestFakeButtonEvent"));
    auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    void* display = open(nullptr);
    ASSERT_TRUE(display);
    const auto click = [&](int x, int y) {
        move(display, -1, x, y, 0);
        button(display, 1, 1, 0);
        button(display, 1, 0, 0);
        flush(display);
    };

    // As over a compositor: the empty panel is not cut to the nothing it draws.
    ui::setDesktopCompositesForTesting(true);
    QtWidgetPopupHost popup(QtWidgetPopupHost::Options{});
    const Rect screen = QtWidgetPopupHost::primaryVisibleFrame();
    popup.setFrame({screen.midX() - 150, screen.midY() - 100, 300, 200});
    popup.showAndMakeKey();
    auto* panel = static_cast<ui::Panel*>(popup.panelForTesting());
    ASSERT_TRUE(pump([&] { return panel->isVisible(); }));
    std::vector<bool> heard; // whether each press was outside the application
    popup.installMouseDownMonitors([&](bool other, const std::optional<PopupWindowFacts>&) { heard.push_back(other); });

    const QRect shown = panel->geometry();
    click(shown.center().x(), shown.center().y());
    pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), true) == heard.end()) << "a press in the popup closed it";

    heard.clear();
    click(4, 4); // the bare desktop
    EXPECT_TRUE(pump([&] { return !heard.empty(); })) << "the click on the desktop went unheard";
    EXPECT_EQ(heard, std::vector<bool>{true});

    popup.removeMouseDownMonitors();
    heard.clear();
    click(6, 6);
    pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(heard.empty()) << "the desktop's presses are still watched with no popup open";
    popup.orderOut();
    close(display);
}

// Real clicks, as the user's pointer makes them (XTest); none without the library.
class Clicks {
public:
    Clicks() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtest)
            return;
        open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        move = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtest, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtest, "XTestFakeButtonEvent"));
        flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
        close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        display = open ? open(nullptr) : nullptr;
    }
    ~Clicks() {
        if (display)
            close(display);
    }
    explicit operator bool() const { return display != nullptr; }
    void click(int x, int y) {
        move(display, -1, x, y, 0);
        button(display, 1, 1, 0);
        button(display, 1, 0, 0);
        flush(display);
    }

private:
    void* (*open)(const char*) = nullptr;
    int (*move)(void*, int, int, int, unsigned long) = nullptr;
    int (*button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*close)(void*) = nullptr;
    void* display = nullptr;
};

// Another program's window that hears the presses in it, shown; under a window
// manager once the manager shows it.
class ForeignWindow {
public:
    ForeignWindow(Observer& observer, int x, int y, int width, int height)
        : observer(observer), id(observer.makeWindow(x, y, width, height)) {
        const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_change_window_attributes(observer.c, id, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(observer.c, id);
        xcb_flush(observer.c);
    }
    ~ForeignWindow() {
        xcb_destroy_window(observer.c, id);
        xcb_flush(observer.c);
    }
    bool viewable() {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(observer.c, xcb_get_window_attributes(observer.c, id), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    }
    // The presses it heard since the last call.
    int presses() {
        int heard = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(observer.c)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == id)
                ++heard;
            free(event);
        }
        return heard;
    }
    QPoint centre() {
        const auto g = observer.geometry(id);
        return {g.x + g.width / 2, g.y + g.height / 2};
    }

private:
    Observer& observer;

public:
    const xcb_window_t id;
};

// Where a click outside the application falls: the bare desktop, or the window
// of another program (which takes no focus from us without a window manager),
// each without and with a window manager (openbox).
struct OutsideClick {
    bool windowManager;
    bool inAnotherProgram;
};
const OutsideClick outsideClicks[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string describe(const OutsideClick& click) {
    return std::string(click.inAnotherProgram ? "a click in another program" : "a click on the bare desktop") +
           (click.windowManager ? " with a window manager" : " without a window manager");
}

// The dock's own menu closes on a press anywhere outside the application, and
// that press does not reach what is under it; a press in the menu leaves it open.
TEST_F(X11DockTests, ADockMenuClosesOnAPressOutsideTheApplicationThatGoesNoFurther) {
    Clicks clicks;
    if (!clicks)
        GTEST_SKIP() << "no XTest library to click with";
    for (const OutsideClick& outside : outsideClicks) {
        SCOPED_TRACE(describe(outside));
        if (outside.windowManager && !PrivateXServer::shared().startWindowManager())
            GTEST_SKIP() << "no window manager (openbox)";
        ForeignWindow other(*observer, 600, 120, 240, 160);
        // A window manager takes windows once its start is over: a map asked for before that goes unanswered.
        ASSERT_TRUE(pump(
            [&] {
                xcb_map_window(observer->c, other.id);
                return pump([&] { return other.viewable(); }, std::chrono::milliseconds(250));
            },
            std::chrono::seconds(20)));
        other.presses();

        DockMenuPresenter presenter;
        presenter.scheme = ui::ColorScheme::light;
        int chosen = 0;
        DockMenu menu;
        for (const char* title : {"Open", "Show in Files", "Quit"}) {
            DockMenuItem item;
            item.title = title;
            item.action = [&] { ++chosen; };
            menu.push_back(item);
        }
        presenter.show(menu, Rect{100, 500, 48, 48}, DockPlacement::bottom);
        ASSERT_TRUE(pump([&] { return presenter.window(0) && presenter.window(0)->isVisible(); }));
        // Under a window manager the menu shows on the screen a little after it is asked to.
        pump([] { return false; }, std::chrono::milliseconds(400));

        // The menu's frame edge, clear of its rows: a press there keeps it open.
        const QRect shown = presenter.window(0)->geometry();
        clicks.click(shown.left() + 3, shown.top() + 3);
        pump([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_TRUE(presenter.state().isOpen()) << "a press in the menu closed it";

        const QPoint target = outside.inAnotherProgram ? other.centre() : QPoint(40, 40);
        clicks.click(target.x(), target.y());
        EXPECT_TRUE(pump([&] { return !presenter.state().isOpen(); })) << "the menu stayed open";
        pump([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(other.presses(), 0) << "the press that closed the menu reached the window under it";
        EXPECT_EQ(chosen, 0);

        // Closed, the menu holds nothing: the next press reaches its window.
        if (outside.inAnotherProgram) {
            clicks.click(target.x(), target.y());
            EXPECT_TRUE(pump([&] { return other.presses() == 1; }));
        }
    }
}

// The folder popup and the widget popup close on a click anywhere outside the
// application, with or without a window manager, as no focus change may tell
// of it; the click still reaches what it hit. Both may be open at once, and a
// press in a popup is not outside it.
TEST_F(X11DockTests, APopupHearsAClickOutsideTheApplicationThatNoFocusChangeTellsOf) {
    Clicks clicks;
    if (!clicks)
        GTEST_SKIP() << "no XTest library to click with";
    ui::setDesktopCompositesForTesting(true);
    for (const OutsideClick& outside : outsideClicks) {
        SCOPED_TRACE(describe(outside));
        if (outside.windowManager && !PrivateXServer::shared().startWindowManager())
            GTEST_SKIP() << "no window manager (openbox)";
        ForeignWindow other(*observer, 600, 120, 240, 160);
        // A window manager takes windows once its start is over: a map asked for before that goes unanswered.
        ASSERT_TRUE(pump(
            [&] {
                xcb_map_window(observer->c, other.id);
                return pump([&] { return other.viewable(); }, std::chrono::milliseconds(250));
            },
            std::chrono::seconds(20)));
        other.presses();

        QtFolderPopupHost folder;
        folder.setContent([] { return ui::Rectangle().fill(ui::Paint(ui::Style::primary)).frame(200, 150); });
        folder.setFrame({100, 300, 200, 150});
        std::vector<FolderPopupMouseDown::Where> folderHeard;
        folder.onMouseDown = [&](const FolderPopupMouseDown& down) { folderHeard.push_back(down.where); };
        folder.orderFront();

        QtWidgetPopupHost widget(QtWidgetPopupHost::Options{});
        widget.setFrame({350, 100, 200, 150});
        widget.showAndMakeKey();
        std::vector<bool> widgetHeard; // whether each press was outside the application
        widget.installMouseDownMonitors(
            [&](bool otherApp, const std::optional<PopupWindowFacts>&) { widgetHeard.push_back(otherApp); });
        auto* widgetPanel = static_cast<ui::Panel*>(widget.panelForTesting());
        ASSERT_TRUE(pump([&] { return folder.isVisible() && widgetPanel->isVisible(); }));
        pump([] { return false; }, std::chrono::milliseconds(400));

        const QRect folderShown = folder.panel().geometry();
        clicks.click(folderShown.center().x(), folderShown.center().y());
        pump([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(std::count(folderHeard.begin(), folderHeard.end(), FolderPopupMouseDown::Where::otherApplication), 0)
            << "a press in the folder popup was heard as outside";
        folderHeard.clear();
        widgetHeard.clear();

        const QPoint target = outside.inAnotherProgram ? other.centre() : QPoint(40, 40);
        clicks.click(target.x(), target.y());
        EXPECT_TRUE(pump([&] {
            return !folderHeard.empty() && std::find(widgetHeard.begin(), widgetHeard.end(), true) != widgetHeard.end();
        })) << "the click outside went unheard";
        EXPECT_TRUE(std::all_of(folderHeard.begin(), folderHeard.end(), [](FolderPopupMouseDown::Where where) {
            return where == FolderPopupMouseDown::Where::otherApplication;
        }));
        if (outside.inAnotherProgram) {
            EXPECT_TRUE(pump([&] { return other.presses() == 1; })) << "the click did not reach its window";
        }

        // Closed, the popups hear no more.
        folder.orderOut();
        widget.removeMouseDownMonitors();
        widget.orderOut();
        folderHeard.clear();
        widgetHeard.clear();
        clicks.click(44, 44);
        pump([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_TRUE(folderHeard.empty() && widgetHeard.empty()) << "presses are still watched with no popup open";
    }
}

// The desktop's windows followed as the application follows them: the shared
// workspace and window server over a real window manager (openbox), with
// windows of other processes.
class X11DesktopWindowsTests : public X11DockTests {
protected:
    std::shared_ptr<X11Desktop> desktop;
    std::vector<RunningProcess> owners;
    // Hears the requests other clients send the window manager, as a pager would.
    xcb_connection_t* listener = nullptr;

    void SetUp() override {
        X11DockTests::SetUp();
        if (IsSkipped())
            return;
        if (!PrivateXServer::shared().startWindowManager())
            GTEST_SKIP() << "no window manager (openbox)";
        // The manager takes windows once its start is over, and a map asked
        // for before that goes unanswered: a first window, shown until it is taken, tells when.
        const xcb_window_t probe = observer->makeWindow(0, 0, 10, 10);
        const bool managed = pump(
            [&] {
                xcb_map_window(observer->c, probe);
                return pump(
                    [&] {
                        return contains(observer->values(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW), probe);
                    },
                    std::chrono::milliseconds(250));
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(managed) << "the window manager takes no window";
        xcb_destroy_window(observer->c, probe);
        xcb_flush(observer->c);
        SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed);
        listener = xcb_connect(nullptr, nullptr);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(listener, observer->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(listener);
        desktop = X11Desktop::connect();
        ASSERT_TRUE(desktop);
        desktop->setUserTime([] { return std::uint32_t(4242); });
        Workspace::shared().followDesktop(desktop, WindowServer::shared());
    }
    void TearDown() override {
        AppWindowActivator::setWaitForTesting({});
        for (auto& process : owners)
            process.kill();
        for (auto& process : owners)
            process.wait();
        if (desktop) {
            // The apps of the ended processes leave the shared workspace before it stops following.
            pump([&] {
                settle(2.1);
                for (const auto& process : owners)
                    if (Workspace::shared().runningApplication(process.pid()))
                        return false;
                return true;
            });
            Workspace::shared().terminateAllStartedApplications();
            WindowServer::shared().reset();
        }
        if (listener)
            xcb_disconnect(listener);
        X11DockTests::TearDown();
    }

    // A process of another program, for windows to belong to.
    pid_t owner() {
        auto process = Process::spawnDetached("/bin/sleep", {"1000"});
        EXPECT_TRUE(process);
        owners.push_back(std::move(*process));
        return owners.back().pid();
    }
    // A window of that process as its toolkit would make it, shown.
    xcb_window_t appWindow(const std::string& title, pid_t pid, const std::string& instance = "xterm",
                           const std::string& cls = "XTerm") {
        const xcb_window_t id = observer->makeWindow(50, 50, 300, 200);
        xcb_change_property(observer->c, XCB_PROP_MODE_REPLACE, id, observer->atom("_NET_WM_NAME"),
                            observer->atom("UTF8_STRING"), 8, std::uint32_t(title.size()), title.data());
        observer->set(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, {std::uint32_t(pid)});
        const std::string classes = instance + '\0' + cls + '\0';
        xcb_change_property(observer->c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(classes.size()), classes.data());
        xcb_map_window(observer->c, id);
        xcb_flush(observer->c);
        return id;
    }
    std::optional<std::uint32_t> activeWindow() {
        const auto active = observer->values(observer->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return active && !active->empty() ? std::optional(active->front()) : std::nullopt;
    }
    // As wmctrl -i -a asks: a pager's request to activate a window.
    void askToActivate(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = observer->atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;
        xcb_send_event(observer->c, 0, observer->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(observer->c);
    }
    struct Request {
        std::string type;
        xcb_window_t window = 0;
        std::uint32_t data[5] = {};
    };
    // The requests heard since the last call.
    std::vector<Request> requests() {
        std::vector<Request> heard;
        while (xcb_generic_event_t* event = xcb_poll_for_event(listener)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                xcb_get_atom_name_reply_t* name =
                    xcb_get_atom_name_reply(listener, xcb_get_atom_name(listener, message->type), nullptr);
                Request request;
                request.type =
                    std::string(xcb_get_atom_name_name(name), std::size_t(xcb_get_atom_name_name_length(name)));
                request.window = message->window;
                std::memcpy(request.data, message->data.data32, sizeof request.data);
                heard.push_back(std::move(request));
                free(name);
            }
            free(event);
        }
        return heard;
    }
    std::vector<Request> activations(std::vector<Request> heard) {
        std::erase_if(heard, [](const Request& r) { return r.type != "_NET_ACTIVE_WINDOW"; });
        return heard;
    }
};

TEST_F(X11DesktopWindowsTests, PickingTheFourthOfFiveWindowsActivatesItAloneAndFocusIsReadBack) {
    const pid_t pid = owner();
    std::vector<xcb_window_t> windows;
    for (const char* title : {"One", "Two", "Three", "Four", "Five"})
        windows.push_back(appWindow(title, pid));
    ASSERT_TRUE(pump([&] { return WindowServer::shared().windows(pid).size() == 5; }, std::chrono::seconds(20)))
        << "the window manager shows the five";
    const auto targets = AppWindowStore::shared().targets(pid);
    const auto four = std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.title == "Four"; });
    ASSERT_NE(four, targets.end());
    requests();

    // The focus checks wait for the window manager rather than for a time.
    std::atomic<int> checks{0};
    AppWindowActivator::setWaitForTesting([&](double) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* name =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
        waitUntil([&] {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, name->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool now = reply && xcb_get_property_value_length(reply) == 4 &&
                             *static_cast<xcb_window_t*>(xcb_get_property_value(reply)) == windows[3];
            free(reply);
            return now;
        });
        free(name);
        xcb_disconnect(c);
        ++checks;
    });
    AppWindowActivator::activate(*four);
    ASSERT_TRUE(pump([&] { return checks > 0 && activeWindow() == windows[3]; }));
    // Whatever follows the pick would come now: nothing may ask for another window.
    std::vector<Request> heard;
    pump(
        [&] {
            auto more = requests();
            heard.insert(heard.end(), more.begin(), more.end());
            return activations(heard).size() > 1;
        },
        std::chrono::seconds(1));
    const auto asked = activations(heard);
    ASSERT_EQ(asked.size(), 1u) << "one request, for the picked window; the second was for "
                                << (asked.size() > 1 ? asked[1].window : 0);
    EXPECT_EQ(asked[0].window, windows[3]);
    EXPECT_EQ(asked[0].data[0], 2u) << "as a pager asks, for the user";
    EXPECT_EQ(asked[0].data[1], 4242u) << "at the time of the user's click";
    EXPECT_EQ(activeWindow(), windows[3]);

    // The focus is the window manager's: another window made active is the app's focused one at once.
    askToActivate(windows[1]);
    ASSERT_TRUE(pump([&] { return activeWindow() == windows[1]; }));
    const auto focused = AppAccessibility::shared().focusedWindow(pid);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->window, windows[1]);
}

TEST_F(X11DesktopWindowsTests, ThreeXtermProcessesAreOneAppListingThreeWindows) {
    if (::access("/usr/bin/xterm", X_OK) != 0)
        GTEST_SKIP() << "xterm is not installed";
    std::vector<pid_t> shells;
    for (const char* title : {"First", "Second", "Third"}) {
        auto process = Process::spawnDetached("/usr/bin/xterm", {"-T", title, "-e", "sleep", "1000"});
        ASSERT_TRUE(process);
        shells.push_back(process->pid());
        owners.push_back(std::move(*process));
    }
    auto xterms = [&] {
        std::vector<RunningApplicationRef> found;
        for (const auto& app : Workspace::shared().runningApplications.get())
            if (!app->isTerminated() &&
                std::find(shells.begin(), shells.end(), app->processIdentifier()) != shells.end())
                found.push_back(app);
        return found;
    };
    ASSERT_TRUE(pump(
        [&] {
            return !xterms().empty() &&
                   WindowServer::shared().windows(xterms().front()->processIdentifier()).size() == 3;
        },
        std::chrono::seconds(20)))
        << "the three windows show";
    EXPECT_EQ(xterms().size(), 1u) << "one app for the three processes";
    const auto targets = AppWindowStore::shared().targets(xterms().front()->processIdentifier());
    std::vector<std::string> titles;
    for (const auto& target : targets)
        titles.push_back(target.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Third"}))
        << "the card, the overview and the menu list every window";
}

TEST_F(X11DesktopWindowsTests, AnAppWhoseWindowIsOnAnotherWorkspaceIsShownThere) {
    const pid_t pid = owner();
    const xcb_window_t here = appWindow("Here", pid, "editor", "Editor");
    ASSERT_TRUE(pump([&] { return activeWindow() == here; }, std::chrono::seconds(20)));
    // A second app with its one window moved to the third workspace, as a pager moves it.
    auto ask = [&](xcb_window_t window, const char* type, std::uint32_t value) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = observer->atom(type);
        event.data.data32[0] = value;
        event.data.data32[1] = 2;
        xcb_send_event(observer->c, 0, observer->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(observer->c);
    };
    ask(observer->root, "_NET_NUMBER_OF_DESKTOPS", 4);
    const pid_t other = owner();
    const xcb_window_t id = appWindow("Elsewhere", other, "viewer", "Viewer");
    ASSERT_TRUE(pump([&] { return activeWindow() == id; }, std::chrono::seconds(20)));
    ask(id, "_NET_WM_DESKTOP", 2);
    RunningApplicationRef app;
    ASSERT_TRUE(pump(
        [&] {
            app = Workspace::shared().runningApplication(other);
            auto window = WindowServer::shared().window(id);
            return app && window && !window->isOnScreen;
        },
        std::chrono::seconds(20)))
        << "it is elsewhere";
    const auto current = [&] {
        const auto values = observer->values(observer->root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
        return values && !values->empty() ? values->front() : 0xFFFFFFFFu;
    };
    ASSERT_EQ(current(), 0u);
    ASSERT_TRUE(app->activate());
    EXPECT_TRUE(pump([&] { return current() == 2u && activeWindow() == id; })) << "on " << current();
}

TEST_F(X11DesktopWindowsTests, AWindowReachingUnderTheDockIsShortenedByTheWindowManagerAndThatIsWhatIsLogged) {
    UserDefaults::standard()->set(DockSettings::keepWindowsClear.name, true);
    auto log = Log::captureForTesting();
    // The dock keeps the bottom 90 pixels of the 1440 × 900 screen (y up, as the keeper reads it).
    DockWorkArea keeper(
        {&AppAccessibility::shared(), &Workspace::shared(), [] { return false; }, [] { return 900.0; }});
    keeper.setArea(DockWorkArea::Area{Rect(0, 0, 1440, 900), Rect(0, 90, 1440, 810)});

    // A window the program placed itself, reaching 50 pixels into the strip.
    const pid_t pid = owner();
    const xcb_window_t id = observer->makeWindow(100, 300, 600, 560);
    std::vector<std::uint32_t> hints(18, 0);
    hints[0] = 1 | 2; // the user's position and size
    hints[1] = 100, hints[2] = 300, hints[3] = 600, hints[4] = 560;
    observer->set(id, "WM_NORMAL_HINTS", observer->atom("WM_SIZE_HINTS"), hints);
    observer->set(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, {std::uint32_t(pid)});
    xcb_map_window(observer->c, id);
    xcb_flush(observer->c);
    ASSERT_TRUE(pump([&] { return Workspace::shared().runningApplication(pid) != nullptr; }, std::chrono::seconds(20)));

    // The keeper looks at the app's windows as it arrives and again as they settle.
    ASSERT_TRUE(pump(
        [&] {
            settle(0.02);
            return observer->geometry(id).y + observer->geometry(id).height <= 810;
        },
        std::chrono::seconds(10)))
        << "the window ends at " << observer->geometry(id).y + observer->geometry(id).height;
    EXPECT_EQ(observer->geometry(id).y + observer->geometry(id).height, 810);
    EXPECT_EQ(observer->geometry(id).height, 490) << "only its bottom moved";
    pump(
        [&] {
            settle(0.5);
            return false;
        },
        std::chrono::seconds(1));
    std::size_t trims = 0;
    for (const auto& line : log.lines())
        trims += line.find("trimmed a window from") != std::string::npos;
    EXPECT_EQ(trims, 1u) << "once, when the window took its new frame";
}

// What a window manager's frame looks like from outside: the client's place and the extents it was given.
TEST_F(X11DesktopWindowsTests, AWindowPlacedAtTheTopOfTheScreenKeepsItsTitleBarOnIt) {
    ui::Window window("Placed", [] { return ui::Text("Placed").frame(400, 300); });
    const QRect screen(0, 0, 1440, 900);
    window.placeInside(QRect(200, 0, 400, 300), screen);
    window.show();
    const auto id = xcb_window_t(window.winId());
    const auto extents = [&] { return observer->values(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL); };
    // left, right, top, bottom
    ASSERT_TRUE(pump([&] {
        const auto e = extents();
        return e && e->size() == 4 && (*e)[2] > 0 && observer->geometry(id).y >= int((*e)[2]);
    })) << "the title bar lies above the screen";
    const int top = int((*extents())[2]);
    EXPECT_EQ(observer->geometry(id).y, top) << "just below the screen's top edge, no lower";
    EXPECT_EQ(observer->geometry(id).x, 200);
    EXPECT_EQ(window.placedFrame(), QRect(200, top, 400, 300));

    // Framed now: a window too tall for the area is made shorter, its whole frame inside it.
    const QRect area(0, 0, 1440, 700);
    window.placeInside(QRect(100, 0, 400, 800), area);
    const int bottom = int((*extents())[3]);
    ASSERT_TRUE(pump([&] { return observer->geometry(id).height == 700 - top - bottom; }));
    EXPECT_EQ(observer->geometry(id).y, top);
}

// A window that offers only moving and closing says so in the Motif hints the window
// managers read (xfwm4, KWin and Mutter take minimising away for it; openbox keeps
// its buttons whatever the hints say), before it is first shown and after.
TEST_F(X11DesktopWindowsTests, AWindowThatOffersOnlyMoveAndCloseSaysSoToTheWindowManager) {
    ui::Window window("Fixed", [] { return ui::Text("Fixed").frame(400, 300); });
    window.setFixedSize(400, 300);
    window.setLevel(ui::WindowLevel::dock + 2);
    window.winId(); // its native window, before the window manager first sees it
    ASSERT_TRUE(ui::x11::offerOnlyMoveAndClose(*window.windowHandle()));
    window.show();
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t motif = observer->atom("_MOTIF_WM_HINTS");
    ASSERT_TRUE(pump([&] { return observer->geometry(id).width == 400; }));
    // flags (functions and decorations), functions: move and close, decorations: border, title, menu
    EXPECT_EQ(observer->values(id, "_MOTIF_WM_HINTS", motif),
              (std::vector<std::uint32_t>{3, 4 | 32, 2 | 8 | 16, 0, 0}));
    const auto actions =
        observer->values(id, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    EXPECT_NE(std::find(actions.begin(), actions.end(), observer->atom("_NET_WM_ACTION_CLOSE")), actions.end());
}

TEST_F(X11DesktopWindowsTests, APopoverIsTransientForItsWindowAndStaysAboveItWhenTheWindowIsRaised) {
    // A settings window risen above the dock's popups, and a sheet and its popover over it.
    ui::Window settings("Settings", [] { return ui::Text("Settings").frame(500, 400); });
    settings.setLevel(ui::WindowLevel::dock + 3);
    settings.setGeometry(100, 100, 500, 400);
    settings.show();
    ui::Panel sheet([] { return ui::Text("Editor").frame(300, 200); });
    sheet.setOwner(&settings);
    sheet.setFrame(Rect(200, 200, 300, 200));
    sheet.show();
    ui::Popover popover([] { return ui::Text("Apps").frame(200, 150); });
    popover.setOwner(&sheet);
    popover.show(Rect(250, 260, 40, 20), ui::Edge::bottom);
    const auto settingsID = std::uint32_t(settings.winId());
    const auto sheetID = std::uint32_t(sheet.winId());
    const auto popoverID = std::uint32_t(popover.winId());
    const auto order = [&] {
        const auto stacking = observer->values(observer->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        std::vector<std::uint32_t> ours;
        for (const std::uint32_t w : stacking.value_or(std::vector<std::uint32_t>{}))
            if (w == settingsID || w == sheetID || w == popoverID)
                ours.push_back(w);
        return ours;
    };
    const std::vector<std::uint32_t> bottomToTop{settingsID, sheetID, popoverID};
    EXPECT_TRUE(pump([&] { return order() == bottomToTop; })) << "the popover or the sheet is below its window";
    EXPECT_EQ(observer->values(popoverID, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), std::vector<std::uint32_t>{sheetID});
    EXPECT_EQ(observer->values(sheetID, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), std::vector<std::uint32_t>{settingsID});

    // The user clicks the settings window, and it is raised: what belongs to it stays above it.
    settings.orderFront();
    settings.activateWindow();
    askToActivate(xcb_window_t(settingsID));
    pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(order(), bottomToTop);
}

// A window manager keeps a focused full-screen window above every dock it
// stacks. The screen is read as the server shows it, in one piece from the root.
TEST_F(X11DesktopWindowsTests, OverAFullScreenWindowTheDockComesOutAboveItAtTheEdgeAndGoesBackWhenThePointerLeaves) {
    if (::access("/usr/bin/xterm", X_OK) != 0)
        GTEST_SKIP() << "xterm is not installed";
    // The pointer the X server moves, and the dock reads it from there.
    struct RealPointer {
        RealPointer() { ui::Services::shared().useQt(); }
        ~RealPointer() { ui::Services::shared().useTestDoubles(); }
    } realPointer;
    const auto movePointer = [&](int x, int y) {
        xcb_warp_pointer(observer->c, XCB_WINDOW_NONE, observer->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
        xcb_flush(observer->c);
    };
    movePointer(720, 300);
    makeHost();
    const auto managed = [&](xcb_window_t window) {
        return contains(observer->values(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW), window);
    };
    ASSERT_TRUE(pump([&] { return managed(panelWindow()); }, std::chrono::seconds(20)));
    auto process = Process::spawnDetached("/usr/bin/xterm", {"-T", "Film", "-bg", "red", "-e", "sleep", "1000"});
    ASSERT_TRUE(process);
    const auto pid = std::uint32_t(process->pid());
    owners.push_back(std::move(*process));
    xcb_window_t film = 0;
    ASSERT_TRUE(pump(
        [&] {
            for (const std::uint32_t w : observer->values(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)
                                             .value_or(std::vector<std::uint32_t>{}))
                if (observer->values(w, "_NET_WM_PID", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{pid})
                    film = w;
            return film && activeWindow() == film;
        },
        std::chrono::seconds(20)))
        << "the terminal shows and is active";
    // As a pager or the program itself asks for it.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = film;
    event.type = observer->atom("_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = observer->atom("_NET_WM_STATE_FULLSCREEN");
    event.data.data32[3] = 1;
    xcb_send_event(observer->c, 0, observer->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(observer->c);
    ASSERT_TRUE(
        pump([&] { return host->inFullScreen() && observer->geometry(film).height == 900; }, std::chrono::seconds(20)));
    ASSERT_FALSE(host->state().isRevealed.get());

    // The server's stacking: the root's children, bottom to top, each window counted as its frame.
    const auto place = [&](xcb_window_t window) {
        for (;;) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(observer->c, xcb_query_tree(observer->c, window), nullptr);
            if (!tree)
                return -1;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == observer->root)
                break;
            window = parent;
        }
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(observer->c, xcb_query_tree(observer->c, observer->root), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        int at = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (children[i] == window)
                at = i;
        free(tree);
        return at;
    };
    const int x = 720, y = 900 - int(stripThickness() / 2);
    // Tucked away, the dock leaves the screen to the window (its background red).
    const std::optional<std::uint32_t> beneath = 0xff0000;
    ASSERT_TRUE(pump([&] {
        settle(0.05);
        return observer->pixel(observer->root, x, y) == beneath;
    }));
    const auto showsDock = [&] {
        const auto g = observer->geometry(panelWindow());
        const auto own = observer->pixel(panelWindow(), x - g.x, y - g.y);
        return own && observer->pixel(observer->root, x, y) == own && own != beneath;
    };

    // The pointer at the bottom edge brings the dock out, over the full-screen window.
    movePointer(720, 899);
    ASSERT_TRUE(pump([&] {
        settle(0.05);
        return host->state().isRevealed.get();
    })) << "the pointer at the edge brings nothing out";
    EXPECT_TRUE(pump([&] {
        settle(0.05);
        return place(panelWindow()) > place(film);
    })) << "the dock is stacked at "
        << place(panelWindow()) << ", beneath the full-screen window at " << place(film);
    EXPECT_TRUE(pump([&] {
        settle(0.05);
        return showsDock();
    })) << "the screen shows the full-screen window where the bar is";

    // The pointer leaves: the dock goes back, and the window shows again.
    movePointer(720, 300);
    EXPECT_TRUE(pump([&] {
        settle(0.05);
        return !host->state().isRevealed.get();
    }));
    EXPECT_TRUE(pump([&] {
        settle(0.05);
        return observer->pixel(observer->root, x, y) == beneath;
    }));

    // Out of full screen the dock is the window manager's dock again, with its strip.
    event.data.data32[0] = 0; // remove
    xcb_send_event(observer->c, 0, observer->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(observer->c);
    ASSERT_TRUE(pump([&] { return !host->inFullScreen(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(pump(
        [&] {
            settle(0.05);
            return host->state().isRevealed.get() && managed(panelWindow()) &&
                   observer->values(panelWindow(), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL).has_value();
        },
        std::chrono::seconds(20)));
}

// A screenshot made by reading each window of the screen by its visual and colormap (xwd -root
// with windows of 32-bit visuals about) reads a menu lying inside a window of the same visual
// from that window, where the menu covers it: black, or the window beneath it. The screen the
// server shows is read here in one piece.
TEST_F(X11DesktopWindowsTests, APopUpMenuOverATitledWindowIsOnTheScreenWhereItOpens) {
    ui::Window settings("Settings",
                        [] { return ui::Text("Settings").frame(500, 400).background(Color(0.2, 0.4, 0.6)); });
    settings.setGeometry(100, 100, 500, 400);
    settings.show();
    const auto settingsID = xcb_window_t(settings.winId());
    ASSERT_TRUE(pump([&] {
        return contains(observer->values(observer->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW), settingsID) &&
               observer->pixel(observer->root, 350, 300) == observer->pixel(settingsID, 250, 200);
    }));
    ui::Services::shared().useQt();
    struct Reading {
        QRect menu;
        int points = 0, shown = 0, changed = 0;
    } reading;
    const std::uint32_t beneath = observer->pixel(observer->root, 350, 300).value_or(0);
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu)
            return;
        // Drawn once the server has shown it and Qt has painted it.
        pump([&] { return observer->pixel(xcb_window_t(menu->winId()), 4, 4) != beneath; });
        pump([] { return false; }, std::chrono::milliseconds(200));
        reading.menu = menu->geometry();
        const auto menuID = xcb_window_t(menu->winId());
        for (int x = 2; x < reading.menu.width() - 2; x += 7)
            for (int y = 2; y < reading.menu.height() - 2; y += 5) {
                const auto own = observer->pixel(menuID, x, y);
                const auto onScreen = observer->pixel(observer->root, reading.menu.x() + x, reading.menu.y() + y);
                ++reading.points;
                reading.shown += own && own == onScreen ? 1 : 0;
                reading.changed += onScreen != beneath ? 1 : 0;
            }
        menu->close();
    });
    ui::MenuItem first;
    first.title = "Widgets Only";
    ui::MenuItem second;
    second.title = "Full Dock";
    ui::Services::shared().menus().popUp({first, second}, {300, 250});
    ui::Services::shared().useTestDoubles();
    ASSERT_GT(reading.points, 10) << "no menu opened";
    EXPECT_TRUE(QRect(100, 100, 500, 400).contains(reading.menu)) << "the menu lies inside the window";
    EXPECT_EQ(reading.shown, reading.points) << "the screen shows something else than the menu where it is";
    EXPECT_EQ(reading.changed, reading.points) << "the window beneath shows through the menu";
}

#endif

} // namespace harbex::testing
