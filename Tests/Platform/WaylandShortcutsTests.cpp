// Hot keys through the desktop portal's global shortcuts, against a portal of
// the test's own on a private bus: the keys go over as one set in a session,
// a key the portal reports pressed comes back, a new set goes to a new
// session, and without the portal the keys stay inside Harbex.
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"
#include "Platform/HotKeys.h"
#include "Platform/WaylandShortcuts.h"
#include "PlatformTestSupport.h"
#include "Support/PrivateBus.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

// The four bytes are the ASCII letters H, X, P and R, highest byte first. The shortcut ids
// expected below start with them, as in "HXPR-1".
constexpr std::uint32_t signature = 0x48585052; // "HXPR"
constexpr std::uint32_t controlOption = HotKeys::controlKey | HotKeys::optionKey;

// The id is also the number in the description, so key(18, 1) is described as "Switch to profile
// 1", the text the binding test expects to find at the portal.
HotKeys::HotKey key(std::uint32_t keyCode, std::uint32_t id) {
    return {keyCode, controlOption, signature, id, "Switch to profile " + std::to_string(id)};
}

// The portal: each request answers with its object and a Response on it,
// sent before the reply, as a fast portal may.
class FakePortal {
public:
    // The handlers for CreateSession and BindShortcuts capture this, so the portal has to stay
    // where it was constructed for as long as its service can receive calls.
    explicit FakePortal(const std::string& address) : service(address, {WaylandShortcuts::portalName}) {
        service.addObject(WaylandShortcuts::portalPath,
                          {{WaylandShortcuts::interfaceName, {{"version", BusValue::uint32(1)}}}});
        service.onMethod(
            WaylandShortcuts::interfaceName, "CreateSession",
            [this](const std::string&, const std::vector<BusValue>& args) {
                // The session's path ends in the caller's token, so two requests with different
                // tokens get two different sessions. The test tells the old session from the new
                // one by this.
                const std::string token = args.at(0).find("handle_token")->asText().value_or("");
                const std::string session = "/org/freedesktop/portal/desktop/session/1_7/" + token;
                return respond(token, BusValue::properties({{"session_handle", BusValue::string(session)}}));
            });
        service.onMethod(WaylandShortcuts::interfaceName, "BindShortcuts",
                         [this](const std::string&, const std::vector<BusValue>& args) {
                             // The options with the token are the fourth argument here, while
                             // CreateSession has them first. The results go back empty, and the
                             // presses tested below must still come through.
                             const std::string token = args.at(3).find("handle_token")->asText().value_or("");
                             return respond(token, BusValue::properties({}));
                         });
        // The handler gives the call a plain, empty reply. The test learns which session was
        // closed from the path the service recorded with the call.
        service.onMethod("org.freedesktop.portal.Session", "Close",
                         [](const std::string&, const std::vector<BusValue>&) {
                             return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
                         });
    }

    // The signal is emitted before the request's path is returned. A caller that starts listening
    // on the request only once it holds the reply has missed the answer, so it must listen
    // beforehand, on a path worked out from its own token. Code 0 reports success.
    Expected<std::vector<BusValue>> respond(const std::string& token, BusValue results) {
        const std::string request = "/org/freedesktop/portal/desktop/request/1_7/" + token;
        service.emit(request, "org.freedesktop.portal.Request", "Response", {BusValue::uint32(0), std::move(results)});
        return std::vector<BusValue>{BusValue::objectPath(request)};
    }

    // The ids, descriptions and triggers of the last BindShortcuts, and its session.
    struct Bound {
        // The three lists run in step: index i is the same shortcut in each. A missing description
        // or trigger is stored as an empty string so that the indexes stay aligned.
        std::string session;
        std::vector<std::string> ids, descriptions, triggers;
    };
    // Empty until the first BindShortcuts arrives, which lets a test wait for it. Afterwards the
    // newest call is read, so the result changes once a new set is bound.
    std::optional<Bound> lastBound() {
        const auto calls = service.calls("BindShortcuts");
        if (calls.empty())
            return std::nullopt;
        const auto& args = calls.back().arguments;
        Bound bound;
        bound.session = args.at(0).asText().value_or("");
        for (const BusValue& shortcut : args.at(1).items) {
            bound.ids.push_back(shortcut.items.at(0).asText().value_or(""));
            const BusValue& details = shortcut.items.at(1);
            bound.descriptions.push_back(details.find("description") ? *details.find("description")->asText() : "");
            bound.triggers.push_back(details.find("preferred_trigger") ? *details.find("preferred_trigger")->asText()
                                                                       : "");
        }
        return bound;
    }

    FakeBusService service;
};

} // namespace

class WaylandShortcutsTests : public PlatformFixture {
protected:
    PrivateBus bus;
    ManualClock clock;
    // Filled in SetUp, once it is known that the private bus has an address to connect to.
    std::optional<DesktopBus> session;
    // Declared after the session it is bound through, so it is destroyed first.
    HotKeys keys;
    std::vector<std::uint32_t> pressed;

    void SetUp() override {
        PlatformFixture::SetUp();
        if (bus.address.empty())
            GTEST_SKIP() << "No private session bus could be started (dbus-daemon is missing).";
        session.emplace(DesktopBus::Kind::session, bus.address);
        // The handler keeps just the ids, in the order they arrive, so the tests can check both
        // which keys came back and in what order.
        keys.installHandler([this](std::uint32_t, std::uint32_t id) { pressed.push_back(id); });
    }

    // The answer comes through a callback while the clock runs. If none comes within the limit the
    // result is empty, which equals neither true nor false, so both tests' comparisons fail.
    std::optional<bool> install() {
        std::optional<bool> answer;
        WaylandShortcuts::install(keys, *session, [&](bool offered) { answer = offered; });
        clock.runUntil([&] { return answer.has_value(); }, 10);
        return answer;
    }
};

TEST_F(WaylandShortcutsTests, TheKeysAreBoundThroughThePortalAndItsPressesComeBack) {
    FakePortal portal(bus.address);
    ASSERT_TRUE(portal.service.isRunning());
    // Both keys are registered before the install, so the first binding already holds the full
    // set.
    ASSERT_TRUE(keys.registerHotKey(key(18, 1)));
    ASSERT_TRUE(keys.registerHotKey(key(19, 2)));
    EXPECT_EQ(install(), true);
    EXPECT_EQ(keys.reach(), HotKeys::Reach::desktop);

    // The install's answer is not proof that the keys were bound, so the arrival of BindShortcuts
    // is awaited separately.
    ASSERT_TRUE(clock.runUntil([&] { return portal.lastBound().has_value(); }, 10));
    auto bound = *portal.lastBound();
    EXPECT_EQ(portal.service.calls("CreateSession").size(), 1u) << "both keys go over in one session";
    EXPECT_EQ(bound.ids, (std::vector<std::string>{"HXPR-1", "HXPR-2"}));
    EXPECT_EQ(bound.descriptions, (std::vector<std::string>{"Switch to profile 1", "Switch to profile 2"}));
    EXPECT_EQ(bound.triggers, (std::vector<std::string>{"CTRL+ALT+1", "CTRL+ALT+2"}));
    EXPECT_TRUE(bound.session.ends_with("/session/1_7/harbex1"));

    // The user presses the second key anywhere on the desktop.
    auto activate = [&](const std::string& sessionPath, const std::string& id) {
        portal.service.emit(
            WaylandShortcuts::portalPath, WaylandShortcuts::interfaceName, "Activated",
            {BusValue::objectPath(sessionPath), BusValue::string(id), BusValue::uint64(0), BusValue::properties({})});
    };
    activate(bound.session, "HXPR-2");
    ASSERT_TRUE(clock.runUntil([&] { return !pressed.empty(); }, 10));
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{2});
    // Another program's session and an id that is not ours do nothing.
    activate("/org/freedesktop/portal/desktop/session/1_9/other", "HXPR-1");
    activate(bound.session, "HXPR-7");
    // The valid press goes last. An id 7 taken by mistake would make the list {2, 7}, and a 1
    // accepted from the other session would upset the total of three checked at the end.
    activate(bound.session, "HXPR-1");
    ASSERT_TRUE(clock.runUntil([&] { return pressed.size() == 2; }, 10));
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{2, 1}));

    // A new set goes to a new session; the old one is closed.
    ASSERT_TRUE(keys.registerHotKey(key(20, 3)));
    // Registering a key after the install is enough to bind again. The new call carries all three
    // keys, not just the added one.
    ASSERT_TRUE(clock.runUntil([&] { return portal.lastBound()->ids.size() == 3; }, 10));
    EXPECT_EQ(portal.service.calls("Close").size(), 1u);
    EXPECT_EQ(portal.service.calls("Close").front().path, bound.session);
    const auto rebound = *portal.lastBound();
    EXPECT_NE(rebound.session, bound.session);
    // Both presses carry the same id, so the count is what shows that the closed session's press
    // was dropped.
    activate(bound.session, "HXPR-3");
    activate(rebound.session, "HXPR-3");
    ASSERT_TRUE(clock.runUntil([&] { return pressed.size() == 3; }, 10));
    EXPECT_EQ(pressed.back(), 3u) << "only the new session's press counts";
    EXPECT_EQ(pressed.size(), 3u);
}

TEST_F(WaylandShortcutsTests, WithoutThePortalTheKeysAreHeardInsideHarbexOnly) {
    ASSERT_TRUE(keys.registerHotKey(key(18, 1)));
    // No FakePortal is created, so nobody owns the portal's name on the bus. The install must
    // still answer, with false.
    EXPECT_EQ(install(), false);
    EXPECT_EQ(keys.reach(), HotKeys::Reach::insideHarbex);
    EXPECT_EQ(keys.registered().size(), 1u) << "the keys stay registered, for Harbex's own windows";
    // The key is handed over directly, and the handler has run by the time press returns: the list
    // is checked without running the clock.
    EXPECT_TRUE(keys.press(18, controlOption));
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{1});
}

TEST(WaylandShortcutsNames, TriggersAndIdsFollowTheShortcutsSpecification) {
    struct Case {
        HotKeys::HotKey key;
        std::string trigger, id;
    };
    // In the third case 0x41420000 is "AB" followed by two zero bytes, which the id leaves out,
    // and no modifiers leave the bare "9". In the last, a key without a name empties the whole
    // trigger, modifiers included, while the id is still made.
    const std::vector<Case> cases{
        {{18, controlOption, signature, 1, {}}, "CTRL+ALT+1", "HXPR-1"},
        {{0, HotKeys::commandKey | HotKeys::shiftKey, signature, 12, {}}, "SHIFT+LOGO+a", "HXPR-12"},
        {{25, 0, 0x41420000, 9, {}}, "9", "AB-9"},
        {{122, controlOption, signature, 4, {}}, "", "HXPR-4"}, // F1: no name here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaylandShortcuts::trigger(c.key), c.trigger) << c.id;
        EXPECT_EQ(WaylandShortcuts::shortcutID(c.key), c.id);
    }
}
