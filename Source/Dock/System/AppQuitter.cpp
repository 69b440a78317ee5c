#include "Dock/System/AppQuitter.h"

namespace harbex::AppQuitter {

namespace {
QuitCallback& callback() {
    static QuitCallback current;
    return current;
}
} // namespace

void setOnQuit(QuitCallback newCallback) { callback() = std::move(newCallback); }

const QuitCallback& onQuit() { return callback(); }

bool quit(const RunningApplicationRef& app) {
    if (!app)
        return false;
    if (auto announce = callback())
        announce(app);
    return app->terminate();
}

bool forceQuit(const RunningApplicationRef& app) {
    if (!app)
        return false;
    if (auto announce = callback())
        announce(app);
    return app->forceTerminate();
}

} // namespace harbex::AppQuitter
