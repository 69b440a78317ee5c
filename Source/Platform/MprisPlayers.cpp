/*
 * Keeps the set of media players present on the message bus and talks to them. Owner changes and
 * one initial listing of names feed the same set, and `changed` is emitted when the set really
 * altered. sample() and command() wait for the player's answer, while raise() works through
 * callbacks. sampleFrom() turns two property replies into a plain sample without using the bus.
 */
#include "Platform/MprisPlayers.h"

#include "Platform/BusValue.h"
#include "Platform/DesktopBus.h"

namespace harbex {

namespace {

constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr double callTimeout = 1.5; // seconds: a hung player must not hold up the others

bool isPlayerName(const std::string& name) { return name.starts_with(MprisPlayers::namePrefix); }

} // namespace

MprisPlayers& MprisPlayers::shared() {
    // Not deleted, so its destructor does not run among those of other statics at exit.
    static MprisPlayers* players = new MprisPlayers(DesktopBus::session());
    return *players;
}

MprisPlayers::MprisPlayers(DesktopBus& bus) : bus(bus) {
    // The callbacks hold a weak reference, so one that arrives after destruction finds it expired
    // and leaves `this` alone.
    std::weak_ptr<bool> weak = alive;
    ownerChanges = bus.subscribe("type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                 "arg0namespace='org.mpris.MediaPlayer2'",
                                 [this, weak](const BusSignal& signal) {
                                     if (!weak.lock() || signal.arguments.size() < 3)
                                         return;
                                     const std::string name = signal.arguments[0].asText().value_or("");
                                     if (!isPlayerName(name))
                                         return;
                                     // The arguments are the name, its old owner and its new
                                     // owner; an empty new owner means the name has left the bus.
                                     // When a name passes from one owner to another, insert finds
                                     // it already there and nothing is announced.
                                     const bool present = !signal.arguments[2].asText().value_or("").empty();
                                     const bool changedNow =
                                         present ? players.insert(name).second : players.erase(name) > 0;
                                     if (changedNow)
                                         changed.emit();
                                 });
    // Asked after subscribing, so a player that appears in between is not missed; if both report
    // it, the set keeps one.
    bus.call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", {}},
             [this, weak](BusReply reply) {
                 if (!weak.lock() || !reply || reply->empty())
                     return;
                 bool added = false;
                 // The insert stands before the `||`, so names are still added once `added` is
                 // true.
                 for (const auto& name : reply->front().asTexts())
                     if (isPlayerName(name))
                         added = players.insert(name).second || added;
                 if (added)
                     changed.emit();
             });
}

MprisPlayers::~MprisPlayers() { *alive = false; }

MprisSample MprisPlayers::sampleFrom(const std::string& busName, const BusValue& root, const BusValue& player) {
    MprisSample sample;
    sample.busName = busName;
    auto text = [](const BusValue* value) { return value ? value->asText().value_or("") : std::string(); };
    sample.identity = text(root.find("Identity"));
    // Without CanRaise the sample says false, though raise() still tries such a player.
    if (const BusValue* raise = root.find("CanRaise"))
        sample.canRaise = raise->asBool().value_or(false);
    sample.status = text(player.find("PlaybackStatus"));
    // MPRIS counts time in microseconds: 90000000 becomes 90 seconds. The track length below is
    // converted the same way.
    if (const BusValue* position = player.find("Position"))
        sample.position = position->number().value_or(0) / 1e6;
    if (const BusValue* metadata = player.find("Metadata")) {
        sample.title = text(metadata->find("xesam:title"));
        sample.album = text(metadata->find("xesam:album"));
        if (const BusValue* artists = metadata->find("xesam:artist")) {
            sample.artists = artists->asTexts();
            // The standard makes the artist a list; a player that sends a single text instead
            // still gets one artist.
            if (sample.artists.empty())
                if (auto one = artists->asText())
                    sample.artists.push_back(*one);
        }
        if (const BusValue* length = metadata->find("mpris:length"))
            sample.length = length->number().value_or(0) / 1e6;
        if (auto art = text(metadata->find("mpris:artUrl")); !art.empty())
            sample.artUrl = art;
    }
    return sample;
}

std::optional<MprisSample> MprisPlayers::sample(const std::string& busName) {
    // The playing state is asked first, because a sample is worthless without it: a player that
    // hangs here costs one timeout rather than two.
    BusCall player = BusCall::getAllProperties(busName, objectPath, playerInterface);
    player.timeoutSeconds = callTimeout;
    auto state = bus.callAndWait(player);
    if (!state || state->empty())
        return std::nullopt;
    BusCall root = BusCall::getAllProperties(busName, objectPath, rootInterface);
    root.timeoutSeconds = callTimeout;
    auto about = bus.callAndWait(root);
    // Stands in when the second call fails: the sample then keeps its track and state, with an
    // empty identity and `canRaise` false.
    const BusValue none;
    return sampleFrom(busName, about && !about->empty() ? about->front() : none, state->front());
}

bool MprisPlayers::command(const std::string& busName, const std::string& member) {
    BusCall call{busName, objectPath, playerInterface, member, {}, callTimeout};
    // Tells only whether the call succeeded; what the reply holds is ignored.
    return static_cast<bool>(bus.callAndWait(call));
}

void MprisPlayers::raise(const std::string& busName, std::function<void(const std::string&)> cannotRaise) {
    BusCall about = BusCall::getAllProperties(busName, objectPath, rootInterface);
    about.timeoutSeconds = callTimeout;
    std::weak_ptr<bool> weak = alive;
    bus.call(std::move(about), [this, weak, busName, cannotRaise](BusReply reply) {
        if (!weak.lock())
            return;
        const BusValue* can = reply && !reply->empty() ? reply->front().find("CanRaise") : nullptr;
        // A player that does not say is asked all the same.
        if (!can || can->asBool().value_or(false)) {
            bus.call({busName, objectPath, rootInterface, "Raise", {}, callTimeout});
            return;
        }
        // Getting here means CanRaise was found, so the reply exists and is not empty.
        const BusValue* entry = reply->front().find("DesktopEntry");
        const std::string name = entry ? entry->asText().value_or("") : std::string();
        // The name must be a plain id: one with a slash would be a path, and is dropped without a
        // call.
        if (!name.empty() && name.find('/') == std::string::npos && cannotRaise)
            cannotRaise(name + ".desktop");
    });
}

} // namespace harbex
