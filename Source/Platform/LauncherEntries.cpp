/*
 * Keeps a table of app counts and progress fed by D-Bus signals. start() opens a connection,
 * subscribes to updates and to bus names changing owner, then hands the connection to a thread
 * that processes messages until stop() wakes and joins it. The two callbacks run on that thread
 * and pass parsed data to apply() and forgetSender(), which change the table under the mutex and
 * emit the change signal once it is released. Readers get a copy of the table, and the static
 * helpers turn one state into what a dock shows.
 */
#include "Platform/LauncherEntries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace harbex {

// Owns the connection and both subscriptions. start() can therefore return at any failing step, as
// the destructor releases whatever was already set; the unref calls accept null.
struct LauncherEntries::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* update = nullptr;
    sd_bus_slot* owners = nullptr;
    LauncherEntries* owner = nullptr;

    ~Bus() {
        sd_bus_slot_unref(update);
        sd_bus_slot_unref(owners);
        sd_bus_flush_close_unref(bus);
    }
};

namespace {

// Reads one variant's number or truth value; anything else is skipped.
bool readVariant(sd_bus_message* message, double& number, bool& isNumber) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, &type, &contents) < 0 || type != 'v' || !contents)
        return false;
    if (sd_bus_message_enter_container(message, 'v', contents) < 0)
        return false;
    // Only the first character of the signature picks the case, and each number is widened to
    // double, so integers beyond 2^53 lose precision.
    isNumber = true;
    switch (contents[0]) {
    case 'x': {
        std::int64_t v = 0;
        sd_bus_message_read_basic(message, 'x', &v);
        number = double(v);
        break;
    }
    case 't': {
        std::uint64_t v = 0;
        sd_bus_message_read_basic(message, 't', &v);
        number = double(v);
        break;
    }
    case 'i': {
        std::int32_t v = 0;
        sd_bus_message_read_basic(message, 'i', &v);
        number = v;
        break;
    }
    case 'u': {
        std::uint32_t v = 0;
        sd_bus_message_read_basic(message, 'u', &v);
        number = v;
        break;
    }
    case 'd': {
        double v = 0;
        sd_bus_message_read_basic(message, 'd', &v);
        number = v;
        break;
    }
    case 'b': {
        // sd-bus stores a D-Bus boolean in an int, so reading into a bool would overrun it.
        int v = 0;
        sd_bus_message_read_basic(message, 'b', &v);
        number = v ? 1 : 0;
        break;
    }
    // The unread value has to be skipped, because leaving a container before its end fails.
    default: isNumber = false; sd_bus_message_skip(message, contents);
    }
    return sd_bus_message_exit_container(message) >= 0;
}

// Gathers the whole dictionary before calling apply(), so a value that can't be read drops the
// update instead of applying half of it. Returning 0 lets other handlers see the message too.
int onUpdate(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* entries = static_cast<LauncherEntries*>(userdata);
    const char* uri = nullptr;
    if (sd_bus_message_read(message, "s", &uri) < 0 || !uri)
        return 0;
    auto id = LauncherEntries::desktopID(uri);
    if (!id)
        return 0;
    std::map<std::string, double> values;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return 0;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0 || !key)
            return 0;
        double number = 0;
        bool isNumber = false;
        if (!readVariant(message, number, isNumber))
            return 0;
        if (isNumber)
            values[key] = number;
        sd_bus_message_exit_container(message);
    }
    entries->apply(*id, sd_bus_message_get_sender(message) ? sd_bus_message_get_sender(message) : "", values);
    return 0;
}

int onOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0)
        return 0;
    // An empty new owner means that the name left the bus. For a connection's unique name, such as
    // ":1.42", this matches the sender stored with its updates.
    if (name && newOwner && *newOwner == '\0')
        static_cast<LauncherEntries*>(userdata)->forgetSender(name);
    return 0;
}

} // namespace

LauncherEntries& LauncherEntries::shared() {
    static LauncherEntries* entries = new LauncherEntries; // lives until the process ends
    return *entries;
}

LauncherEntries::LauncherEntries() = default;
LauncherEntries::~LauncherEntries() { stop(); }

Status LauncherEntries::start(const std::string& address) {
    // The thread stays joinable until stop(), so a second start() leaves the running listener and
    // its address alone.
    if (thread.joinable())
        return {};
    auto opened = std::make_unique<Bus>();
    opened->owner = this;
    int result = 0;
    if (address.empty()) {
        result = sd_bus_open_user(&opened->bus);
    } else {
        result = sd_bus_new(&opened->bus);
        if (result >= 0)
            result = sd_bus_set_address(opened->bus, address.c_str());
        // Marks the peer as a message bus, so that sd-bus performs the Hello handshake that gives
        // this connection its name.
        if (result >= 0)
            result = sd_bus_set_bus_client(opened->bus, 1);
        if (result >= 0)
            result = sd_bus_start(opened->bus);
    }
    if (result < 0)
        return makeError(std::string("The session bus can’t be reached: ") + std::strerror(-result) + ".");
    result = sd_bus_match_signal(opened->bus, &opened->update, nullptr, nullptr, "com.canonical.Unity.LauncherEntry",
                                 "Update", onUpdate, this);
    if (result >= 0)
        result = sd_bus_match_signal(opened->bus, &opened->owners, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameOwnerChanged", onOwnerChanged, this);
    if (result < 0)
        return makeError(std::string("The session bus refused to pass on app badges: ") + std::strerror(-result) + ".");
    bus = std::move(opened);
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Both flags are set before the thread exists: a stop() may have left stopping true, and run()
    // may clear listening at once if the connection fails.
    stopping = false;
    listening = true;
    thread = std::thread([this] { run(); });
    return {};
}

// Must be called from another thread than the listener, which it joins. The flag is set before the
// write so that the woken loop sees it, and the descriptor and bus are released only after the
// join because run() uses both.
void LauncherEntries::stop() {
    if (!thread.joinable())
        return;
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    thread.join();
    ::close(wake);
    wake = -1;
    bus.reset();
    listening = false;
}

void LauncherEntries::run() {
    while (!stopping) {
        int processed = 0;
        // Handles queued messages until none are left, since poll() reports only new socket
        // activity and would sleep on messages already read.
        while ((processed = sd_bus_process(bus->bus, nullptr)) > 0) {
        }
        if (processed < 0)
            break;
        // Nothing reads the wake descriptor, so once written it stays readable and a stop() just
        // before poll() still ends the wait.
        pollfd fds[2] = {{sd_bus_get_fd(bus->bus), short(sd_bus_get_events(bus->bus)), 0}, {wake, POLLIN, 0}};
        std::uint64_t timeout = 0;
        int wait = -1;
        if (sd_bus_get_timeout(bus->bus, &timeout) >= 0 && timeout != UINT64_MAX)
            wait = 1000; // the bus has a deadline of its own; look again soon
        ::poll(fds, 2, wait);
    }
    listening = false;
}

void LauncherEntries::apply(const std::string& id, const std::string& sender,
                            const std::map<std::string, double>& values) {
    {
        std::lock_guard lock(mutex);
        // Creates a default state for an app seen for the first time. The latest sender takes over
        // the entry, so only its departure removes it.
        LauncherEntryState& state = states[id];
        state.sender = sender;
        // An update names only what changed; the rest stays as it was.
        if (auto it = values.find("count"); it != values.end())
            state.count = std::int64_t(std::llround(it->second));
        if (auto it = values.find("count-visible"); it != values.end())
            state.countVisible = it->second != 0;
        // Out-of-range progress is pulled to the nearest end: 1.4 is stored as 1, -0.2 as 0.
        if (auto it = values.find("progress"); it != values.end())
            state.progress = std::clamp(it->second, 0.0, 1.0);
        if (auto it = values.find("progress-visible"); it != values.end())
            state.progressVisible = it->second != 0;
        if (auto it = values.find("urgent"); it != values.end())
            state.urgent = it->second != 0;
    }
    // Emitted outside the lock, so a handler can call entries() without deadlocking on the mutex.
    changed.emit();
}

void LauncherEntries::forgetSender(const std::string& sender) {
    bool removed = false;
    {
        std::lock_guard lock(mutex);
        // One sender may have published several apps, so the whole table is searched. Names that
        // published nothing match no entry and cause no signal.
        removed = std::erase_if(states, [&](const auto& entry) { return entry.second.sender == sender; }) > 0;
    }
    if (removed)
        changed.emit();
}

std::map<std::string, LauncherEntryState> LauncherEntries::entries() const {
    std::lock_guard lock(mutex);
    return states;
}

std::optional<std::string> LauncherEntries::badgeText(const LauncherEntryState& state) {
    if (state.countVisible && state.count && *state.count > 0)
        return std::to_string(*state.count);
    return std::nullopt;
}

std::optional<double> LauncherEntries::shownProgress(const LauncherEntryState& state) {
    // The finite check is needed because clamping lets NaN through.
    if (!state.progressVisible || !state.progress || !std::isfinite(*state.progress))
        return std::nullopt;
    return std::clamp(*state.progress, 0.0, 1.0);
}

std::optional<std::string> LauncherEntries::desktopID(const std::string& appURI) {
    constexpr std::string_view prefix = "application://";
    if (!appURI.starts_with(prefix) || appURI.size() == prefix.size())
        return std::nullopt;
    std::string id = appURI.substr(prefix.size());
    if (id.find('/') != std::string::npos)
        return std::nullopt;
    return id;
}

} // namespace harbex
