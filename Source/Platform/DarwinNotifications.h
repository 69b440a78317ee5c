#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harbex {

// System-wide named notifications without data, posted by one process and seen
// by every observing process of the same user (the helper program and the
// application). Observers are called on the main queue.
class DarwinNotifications {
public:
    // The bus in the user's runtime folder.
    static DarwinNotifications& shared();
    virtual ~DarwinNotifications() = default;

    // Never fails: a notification nobody observes is simply gone.
    virtual void post(const std::string& name) = 0;
    [[nodiscard]] virtual Subscription observe(const std::string& name, std::function<void()> handler) = 0;
};

// The in-process stand-in for tests: posting reaches this object's observers only.
class InProcessDarwinNotifications : public DarwinNotifications {
public:
    InProcessDarwinNotifications();
    ~InProcessDarwinNotifications() override;
    void post(const std::string& name) override;
    Subscription observe(const std::string& name, std::function<void()> handler) override;
    std::vector<std::string> posted;

private:
    struct Observers;
    std::shared_ptr<Observers> observers;
};

// The bus across processes: a folder only the user can enter ($XDG_RUNTIME_DIR/
// harbex-notifications, else /tmp/harbex-notifications-<uid>, 0700) holding one
// Unix datagram socket per observing process. Posting sends the name to every
// socket there; a socket nobody listens on any more is removed. A folder that
// belongs to someone else or is open to others is refused, and a datagram from
// another user is dropped, so no one else can inject notifications.
class SocketDarwinNotifications : public DarwinNotifications {
public:
    // The user's bus folder.
    static std::string defaultFolder();

    explicit SocketDarwinNotifications(std::string folder = defaultFolder());
    ~SocketDarwinNotifications() override;

    void post(const std::string& name) override;
    Subscription observe(const std::string& name, std::function<void()> handler) override;

    const std::string& folderPath() const { return folder; }

private:
    bool ensureFolder() const;
    bool startListening();
    void listen();

    std::string folder;
    std::string socketPath;
    int socketDescriptor = -1;
    int wakePipe[2] = {-1, -1};
    std::thread listener;

    struct Handlers;
    std::shared_ptr<Handlers> handlers;
};

} // namespace harbex
