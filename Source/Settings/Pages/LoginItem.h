#pragma once

#include "Foundation/Published.h"
#include "Foundation/UserDefaults.h"
#include "Shell/ShellSettings.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace harbex {

class SerialQueue;

// Whether the application opens when the user logs in: the system's answer,
// published on the main thread, and the one place that changes it.
class LoginItem {
public:
    enum class State { off, on, needsApproval, unavailable };

    // The system calls, run off the main thread.
    struct System {
        std::function<int()> status; // the raw status: 0 off, 1 on, 2 needs approval, 3 not found
        std::function<void()> registerItem;
        std::function<void()> unregisterItem;
        static System live();
    };

    static LoginItem& shared();
    static void resetShared();

    explicit LoginItem(System system = System::live());
    ~LoginItem();

    Published<State> state{State::off};

    static State stateOf(int rawStatus);

    // Reads the system's status in the background and publishes it when it differs.
    void refresh();
    // Shows the new value at once, then registers or unregisters in the background
    // and publishes what the system reports afterwards.
    void setEnabled(bool enabled);
    // Turns the item on for a fresh installation, once per installation.
    void applyDefaultOnce(bool freshInstall, UserDefaults& defaults);

private:
    void publishAfterwards(std::uint64_t request);

    System system;
    // Registration, unregistration and status reads run here one after another,
    // so the system always ends up as the last request asked.
    std::unique_ptr<SerialQueue> queue;
    std::uint64_t lastRequest = 0; // main thread
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
