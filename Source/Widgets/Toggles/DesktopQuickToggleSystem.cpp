/*
 * Reads and flips a Linux desktop's switches over D-Bus, command-line tools and the kernel's
 * rfkill files, with the slow work kept on a worker queue. sample() queues read(), which gathers a
 * Snapshot there; the result goes back to the main queue, where publish() stores it in `last` and
 * tells the observer if something changed. The getters answer from `last`, so they give defaults
 * until the first sample arrives. Setters copy what they need from `last`, switch on the queue and
 * then sample again, so the state shown comes from the desktop and not from the request.
 */
#include "Widgets/Toggles/DesktopQuickToggleSystem.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/DesktopBus.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/rfkill.h>
#include <unistd.h>

namespace harbex {

namespace {

// These limits hold per call, and the calls of one read run one after another, so they add up: two
// audio tools that both hang cost about 4 seconds and hold back the switches queued behind them.
constexpr double busTimeout = 1.5;  // seconds
constexpr double toolTimeout = 2.0; // seconds
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* networkManager = "org.freedesktop.NetworkManager";
constexpr const char* networkManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* screenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* sessionManager = "org.gnome.SessionManager";

// Waits for the tool to end, so it is called only from work on the queue. An empty result means
// there was no run to judge; a tool that ran and failed still gives a result, which is why callers
// also check succeeded().
std::optional<ProcessResult> runTool(const std::string& name, std::vector<std::string> arguments) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.timeoutSeconds = toolTimeout;
    auto result = Process::run(name, options);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

// The GNOME Shell extensions that draw the desktop's icons, the current one first.
constexpr const char* desktopIconExtensions[] = {"ding@rastersoft.com", "desktop-icons@csoriano"};

// XDG_CURRENT_DESKTOP names `desktop` among its colon-separated names.
bool runsDesktop(const std::string& desktop) {
    // An unset variable counts as an empty list, which matches no desktop.
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    std::string rest = names ? names : "";
    std::size_t start = 0;
    // "ubuntu:GNOME" is cut at index 6 into "UBUNTU" and "GNOME", so it runs "GNOME". Names are
    // put in upper case before comparing, so `desktop` must be passed in upper case. After the
    // last name, start is one past the size and the loop ends.
    while (start <= rest.size()) {
        const std::size_t colon = std::min(rest.find(':', start), rest.size());
        std::string name = rest.substr(start, colon - start);
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (name == desktop)
            return true;
        start = colon + 1;
    }
    return false;
}

// A line of `list` output is the extension's id.
bool listed(const std::string& output, const std::string& extension) {
    // Whole lines are compared, so an id that is only part of a longer id doesn't count as listed.
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        if (output.compare(start, end - start, extension) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Cuts white space at the end only. Tool output and the kernel's files end in a newline, so "0\n"
// must become "0" before it is compared.
std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Prefers the tool's own error text and falls back to a general phrase when it failed silently.
// Callers put it after a prefix that ends in a colon.
std::string failureText(const std::optional<ProcessResult>& result) {
    if (!result)
        return "the tool could not be started.";
    const std::string error = trimmed(result->standardError);
    return error.empty() ? "the desktop refused." : error;
}

// The kernel's radio switch of a kind ("wlan", "bluetooth"): on when neither
// the software nor the hardware blocks it; none without such a radio.
std::optional<bool> radioState(const std::string& folder, const std::string& kind) {
    // The first radio of the kind decides; later ones of the same kind aren't looked at.
    for (const auto& name : FileSystem::contentsOfDirectory(folder)) {
        const std::string radio = folder + "/" + name;
        auto type = FileSystem::readFile(radio + "/type");
        if (!type || trimmed(*type) != kind)
            continue;
        // A file that can't be read counts as "1", blocked, so a radio is reported on only when
        // both files say "0". Soft "0" with hard "1" gives off.
        const auto soft = FileSystem::readFile(radio + "/soft"), hard = FileSystem::readFile(radio + "/hard");
        return trimmed(soft.valueOr("1")) == "0" && trimmed(hard.valueOr("1")) == "0";
    }
    return std::nullopt;
}

// Blocks or unblocks every radio of a kind, as the rfkill tool does.
Status switchRadios(const std::string& device, std::uint8_t kind, bool on) {
    const int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return makeError(std::strerror(errno));
    rfkill_event event{};
    // CHANGE_ALL addresses radios by type, so the event's index stays zero. `soft` is the block
    // and not the power, hence the inversion: on writes 0. A hardware block isn't lifted by this,
    // so radioState() may still say off afterwards.
    event.type = kind;
    event.op = RFKILL_OP_CHANGE_ALL;
    event.soft = on ? 0 : 1;
    // Only the first version's size is written, whatever length the struct has in the installed
    // headers, and anything shorter counts as a failure.
    const bool written = ::write(fd, &event, RFKILL_EVENT_SIZE_V1) == RFKILL_EVENT_SIZE_V1;
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written)
        return makeError(std::strerror(error));
    return {};
}

} // namespace

// The buses are borrowed, not owned, and must outlive the system built on them. The rfkill paths
// keep their defaults.
DesktopToggleTools DesktopToggleTools::live() {
    DesktopToggleTools tools;
    tools.session = &DesktopBus::session();
    tools.system = &DesktopBus::system();
    return tools;
}

std::shared_ptr<DesktopQuickToggleSystem> DesktopQuickToggleSystem::make(DesktopToggleTools tools) {
    return std::make_shared<DesktopQuickToggleSystem>(std::move(tools));
}

DesktopQuickToggleSystem::DesktopQuickToggleSystem(DesktopToggleTools tools) : tools(std::move(tools)) {
    // What changes elsewhere (the desktop's settings, another switch) is read again.
    std::weak_ptr<bool> weak = alive;
    // The weak pointer expires with the object, so a signal delivered later finds nothing to lock
    // and leaves `this` alone.
    auto again = [this, weak](const BusSignal&) {
        if (weak.lock())
            sample();
    };
    // `this->` is needed: the plain name is the constructor's parameter, already moved from. A bus
    // that is null is skipped, and its switches then change only by explicit samples.
    if (this->tools.session)
        signals.push_back(this->tools.session->subscribe(
            "type='signal',interface='org.freedesktop.portal.Settings',member='SettingChanged'", again));
    if (this->tools.system) {
        signals.push_back(this->tools.system->subscribe(
            "type='signal',interface='org.freedesktop.DBus.Properties',path='/org/freedesktop/NetworkManager'", again));
        // The namespace match covers /org/bluez and every object below it, so adapters are heard
        // whatever their path. Changes of connected devices cause a sample too.
        signals.push_back(this->tools.system->subscribe(
            "type='signal',interface='org.freedesktop.DBus.Properties',path_namespace='/org/bluez'", again));
    }
}

// The subscriptions go first, while the other members still exist. Left to member order they would
// outlast both the queue and `alive`.
DesktopQuickToggleSystem::~DesktopQuickToggleSystem() {
    *alive = false;
    signals.clear();
}

DesktopQuickToggleSystem::Snapshot DesktopQuickToggleSystem::snapshot() const { return last; }

namespace {

using Snapshot = DesktopQuickToggleSystem::Snapshot;

// The portal's colour scheme, else GNOME's own setting where it can be written.
void readDarkness(DesktopBus* session, Snapshot& next) {
    // The portal is asked first because it answers on any desktop that has one. `dark` stays empty
    // when there is no bus or no integer answer, and that is what lets the setting below decide.
    if (session) {
        const std::vector<BusValue> key{BusValue::string("org.freedesktop.appearance"),
                                        BusValue::string("color-scheme")};
        auto scheme = session->callAndWait({portalName, portalPath, portalSettings, "ReadOne", key, busTimeout});
        if (!scheme) // portals before ReadOne answer Read, one variant deeper
            scheme = session->callAndWait({portalName, portalPath, portalSettings, "Read", key, busTimeout});
        if (scheme && !scheme->empty())
            if (auto value = scheme->front().integer())
                next.dark = *value == 1; // 1 prefers dark; 0 (no preference) and 2 are light
    }
    // Asked even when the portal has answered, because the portal only reads: darkWritable decides
    // whether the toggle is available at all.
    auto writable = runTool("gsettings", {"writable", "org.gnome.desktop.interface", "color-scheme"});
    next.darkWritable = writable && writable->succeeded() && trimmed(writable->standardOutput) == "true";
    // The tool prints the value in quotes, so the text is searched for and not compared.
    if (!next.dark && next.darkWritable)
        if (auto current = runTool("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
            current && current->succeeded())
            next.dark = current->standardOutput.find("prefer-dark") != std::string::npos;
}

// The default output's mute, from PipeWire's tool or else PulseAudio's.
void readMute(Snapshot& next) {
    // The expected first word is checked as well as the exit status, so other output isn't taken
    // for "not muted". "Volume: 0.40 [MUTED]" gives muted through wpctl. If neither tool answers,
    // muteTool stays empty and setMuted() refuses.
    if (auto volume = runTool("wpctl", {"get-volume", "@DEFAULT_AUDIO_SINK@"});
        volume && volume->succeeded() && volume->standardOutput.starts_with("Volume:")) {
        next.muted = volume->standardOutput.find("[MUTED]") != std::string::npos;
        next.muteTool = "wpctl";
    } else if (auto mute = runTool("pactl", {"get-sink-mute", "@DEFAULT_SINK@"});
               mute && mute->succeeded() && mute->standardOutput.starts_with("Mute:")) {
        next.muted = mute->standardOutput.find("yes") != std::string::npos;
        next.muteTool = "pactl";
    }
}

// NetworkManager can run on a machine without Wi-Fi and still report WirelessEnabled, so a device
// of the Wi-Fi type has to be found first. Each device costs one more bus call, until the first
// match.
bool hasWifiDevice(DesktopBus& system) {
    auto devices =
        system.callAndWait({networkManager, networkManagerPath, networkManager, "GetDevices", {}, busTimeout});
    if (!devices || devices->empty())
        return false;
    for (const auto& path : devices->front().items) {
        auto type = system.callAndWait(BusCall::getProperty(networkManager, path.asText().value_or("/"),
                                                            "org.freedesktop.NetworkManager.Device", "DeviceType"));
        if (type && !type->empty() && type->front().integer() == 2) // Wi-Fi
            return true;
    }
    return false;
}

// Wi-Fi through NetworkManager, when it has a Wi-Fi device and says whether it is on.
void readNetworkManagerWifi(DesktopBus& system, Snapshot& next) {
    if (!hasWifiDevice(system))
        return;
    auto enabled =
        system.callAndWait(BusCall::getProperty(networkManager, networkManagerPath, networkManager, "WirelessEnabled"));
    // Tests that a boolean came back, not that it is true: Wi-Fi that is off must also be recorded
    // as handled by NetworkManager.
    if (enabled && !enabled->empty() && enabled->front().asBool()) {
        next.wifi = enabled->front().asBool();
        next.wifiThroughNetworkManager = true;
    }
}

// BlueZ's first adapter and whether it is powered.
void readBluezAdapter(DesktopBus& system, Snapshot& next) {
    auto objects = system.callAndWait(
        {"org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {}, busTimeout});
    if (!objects || objects->empty())
        return;
    // The reply maps object paths to interfaces, and those to properties. The first object with
    // the adapter interface wins, and one without a readable "Powered" counts as off. With no
    // adapter both fields stay as they were, and read() turns to rfkill.
    for (const auto& [path, interfaces] : objects->front().entries)
        if (const BusValue* adapter = interfaces.find("org.bluez.Adapter1")) {
            next.adapter = path.asText().value_or("");
            next.bluetooth = adapter->find("Powered") ? adapter->find("Powered")->asBool().value_or(false) : false;
            return;
        }
}

// The first of the session's inhibitors that is on the bus.
void readInhibitor(DesktopBus& session, Snapshot& next) {
    // The order is the preference: the session manager is asked only if the screen saver's name
    // has no owner.
    for (const char* name : {screenSaver, sessionManager}) {
        auto owned = session.callAndWait({"org.freedesktop.DBus",
                                          "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus",
                                          "NameHasOwner",
                                          {BusValue::string(name)},
                                          busTimeout});
        if (owned && !owned->empty() && owned->front().asBool() == true) {
            next.inhibitor = name;
            return;
        }
    }
}

void readDesktopIcons(Snapshot& next) {
    // Xfce draws its icons by the desktop's style: 0 draws none, 2 (its
    // default, also when the property was never set) the file icons.
    if (runsDesktop("XFCE")) {
        if (auto style = runTool("xfconf-query", {"-c", "xfce4-desktop", "-p", "/desktop-icons/style"})) {
            // The query fails when the property was never set, and that counts as shown. If the
            // tool gives no result at all, iconsSwitch stays empty and the switch is unavailable.
            next.iconsHidden = style->succeeded() && trimmed(style->standardOutput) == "0";
            next.iconsSwitch = "xfdesktop";
        }
        return;
    }
    if (!runsDesktop("GNOME"))
        return;
    // The desktop-icons extension draws them while it is enabled.
    if (auto all = runTool("gnome-extensions", {"list"}); all && all->succeeded()) {
        // Two lists are needed: the full one tells which extension is installed and so can be
        // switched, the second whether it draws now. Installed but not enabled means the icons are
        // hidden.
        const auto enabled = runTool("gnome-extensions", {"list", "--enabled"});
        for (const char* extension : desktopIconExtensions)
            if (listed(all->standardOutput, extension)) {
                next.iconsSwitch = extension;
                next.iconsHidden = !(enabled && enabled->succeeded() && listed(enabled->standardOutput, extension));
                return;
            }
    }
}

} // namespace

// Runs on the queue and uses no member but `tools`, which doesn't change after construction.
// `last` is left to the main queue, so the new state is built apart and handed over whole.
DesktopQuickToggleSystem::Snapshot DesktopQuickToggleSystem::read() {
    Snapshot next;
    DesktopBus* session = tools.session;
    DesktopBus* system = tools.system;
    readDarkness(session, next);
    readMute(next);
    if (system) {
        readNetworkManagerWifi(*system, next);
        readBluezAdapter(*system, next);
    }
    // The radio switches are read only where the bus service gave nothing. The setters follow the
    // same two fields, so a switch is written through the channel it was read from.
    if (!next.wifiThroughNetworkManager)
        next.wifi = radioState(tools.rfkillFolder, "wlan");
    if (next.adapter.empty())
        next.bluetooth = radioState(tools.rfkillFolder, "bluetooth");
    if (session)
        readInhibitor(*session, next);
    readDesktopIcons(next);
    return next;
}

// The completion comes later through the main queue, also when there is no switch to use. It gets
// no value on success and a text on failure, and it isn't called once this object is gone.
void DesktopQuickToggleSystem::setDesktopIconsHidden(bool hidden,
                                                     std::function<void(std::optional<std::string>)> completion) {
    // Copied before queueing, because `last` is replaced on the main queue while the work runs
    // elsewhere.
    const std::string switchName = last.iconsSwitch;
    std::weak_ptr<bool> weak = alive;
    queue.async([this, weak, hidden, switchName, completion = std::move(completion)] {
        std::optional<ProcessResult> result;
        // "-n -t int" creates the property if it was never set; without them the first switch on a
        // fresh desktop would fail.
        if (switchName == "xfdesktop")
            result = runTool("xfconf-query", {"-c", "xfce4-desktop", "-p", "/desktop-icons/style", "-n", "-t", "int",
                                              "-s", hidden ? "0" : "2"});
        else if (!switchName.empty())
            result = runTool("gnome-extensions", {hidden ? "disable" : "enable", switchName});
        std::optional<std::string> problem;
        if (switchName.empty())
            problem = "The desktop's icons can't be hidden from here.";
        else if (!result || !result->succeeded())
            problem = "The desktop icons couldn't be " + std::string(hidden ? "hidden" : "shown") + ": " +
                      failureText(result);
        MainQueue::shared().post([this, weak, problem, completion] {
            if (!weak.lock())
                return;
            completion(problem);
            sample();
        });
    });
}

// One read at a time: calls made while one is pending do nothing, so a burst of signals costs a
// single read. The flag is cleared on the main queue just before publishing, which lets an
// observer ask for the next sample.
void DesktopQuickToggleSystem::sample() {
    if (sampling)
        return;
    sampling = true;
    std::weak_ptr<bool> weak = alive;
    queue.async([this, weak] {
        Snapshot next = read();
        MainQueue::shared().post([this, weak, next] {
            if (!weak.lock())
                return;
            sampling = false;
            publish(next);
        });
    });
}

// Keeps a new state and tells the observer, but stays silent when nothing changed. The first
// sample is announced even if it equals the defaults, since until then nobody could tell them from
// a real answer.
void DesktopQuickToggleSystem::publish(Snapshot next, std::optional<std::string> problem) {
    if (sampled && next == last && !problem)
        return;
    // Stored before the observer is called, because the observer reads the new state back through
    // the getters.
    last = std::move(next);
    sampled = true;
    if (observer)
        observer(std::move(problem));
}

// Ends a switch made on the queue. A problem goes straight to the observer, since after a failed
// switch the state is often unchanged and publish() would say nothing. The sample follows in both
// cases.
void DesktopQuickToggleSystem::report(std::optional<std::string> problem) {
    std::weak_ptr<bool> weak = alive;
    MainQueue::shared().post([this, weak, problem] {
        if (!weak.lock())
            return;
        if (problem && observer)
            observer(problem);
        sample();
    });
}

void DesktopQuickToggleSystem::setObserver(std::function<void(std::optional<std::string>)> handler) {
    observer = std::move(handler);
}

bool DesktopQuickToggleSystem::darkModeAvailable() { return last.darkWritable; }
bool DesktopQuickToggleSystem::keepAwakeAvailable() { return !last.inhibitor.empty(); }
// Without an answer the desktop counts as light; the other getters pass the missing value on.
bool DesktopQuickToggleSystem::isDark() { return last.dark.value_or(false); }
std::optional<bool> DesktopQuickToggleSystem::isMuted() { return last.muted; }
std::optional<bool> DesktopQuickToggleSystem::wifiPower() { return last.wifi; }
std::optional<bool> DesktopQuickToggleSystem::bluetoothPower() { return last.bluetooth; }

// Light is written as "default", no preference, which readDarkness() reads back as not dark. The
// completion gets the failure text or nothing, and the sample after it picks up the new state.
void DesktopQuickToggleSystem::setDark(bool dark, std::function<void(std::optional<std::string>)> completion) {
    std::weak_ptr<bool> weak = alive;
    queue.async([this, weak, dark, completion = std::move(completion)] {
        auto result = runTool("gsettings",
                              {"set", "org.gnome.desktop.interface", "color-scheme", dark ? "prefer-dark" : "default"});
        std::optional<std::string> problem;
        if (!result || !result->succeeded())
            problem = "Dark Mode couldn't be switched: " + failureText(result);
        MainQueue::shared().post([this, weak, problem, completion] {
            if (!weak.lock())
                return;
            completion(problem);
            sample();
        });
    });
}

// True means only that the switch was queued. A failure arrives later through the observer, by way
// of report().
bool DesktopQuickToggleSystem::setMuted(bool muted) {
    const std::string tool = last.muteTool;
    if (tool.empty())
        return false;
    // The tool that answered the last read is used again, so both act on the same sound server.
    queue.async([this, tool, muted] {
        const std::string value = muted ? "1" : "0";
        auto result = tool == "wpctl" ? runTool("wpctl", {"set-mute", "@DEFAULT_AUDIO_SINK@", value})
                                      : runTool("pactl", {"set-sink-mute", "@DEFAULT_SINK@", value});
        if (!result || !result->succeeded())
            report(std::string("The sound output in use can't be muted from here."));
        else
            report(std::nullopt);
    });
    return true;
}

// Always returns no problem, because the outcome isn't known yet; failures reach the observer
// through report().
std::optional<std::string> DesktopQuickToggleSystem::setWifiPower(bool on) {
    const bool throughNetworkManager = last.wifiThroughNetworkManager;
    queue.async([this, on, throughNetworkManager] {
        const std::string prefix = "Wi-Fi couldn't be turned " + std::string(on ? "on" : "off") + ": ";
        // This flag is set only by a read over the system bus, so tools.system isn't null here.
        if (throughNetworkManager) {
            auto set = tools.system->callAndWait(BusCall::setProperty(
                networkManager, networkManagerPath, networkManager, "WirelessEnabled", BusValue::makeBoolean(on)));
            report(set ? std::nullopt : std::optional<std::string>(prefix + set.error().message));
            return;
        }
        auto switched = switchRadios(tools.rfkillDevice, RFKILL_TYPE_WLAN, on);
        report(switched ? std::nullopt : std::optional<std::string>(prefix + switched.error().message));
    });
    return std::nullopt;
}

bool DesktopQuickToggleSystem::setBluetoothPower(bool on) {
    const std::string adapter = last.adapter;
    // Tests for a missing value, not for off: a radio that is off holds false and can still be
    // switched on. Only a machine with neither an adapter nor a radio is refused.
    if (adapter.empty() && !last.bluetooth)
        return false;
    queue.async([this, on, adapter] {
        const std::string prefix = "Bluetooth couldn't be turned " + std::string(on ? "on" : "off") + ": ";
        if (!adapter.empty()) {
            auto set = tools.system->callAndWait(
                BusCall::setProperty("org.bluez", adapter, "org.bluez.Adapter1", "Powered", BusValue::makeBoolean(on)));
            report(set ? std::nullopt : std::optional<std::string>(prefix + set.error().message));
            return;
        }
        auto switched = switchRadios(tools.rfkillDevice, RFKILL_TYPE_BLUETOOTH, on);
        report(switched ? std::nullopt : std::optional<std::string>(prefix + switched.error().message));
    });
    return true;
}

bool DesktopQuickToggleSystem::confirmBluetoothOff() {
    return tools.confirmBluetoothOff ? tools.confirmBluetoothOff() : true;
}

// Returns a number of our own at once, while the desktop's cookie comes later. Say it returns 1
// and `cookies` holds 1 → 0; the answer 42 makes that 1 → 42, and releasing 1 sends 42 back. If 1
// is released before the answer, its entry is gone, and the callback sends 42 back itself.
std::optional<std::uint32_t> DesktopQuickToggleSystem::createAwakeAssertion(const std::string& name) {
    const std::string inhibitor = last.inhibitor;
    if (inhibitor.empty() || !tools.session)
        return std::nullopt;
    const std::uint32_t assertion = nextAssertion++;
    // Entered before the call goes out, because the callback takes a missing entry to mean the
    // assertion was released.
    cookies[assertion] = 0;
    BusCall call =
        inhibitor == screenSaver
            ? BusCall{screenSaver,
                      "/org/freedesktop/ScreenSaver",
                      screenSaver,
                      "Inhibit",
                      {BusValue::string("Harbex"), BusValue::string(name)},
                      busTimeout} // Flag 8 inhibits idleness.
            : BusCall{sessionManager,
                      "/org/gnome/SessionManager",
                      sessionManager,
                      "Inhibit",
                      {BusValue::string("Harbex"), BusValue::uint32(0), BusValue::string(name), BusValue::uint32(8)},
                      busTimeout};
    std::weak_ptr<bool> weak = alive;
    // The inhibitor is captured and not looked up, since an early release has already erased it
    // from cookieOwners.
    tools.session->call(std::move(call), [this, weak, assertion, inhibitor](BusReply reply) {
        if (!weak.lock())
            return;
        const auto cookie = reply && !reply->empty() ? reply->front().integer() : std::nullopt;
        if (!cookie) {
            cookies.erase(assertion);
            if (observer)
                observer(std::string("macOS didn't allow keeping the Mac awake."));
            return;
        }
        auto held = cookies.find(assertion);
        if (held != cookies.end()) {
            held->second = static_cast<std::uint32_t>(*cookie);
            return;
        }
        // Released before the desktop answered.
        const bool saver = inhibitor == screenSaver;
        tools.session->call({inhibitor,
                             saver ? "/org/freedesktop/ScreenSaver" : "/org/gnome/SessionManager",
                             inhibitor,
                             saver ? "UnInhibit" : "Uninhibit",
                             {BusValue::uint32(static_cast<std::uint32_t>(*cookie))}});
    });
    cookieOwners[assertion] = inhibitor;
    return assertion;
}

// An unknown number, or one released before, is ignored, so releasing twice does no harm.
void DesktopQuickToggleSystem::releaseAwakeAssertion(std::uint32_t assertion) {
    auto held = cookies.find(assertion);
    if (held == cookies.end())
        return;
    // Copied first, because erasing the entry makes `held` invalid.
    const std::uint32_t cookie = held->second;
    cookies.erase(held);
    const std::string inhibitor = cookieOwners[assertion];
    cookieOwners.erase(assertion);
    if (cookie == 0 || !tools.session)
        return; // the answer still on its way releases it
    // The two services spell the method differently, "UnInhibit" and "Uninhibit", and D-Bus names
    // are case-sensitive. The cookie must go back to the service that issued it, even if `last`
    // names another by now.
    const bool saver = inhibitor == screenSaver;
    tools.session->call({inhibitor,
                         saver ? "/org/freedesktop/ScreenSaver" : "/org/gnome/SessionManager",
                         inhibitor,
                         saver ? "UnInhibit" : "Uninhibit",
                         {BusValue::uint32(cookie)}});
}

} // namespace harbex
