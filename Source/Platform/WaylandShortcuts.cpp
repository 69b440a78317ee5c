/*
 * Registers the application's hot keys with the desktop's global shortcuts portal over D-Bus and
 * turns the portal's activations into key presses. `install` asks for the portal's version and, if
 * there is one, gives the hot keys a `PortalKeys`, whose grabs and releases edit the `wanted` set
 * in a shared `PortalState`. A change posts one rebind, which closes the old session, creates a
 * new one and binds the whole set to it. These steps are asynchronous: `request` and `responded`
 * match each answer to its handler by object path, and callbacks hold the state weakly, so they do
 * nothing once it is gone.
 */
#include "Platform/WaylandShortcuts.h"

#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace harbex {

namespace {

const Log& shortcutsLog() {
    static const Log log = Log::make("HotKeys");
    return log;
}

constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";

// One portal session holding our keys. The portal answers each request twice:
// at once with the request's object, later with a Response signal on it (which
// may overtake the reply); the handler runs when both are in.
struct PortalState : std::enable_shared_from_this<PortalState> {
    using Handler = std::function<void(std::uint32_t code, const BusValue& results)>;

    PortalState(HotKeys& keys, DesktopBus& bus) : keys(keys), bus(bus) {}

    // Both are references, so the hot keys and the bus must outlive this state.
    HotKeys& keys;
    DesktopBus& bus;
    std::map<std::string, HotKeys::HotKey> wanted;                   // shortcut id → key
    std::string session;                                             // the session's handle once the portal made it
    std::map<std::string, Handler> pending;                          // request object → what its response does
    // Keyed by object path like `pending`; `request` looks here first when a reply comes in.
    std::map<std::string, std::pair<std::uint32_t, BusValue>> early; // responses before their reply
    // Counts up for the whole life of the state, so no two requests share a token.
    int tokens = 0;
    bool scheduled = false;
    Subscription responses, activations;

    // Kept out of the constructor because `weak_from_this` gives an empty pointer until a
    // `shared_ptr` owns the object.
    void follow() {
        std::weak_ptr<PortalState> weak = weak_from_this();
        // The rule names no object path, since a response can come before we know its request's
        // path; `responded` sorts them out by path.
        responses = bus.subscribe(std::string("type='signal',interface='") + requestInterface + "',member='Response'",
                                  [weak](const BusSignal& signal) {
                                      if (auto state = weak.lock())
                                          state->responded(signal);
                                  });
        activations = bus.subscribe(std::string("type='signal',interface='") + WaylandShortcuts::interfaceName +
                                        "',member='Activated'",
                                    [weak](const BusSignal& signal) {
                                        if (auto state = weak.lock())
                                            state->activated(signal);
                                    });
    }

    // The set changes key by key; the portal gets it once the changes are over.
    void schedule() {
        if (scheduled)
            return;
        // Three grabs in one turn of the main queue post one task, and its rebind sees all three
        // keys.
        scheduled = true;
        std::weak_ptr<PortalState> weak = weak_from_this();
        MainQueue::shared().post([weak] {
            if (auto state = weak.lock()) {
                // Cleared before the rebind, so that a change made from then on posts a new task.
                state->scheduled = false;
                state->rebind();
            }
        });
    }

    std::string token() { return "harbex" + std::to_string(++tokens); }

    // A session binds its shortcuts once: a new set goes to a new session.
    void rebind() {
        closeSession();
        // With no keys left the old session is closed and no new one is made.
        if (wanted.empty())
            return;
        // One name serves both tokens of this call; the bind that follows takes the next, so a
        // first round uses "harbex1" and "harbex2".
        const std::string name = token();
        std::weak_ptr<PortalState> weak = weak_from_this();
        request(BusCall{WaylandShortcuts::portalName,
                        WaylandShortcuts::portalPath,
                        WaylandShortcuts::interfaceName,
                        "CreateSession",
                        {BusValue::properties({{"handle_token", BusValue::string(name)},
                                               {"session_handle_token", BusValue::string(name)}})}},
                [weak](std::uint32_t code, const BusValue& results) {
                    auto state = weak.lock();
                    if (!state)
                        return;
                    const BusValue* handle = results.find("session_handle");
                    const auto text = handle ? handle->asText() : std::nullopt;
                    // Code 0 means success, but without a session handle there is nothing to bind
                    // to, so both are required.
                    if (code != 0 || !text) {
                        shortcutsLog().error("The desktop's shortcuts portal made no session: the hot keys are "
                                             "heard inside Harbex only.");
                        return;
                    }
                    state->session = *text;
                    // Binding has to wait for this handle. It sends `wanted` as it is now,
                    // including changes made since the session was asked for.
                    state->bind();
                });
    }

    void bind() {
        std::vector<BusValue> shortcuts;
        for (const auto& [id, key] : wanted) {
            std::vector<std::pair<std::string, BusValue>> details{
                {"description", BusValue::string(key.description.empty() ? "Harbex" : key.description)}};
            // A key with no character has no trigger to suggest; it is still offered by its id and
            // description, and the choice is left to the desktop.
            if (const std::string trigger = WaylandShortcuts::trigger(key); !trigger.empty())
                details.emplace_back("preferred_trigger", BusValue::string(trigger));
            shortcuts.push_back(BusValue::structure({BusValue::string(id), BusValue::properties(std::move(details))}));
        }
        // Each shortcut travels as its id and a dictionary of details, which is what the signature
        // "(sa{sv})" spells out. The id comes back in the activation.
        request(BusCall{WaylandShortcuts::portalName,
                        WaylandShortcuts::portalPath,
                        WaylandShortcuts::interfaceName,
                        "BindShortcuts",
                        {BusValue::objectPath(session), BusValue::array("(sa{sv})", std::move(shortcuts)),
                         BusValue::string(""), BusValue::properties({{"handle_token", BusValue::string(token())}})}},
                [](std::uint32_t code, const BusValue&) {
                    // 1: the user said no; 2: the portal failed. Our keys then reach us only inside Harbex.
                    if (code != 0)
                        shortcutsLog().info("The desktop did not bind the hot keys (answer " + std::to_string(code) +
                                            ").");
                });
    }

    // Sends the call and sees that `handler` runs once, when both the reply and the response are
    // in, whichever is first. If the call fails or its reply names no request object, the error is
    // logged and the handler does not run.
    void request(BusCall call, Handler handler) {
        std::weak_ptr<PortalState> weak = weak_from_this();
        bus.call(std::move(call), [weak, handler = std::move(handler)](BusReply reply) {
            auto state = weak.lock();
            if (!state)
                return;
            const auto path = reply && !reply->empty() ? (*reply)[0].asText() : std::nullopt;
            if (!path) {
                shortcutsLog().error("The desktop's shortcuts portal did not answer: " +
                                     (reply ? std::string("no request") : reply.error().message));
                return;
            }
            // The response overtook the reply: it is taken out of `early` and handled now, as no
            // second one will come for this path.
            if (auto answered = state->early.find(*path); answered != state->early.end()) {
                auto [code, results] = std::move(answered->second);
                state->early.erase(answered);
                handler(code, results);
                return;
            }
            state->pending[*path] = handler;
        });
    }

    void responded(const BusSignal& signal) {
        if (signal.arguments.size() < 2)
            return;
        // A response whose code is not an integer counts as 2, a failure.
        const auto code = std::uint32_t(signal.arguments[0].integer().value_or(2));
        auto found = pending.find(signal.path);
        // The size is tested before the insertion, so `early` holds at most 17 responses. The one
        // dropped is the first by path, not the oldest.
        if (found == pending.end()) {
            // Another program's request, or ours before its reply: keep a few.
            if (early.size() > 16)
                early.erase(early.begin());
            early[signal.path] = {code, signal.arguments[1]};
            return;
        }
        // Moved out and erased before it runs, because a handler may start another request: the
        // one for a new session goes on to `bind`.
        Handler handler = std::move(found->second);
        pending.erase(found);
        handler(code, signal.arguments[1]);
    }

    // The signal's first two arguments are the session's handle and the shortcut's id. Without a
    // session of our own, or with another's handle, it is ignored.
    void activated(const BusSignal& signal) {
        if (signal.arguments.size() < 2 || session.empty() || signal.arguments[0].asText() != session)
            return;
        const auto id = signal.arguments[1].asText();
        // A missing or unknown id ends up as `end()` and presses nothing, as with a key released
        // while its activation was on the way.
        auto found = id ? wanted.find(*id) : wanted.end();
        if (found != wanted.end())
            keys.press(found->second.keyCode, found->second.modifiers);
    }

    void closeSession() {
        // Lets `rebind` and the destructor call this without knowing whether a session exists.
        if (session.empty())
            return;
        // The session is an object of its own on the bus: its handle is the path the call goes to.
        bus.call(BusCall{WaylandShortcuts::portalName, session, sessionInterface, "Close", {}});
        // With the handle forgotten, late activations from the closed session no longer match.
        session.clear();
    }
};

// The face that the hot keys see; the work is in the state. This object is its lasting owner, so
// the state goes away with it and open callbacks find their weak pointers empty.
class PortalKeys final : public HotKeys::System {
public:
    PortalKeys(HotKeys& keys, DesktopBus& bus) : state(std::make_shared<PortalState>(keys, bus)) { state->follow(); }
    ~PortalKeys() override { state->closeSession(); }

    // The portal asks the user and may choose another trigger: asking is all we can do.
    bool grab(const HotKeys::HotKey& key) override {
        // Grabbing a key with the same id again replaces the earlier entry.
        state->wanted[WaylandShortcuts::shortcutID(key)] = key;
        state->schedule();
        return true;
    }
    void release(const HotKeys::HotKey& key) override {
        // Releasing a key that was not held leaves the session alone; a rebind would close it for
        // nothing.
        if (state->wanted.erase(WaylandShortcuts::shortcutID(key)) > 0)
            state->schedule();
    }

private:
    std::shared_ptr<PortalState> state;
};

} // namespace

// Modifiers come in a fixed order before the character: Control and Shift with the key for "k"
// give "CTRL+SHIFT+k". A key code without a character gives an empty string.
std::string WaylandShortcuts::trigger(const HotKeys::HotKey& key) {
    const auto character = HotKeys::keyCharacter(key.keyCode);
    if (!character)
        return {};
    // The names of the shortcuts specification; Command is the Super ("logo") key.
    std::string text;
    if (key.modifiers & HotKeys::controlKey)
        text += "CTRL+";
    if (key.modifiers & HotKeys::optionKey)
        text += "ALT+";
    if (key.modifiers & HotKeys::shiftKey)
        text += "SHIFT+";
    if (key.modifiers & HotKeys::commandKey)
        text += "LOGO+";
    return text + *character;
}

// Reads the signature as four characters, highest byte first, and adds the key's id: 0x48415242
// with id 3 gives "HARB-3". The same key must always give the same text, since grabs, releases and
// activations meet through it.
std::string WaylandShortcuts::shortcutID(const HotKeys::HotKey& key) {
    std::string signature;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((key.signature >> shift) & 0xFF);
        // Spaces, control characters and bytes beyond ASCII are left out: 0x00004142 with id 1
        // gives "AB-1".
        if (c >= 0x21 && c <= 0x7E)
            signature += c;
    }
    return signature + "-" + std::to_string(key.id);
}

std::unique_ptr<HotKeys::System> WaylandShortcuts::portalSystem(HotKeys& keys, DesktopBus& bus) {
    return std::make_unique<PortalKeys>(keys, bus);
}

// `keys` and `bus` are captured by reference and must still exist when the reply comes. `done` may
// be empty; otherwise it runs last, after the reach is settled.
void WaylandShortcuts::install(HotKeys& keys, DesktopBus& bus, std::function<void(bool offered)> done) {
    // Until the portal answers, and where it is missing, no program outside hears our keys.
    keys.setReach(HotKeys::Reach::insideHarbex);
    bus.call(BusCall::getProperty(portalName, portalPath, interfaceName, "version"),
             [&keys, &bus, done = std::move(done)](BusReply reply) {
                 // A failed call, an empty reply and a version that is no integer all count as not
                 // offered.
                 const bool offered = reply && !reply->empty() && reply->front().integer().value_or(0) >= 1;
                 if (offered) {
                     keys.useSystem(portalSystem(keys, bus));
                     keys.setReach(HotKeys::Reach::desktop);
                 } else {
                     shortcutsLog().info("The desktop offers no global shortcuts: the hot keys are heard inside "
                                         "Harbex only.");
                 }
                 if (done)
                     done(offered);
             });
}

} // namespace harbex
