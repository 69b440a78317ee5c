/*
 * Runs a private sway compositor without a screen, so that tests can open real Wayland windows and
 * inspect them. start() writes a configuration into a temporary folder, launches sway, waits until
 * it answers, and then points this process's environment at it, which later children inherit.
 * Queries and commands go through swaymsg child processes whose JSON output is parsed. stop() ends
 * the clients, then sway, and puts the environment back; a failed start goes through it as well
 * once the folder exists.
 */
#include "Support/HeadlessSway.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harbex::testing {

namespace {

// The variables start() changes in this process. One that start() sets or unsets has to be listed
// here, or stop() will not restore it.
constexpr std::array<const char*, 4> kVariables{"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_RUNTIME_DIR", "DISPLAY"};

// Searches fixed folders in this order and ignores PATH; the first executable match wins.
std::optional<std::string> found(const char* program) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin"}) {
        const std::string path = std::string(folder) + "/" + program;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

// This process's environment with `replaced` set (an empty value unsets it).
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& replaced) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // The "=" makes the whole name match: a change to DISPLAY drops DISPLAY=:0 but keeps
        // DISPLAY_MODE=1.
        const bool overridden = std::any_of(replaced.begin(), replaced.end(),
                                            [&](const auto& change) { return text.starts_with(change.first + "="); });
        if (!overridden)
            result.emplace_back(text);
    }
    for (const auto& [name, value] : replaced)
        if (!value.empty())
            result.push_back(name + "=" + value);
    return result;
}

// Starts `argv[0]` (a full path) with `environment`, its output appended to
// `log` (or captured through `capture`, a pipe's write end). -1 on failure.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& log, int capture = -1) {
    // These pointers borrow from `arguments` and `environment`, which outlive the posix_spawn
    // call. Both arrays must end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture >= 0)
        posix_spawn_file_actions_adddup2(&actions, capture, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard output and error open the log separately, so O_APPEND is what keeps them from
    // overwriting each other's text.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Each child leads a process group of its own, so that ending it ends what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid, which is why end() can signal -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number and 0 on success; it does not report failure through -1.
    return failed ? -1 : pid;
}

// Does not block, and reaps the child when it has ended. ECHILD means there is no such child left
// to wait for, so it counts as exited. After a true result the pid must not be signalled again,
// since the system may reuse it.
bool exited(pid_t pid) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    return got == pid || (got < 0 && errno == ECHILD);
}

// Ends `pid`'s group with SIGTERM, then SIGKILL when it lingers, and reaps it.
void end(pid_t pid) {
    // With pid 0 the kill below would hit our own process group, and with -1 it would hit process
    // 1.
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    // On success exited() has already reaped the child, so only the SIGKILL path needs a waitpid
    // of its own.
    if (!waitUntil([&] { return exited(pid); }, std::chrono::seconds(5))) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string tail(const std::string& path, std::size_t lines) {
    std::ifstream file(path);
    std::vector<std::string> kept;
    for (std::string line; std::getline(file, line);) {
        kept.push_back(line);
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::string text;
    for (const std::string& line : kept)
        text += "\n  " + line;
    return text;
}

// Walks sway's tree depth first and appends a window for each node that has an app_id key, a
// parent before its children. Workspaces and outputs are passed over but still searched for
// children.
void collect(const nlohmann::json& node, std::vector<HeadlessSway::Window>& into) {
    if (!node.is_object())
        return;
    if (node.contains("app_id") && node.value("type", "") != "workspace" && node.value("type", "") != "output") {
        HeadlessSway::Window window;
        window.id = node.value("id", 0L);
        // app_id and name can be JSON null, on which value() with a string default would throw,
        // hence the type checks.
        if (node["app_id"].is_string())
            window.appId = node["app_id"].get<std::string>();
        if (node.contains("name") && node["name"].is_string())
            window.title = node["name"].get<std::string>();
        window.pid = node.value("pid", -1);
        window.focused = node.value("focused", false);
        window.visible = node.value("visible", false);
        window.fullScreen = node.value("fullscreen_mode", 0) != 0;
        if (const auto rect = node.find("rect"); rect != node.end() && rect->is_object()) {
            window.x = rect->value("x", 0);
            window.y = rect->value("y", 0);
            window.width = rect->value("width", 0);
            window.height = rect->value("height", 0);
        }
        into.push_back(std::move(window));
    }
    for (const char* children : {"nodes", "floating_nodes"})
        if (const auto found = node.find(children); found != node.end() && found->is_array())
            for (const auto& child : *found)
                collect(child, into);
}

} // namespace

// What lives from start() to stop(). A null value in `environment` means the variable was unset.
// The list is filled only once sway is up, so a failed start restores nothing. An empty `grim` or
// `foot` means the program was not found.
struct HeadlessSway::Saved {
    TemporaryFolder folder{"harbex-sway"};
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string swaymsg, grim, foot;
    std::string log() const { return folder / "sway.log"; }
};

HeadlessSway::HeadlessSway() = default;
// Stopping here ends sway and restores the environment even when a test returns early.
HeadlessSway::~HeadlessSway() { stop(); }

// Names the first missing program that start() cannot do without. grim and foot are optional:
// without them screenshot() returns false and startFoot() returns -1.
std::optional<std::string> HeadlessSway::unavailable() {
    for (const char* program : {"sway", "swaymsg"})
        if (!found(program))
            return std::string(program) + " is not installed (scripts/setup.sh installs sway, grim and foot)";
    return std::nullopt;
}

// The static empty string gives the reference something to refer to before start(). A reference
// obtained while running ends with stop().
const std::string& HeadlessSway::runtimeFolder() const {
    static const std::string none;
    return saved ? saved->folder.path : none;
}

// Reads the log before stop(), which drops `saved` and with it the path. `reason` survives stop(),
// so the caller can still show it.
bool HeadlessSway::fail(std::string why) {
    const std::string log = saved ? saved->log() : std::string();
    reason = std::move(why);
    if (!log.empty())
        reason += tail(log, 8);
    stop();
    return false;
}

// A second call while running returns true and ignores its options. This process's environment is
// changed last, after sway has answered, so a failed start leaves it as it was.
bool HeadlessSway::start(Options options) {
    if (running())
        return true;
    if (const auto missing = unavailable()) {
        reason = *missing;
        return false;
    }
    saved = std::make_unique<Saved>();
    Saved& s = *saved;
    s.swaymsg = *found("swaymsg");
    s.grim = found("grim").value_or("");
    s.foot = found("foot").value_or("");
    // libwayland wants the runtime folder to be the user's alone.
    ::chmod(s.folder.path.c_str(), 0700);

    // A fixed size at position 0 0 and no borders make window coordinates predictable. The
    // caller's lines come last, so they can alter these defaults.
    std::ostringstream config;
    config << "xwayland disable\n"
           << "output HEADLESS-1 resolution " << options.width << "x" << options.height << " position 0 0\n"
           << "default_border none\n"
           << "focus_follows_mouse no\n";
    for (const std::string& line : options.configuration)
        config << line << "\n";
    const std::string configPath = s.folder.file("config", config.str());
    // We choose the IPC path and hand it to sway as SWAYSOCK, so there is no need to search for a
    // name that sway made up.
    socket = s.folder / "sway-ipc.sock";

    // Sway refuses to run as root: there it runs in a user namespace of its own,
    // as an ordinary user that maps to us outside (its sockets are ours to open).
    std::vector<std::string> arguments;
    if (::geteuid() == 0) {
        const auto unshare = found("unshare");
        if (!unshare)
            return fail("sway does not run as root and unshare (util-linux) is missing");
        // unshare replaces itself with sway when not told to fork, so the spawned pid is still the
        // compositor's.
        arguments = {*unshare, "--user", "--map-user=1000", "--map-group=1000"};
    }
    arguments.insert(arguments.end(), {*found("sway"), "--config", configPath});
    // Headless backend, no input devices and software rendering let sway run on a machine without
    // screen or GPU. The empty values remove the surrounding session's sockets, so sway does not
    // see them.
    const std::vector<std::string> environment = environmentWith({{"XDG_RUNTIME_DIR", s.folder.path},
                                                                  {"SWAYSOCK", socket},
                                                                  {"WLR_BACKENDS", "headless"},
                                                                  {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                                  {"WLR_RENDERER", "pixman"},
                                                                  {"WLR_HEADLESS_OUTPUTS", "1"},
                                                                  {"WAYLAND_DISPLAY", ""},
                                                                  {"DISPLAY", ""},
                                                                  {"I3SOCK", ""}});
    compositor = spawn(arguments, environment, s.log());
    if (compositor <= 0)
        return fail("sway could not be started");

    // Up once its Wayland socket exists and its IPC answers with the output active.
    const bool up = waitUntil(
        [&] {
            // True here only ends the wait early. Since exited() has reaped the process, the pid
            // is cleared, and the check after the wait uses that to tell a dead sway from a ready
            // one.
            if (exited(compositor)) {
                compositor = -1;
                return true;
            }
            // Sway picks the name itself, for example wayland-1, with wayland-1.lock beside it.
            // Once found it is kept for later rounds.
            if (display.empty())
                for (const auto& entry : std::filesystem::directory_iterator(s.folder.path)) {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket())
                        display = name;
                }
            if (display.empty() || !std::filesystem::exists(socket))
                return false;
            // Each call runs a swaymsg process, so it waits until both sockets exist. An answer
            // alone is not enough: the first output must be active too.
            const auto answer = outputs();
            return answer && answer->is_array() && !answer->empty() && (*answer)[0].value("active", false);
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    // Has to come before the test of `up`, which is also true when sway has exited.
    if (compositor <= 0)
        return fail("sway exited while starting:");
    if (!up)
        return fail("sway did not come up within 20 seconds:");

    // All old values are recorded before the first is overwritten.
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        s.environment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
    ::setenv("SWAYSOCK", socket.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", s.folder.path.c_str(), 1);
    ::unsetenv("DISPLAY");
    return true;
}

// The order matters: clients end while their compositor still runs, and `saved` and `socket` go
// last because command() needs both. With nothing running it has no effect, so repeated calls do
// no harm.
void HeadlessSway::stop() {
    for (const pid_t client : clients)
        end(client);
    clients.clear();
    if (compositor > 0) {
        // The result is ignored because sway may quit before it replies; the wait below decides
        // whether force is needed.
        command("exit");
        if (!waitUntil([&] { return exited(compositor); }, std::chrono::seconds(5)))
            end(compositor);
        compositor = -1;
    }
    if (saved)
        for (const auto& [name, value] : saved->environment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    saved.reset();
    // start() looks for a socket only while `display` is empty, so a leftover name would be taken
    // for the next compositor's.
    display.clear();
    socket.clear();
}

// Runs swaymsg to its end and returns its output and exit status. It returns early with an
// untouched Result if nothing was started or the pipe or process could not be made.
HeadlessSway::Result HeadlessSway::message(const std::string& type, const std::string& payload) const {
    Result result;
    if (!saved || socket.empty())
        return result;
    // The socket is named explicitly because start() calls this before it sets SWAYSOCK in our
    // environment.
    std::vector<std::string> arguments{saved->swaymsg, "--socket", socket, "--raw", "-t", type};
    if (!payload.empty())
        arguments.push_back(payload);
    int pipe[2];
    // O_CLOEXEC keeps the pipe's ends out of child programs; the copy made on descriptor 1 stays
    // open across exec.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return result;
    // Our write end is closed straight after, or the read loop would never see the end of the
    // output.
    const pid_t pid = spawn(arguments, environmentWith({}), saved->log(), pipe[1]);
    ::close(pipe[1]);
    if (pid <= 0) {
        ::close(pipe[0]);
        return result;
    }
    char buffer[65536];
    // Reads everything before waitpid. Waiting first could hang: a large tree fills the pipe, and
    // swaymsg would block on writing while we block on it.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Sway answers with one entry for each command in the text, so "a; b" gives two, and both must
// succeed. An empty or malformed answer counts as failure.
bool HeadlessSway::command(const std::string& text) const {
    const Result result = message("command", text);
    if (!result.succeeded())
        return false;
    // The last argument, false, turns a parse error into a discarded value instead of an
    // exception; that value is not an array.
    const auto answer = nlohmann::json::parse(result.output, nullptr, false);
    if (!answer.is_array() || answer.empty())
        return false;
    return std::all_of(answer.begin(), answer.end(), [](const auto& part) { return part.value("success", false); });
}

std::optional<nlohmann::json> HeadlessSway::tree() const {
    const Result result = message("get_tree");
    auto answer = nlohmann::json::parse(result.output, nullptr, false);
    if (!result.succeeded() || answer.is_discarded())
        return std::nullopt;
    return answer;
}

// Also serves start() as its readiness probe, where nullopt just means that sway does not answer
// yet.
std::optional<nlohmann::json> HeadlessSway::outputs() const {
    const Result result = message("get_outputs");
    auto answer = nlohmann::json::parse(result.output, nullptr, false);
    if (!result.succeeded() || answer.is_discarded())
        return std::nullopt;
    return answer;
}

// Empty both when there are no windows and when sway gave no usable answer.
std::vector<HeadlessSway::Window> HeadlessSway::windows() const {
    std::vector<Window> result;
    if (const auto root = tree())
        collect(*root, result);
    return result;
}

// Returns the first match in tree order when several windows share an app id.
std::optional<HeadlessSway::Window> HeadlessSway::window(const std::string& appId) const {
    for (Window& window : windows())
        if (window.appId == appId)
            return std::move(window);
    return std::nullopt;
}

bool HeadlessSway::waitForWindow(const std::string& appId) const {
    return waitUntil([&] { return window(appId).has_value(); }, std::chrono::seconds(10),
                     std::chrono::milliseconds(20));
}

// A bare name is looked up with found(); one containing a slash is used as it stands. The client
// finds sway through our own environment, set by start(), and joins `clients` so that stop() ends
// it.
pid_t HeadlessSway::startClient(const std::string& program, const std::vector<std::string>& arguments) {
    if (!running())
        return -1;
    std::vector<std::string> argv{program.find('/') == std::string::npos ? found(program.c_str()).value_or(program)
                                                                         : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(argv, environmentWith({}), saved->folder / "clients.log");
    if (pid > 0)
        clients.push_back(pid);
    return pid;
}

// Runs a long sleep instead of a shell, so the window stays open and nothing in the terminal
// changes its title.
pid_t HeadlessSway::startFoot(const std::string& appId, const std::string& title) {
    if (!saved || saved->foot.empty())
        return -1;
    // No user configuration: the system's defaults, the same on every machine.
    return startClient(saved->foot,
                       {"--config=/dev/null", "--app-id=" + appId, "--title=" + title, "sleep", "1000000"});
}

// Pids that startClient() did not record are ignored, so an unrelated process is never signalled.
void HeadlessSway::stopClient(pid_t pid) {
    const auto found = std::find(clients.begin(), clients.end(), pid);
    if (found == clients.end())
        return;
    clients.erase(found);
    end(pid);
}

// An unknown pid counts as exited, including one already stopped or reported. Dropping a reaped
// pid from the list keeps stop() from signalling a number that may since belong to another
// process.
bool HeadlessSway::clientExited(pid_t pid) {
    const auto found = std::find(clients.begin(), clients.end(), pid);
    if (found == clients.end())
        return true;
    if (!exited(pid))
        return false;
    clients.erase(found);
    return true;
}

bool HeadlessSway::screenshot(const std::string& path, const std::string& geometry) const {
    if (!saved || saved->grim.empty() || !running())
        return false;
    std::vector<std::string> arguments{saved->grim};
    // Geometry takes grim's form "x,y widthxheight", such as "10,20 300x200"; without it grim
    // captures all outputs.
    if (!geometry.empty())
        arguments.insert(arguments.end(), {"-g", geometry});
    arguments.push_back(path);
    const pid_t pid = spawn(arguments, environmentWith({}), saved->log());
    if (pid <= 0)
        return false;
    // Blocks until grim ends. Success needs a normal exit with status 0 and a file at `path`.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(path);
}

} // namespace harbex::testing
