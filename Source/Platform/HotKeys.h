#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

// System-wide hot keys: a key combination that reaches this application
// whichever application is in front. The simulated system keeps the
// registrations, lets another application hold a combination, and lets tests
// (and the demo world) press keys; where the desktop grabs keys itself (X11)
// or hands them out (the global-shortcuts portal of a Wayland desktop), it
// also takes them there. Main thread only.
class HotKeys {
public:
    // Modifier bits, as the Mac's event manager numbers them.
    static constexpr std::uint32_t controlKey = 4096;
    static constexpr std::uint32_t optionKey = 2048;
    static constexpr std::uint32_t commandKey = 256;
    static constexpr std::uint32_t shiftKey = 512;

    struct HotKey {
        std::uint32_t keyCode = 0; // a Mac virtual key code
        std::uint32_t modifiers = 0;
        std::uint32_t signature = 0; // four characters naming the owner
        std::uint32_t id = 0;
        // What the key does, where the desktop shows it to the user (the portal's list).
        std::string description;

        bool operator==(const HotKey&) const = default;
    };

    // Where the keys are heard: on the whole desktop (the simulated Mac, X11's
    // grabs, the portal's shortcuts), or only while Harbex has the keyboard (a
    // Wayland desktop without the portal), which the settings say.
    enum class Reach { desktop, insideHarbex };
    Reach reach() const { return reach_; }
    void setReach(Reach reach) { reach_ = reach; }

    // The character of a Mac virtual key code of the main keyboard's digits and
    // letters, as a US layout places them ('1', 'a'); none for other keys.
    static std::optional<char> keyCharacter(std::uint32_t keyCode);
    using Reference = int;

    // The desktop's own key grabbing, where it has one: a combination that
    // another program holds is refused there as it is in the simulation. A
    // grabbed key pressed anywhere comes back through `press`.
    class System {
    public:
        virtual ~System() = default;
        // False when another program holds the combination (or it cannot be had).
        virtual bool grab(const HotKey& key) = 0;
        virtual void release(const HotKey& key) = 0;
    };
    // Takes over the keys from now on; none goes back to the simulation alone.
    void useSystem(std::unique_ptr<System> system);

    // Receives the signature and id of every registered key pressed.
    using Handler = std::function<void(std::uint32_t signature, std::uint32_t id)>;

    static HotKeys& shared();
    // Tests start over: no handler, no keys, nothing held by others.
    static void resetShared();

    // The application's handler for hot-key presses; set once, never removed.
    void installHandler(Handler handler);
    bool hasHandler() const { return static_cast<bool>(handler); }

    // None when the combination is already taken (by us or another application).
    std::optional<Reference> registerHotKey(const HotKey& key);
    void unregisterHotKey(Reference reference);
    std::vector<HotKey> registered() const;

    // Simulated system: another application holds this combination.
    void holdByAnotherApplication(std::uint32_t keyCode, std::uint32_t modifiers);
    // Simulated system: the user presses the combination. True when one of our
    // registered keys consumed it (the handler ran); false when it went on to
    // the frontmost application.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);

private:
    Handler handler;
    std::unique_ptr<System> system;
    std::map<Reference, HotKey> keys;
    std::set<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
    Reference nextReference = 1;
    Reach reach_ = Reach::desktop;
};

} // namespace harbex
