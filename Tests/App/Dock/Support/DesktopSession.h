#pragma once

#include "App/Dock/Support/PrivateXServer.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Foundation/Process.h"
#include "Platform/DesktopApps.h"
#include "Platform/PlatformWorld.h"
#include "Platform/WindowServer.h"
#include "Platform/X11Desktop.h"
#include "Support/PrivateBus.h"

#include <QGuiApplication>

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace harbex::testing {

// The dock on a Linux desktop session of its own: the private Xvfb of the test
// program with openbox managing it, a private session bus, and XDG folders
// holding the apps' desktop entries, an icon theme and the user's default
// apps. The workspace follows the X server's windows, so real X11 clients
// started here become running apps as they would on the user's desktop.
class DesktopSession : public DockModelWorld {
protected:
    // The icon theme is read once per program, so the data folder is the program's.
    static const std::string& dataHome() {
        static TemporaryFolder folder{"harbex-desktop-data"};
        static const std::string path = folder / "data";
        return path;
    }
    std::string applications = dataHome() + "/applications";
    std::string bin = folder / "bin";
    std::string config = folder / "config";
    PrivateBus bus;
    // Set once the window manager runs: it reads its own settings from the system's folders.
    std::vector<std::unique_ptr<ScopedEnvironment>> session;
    WindowServer windowServer;
    std::vector<RunningProcess> clients;

    void SetUp() override {
        DockModelWorld::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server (Xvfb) to run on";
        if (bus.address.empty())
            GTEST_SKIP() << "no bus daemon for a session bus";
        if (!PrivateXServer::shared().startWindowManager())
            GTEST_SKIP() << "no window manager (openbox)";
        for (const auto& [name, value] :
             std::vector<std::pair<const char*, std::string>>{{"XDG_DATA_HOME", dataHome()},
                                                              {"XDG_DATA_DIRS", folder / "system-data"},
                                                              {"XDG_CONFIG_HOME", config},
                                                              {"XDG_CONFIG_DIRS", folder / "system-config"},
                                                              {"XDG_CURRENT_DESKTOP", "XFCE"},
                                                              {"DBUS_SESSION_BUS_ADDRESS", bus.address}})
            session.push_back(std::make_unique<ScopedEnvironment>(name, value));
        std::filesystem::remove_all(applications);
        EXPECT_TRUE(FileSystem::createDirectories(applications));
        EXPECT_TRUE(FileSystem::createDirectories(bin));
        writeIconTheme();
        DesktopApps::forgetShared();
        PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
        std::shared_ptr<X11Desktop> x11 = X11Desktop::connect();
        ASSERT_TRUE(x11);
        workspace->followDesktop(x11, windowServer);
    }
    void TearDown() override {
        for (auto& client : clients)
            ::kill(client.pid(), SIGKILL);
        for (auto& client : clients)
            client.waitFor(5);
        model.reset();
        workspace.reset();
        PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
        DesktopApps::forgetShared();
        PrivateXServer::shared().stopWindowManager();
        while (!session.empty())
            session.pop_back();
        DockModelWorld::TearDown();
    }

    // A desktop entry of the user's; answers its path.
    std::string entry(const std::string& id, const std::string& text) {
        const std::string path = applications + "/" + id;
        write(path, text);
        DesktopApps::forgetShared();
        return path;
    }
    // The user's default app for a type, as "mimeapps.list" says.
    void defaultApp(const std::string& type, const std::string& id) {
        write(config + "/mimeapps.list", "[Default Applications]\n" + type + "=" + id + "\n");
        DesktopApps::forgetShared();
    }
    // A program of the session's own that writes its working folder and
    // arguments to `record`, then stays until it is ended.
    std::string recordingProgram(const std::string& name, const std::string& record) {
        const std::string path = bin + "/" + name;
        write(path, "#!/bin/sh\necho \"$PWD $*\" >> '" + record + "'\nexec sleep 60\n", 0755);
        return path;
    }
    // A real X11 client, started as the user would start it from a shell.
    std::optional<pid_t> startClient(const std::string& program, const std::vector<std::string>& arguments = {}) {
        auto path = DesktopApps::findProgram(program);
        if (!path)
            return std::nullopt;
        // Its settings in memory and no accessibility bus: nothing the private bus would start for it
        // (a settings service) outlives the test holding the test's output open.
        std::map<std::string, std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (const auto equals = text.find('='); equals != std::string::npos)
                environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        environment["GSETTINGS_BACKEND"] = "memory";
        environment["NO_AT_BRIDGE"] = "1";
        environment["GIO_USE_VFS"] = "local";
        auto process = Process::spawnDetached(*path, arguments, environment);
        if (!process)
            return std::nullopt;
        const pid_t pid = process->pid();
        clients.push_back(std::move(*process));
        return pid;
    }
    // The running app of a process, once its window is managed.
    RunningApplicationRef runningApp(pid_t pid, double seconds = 20) {
        clock.runUntil([&] { return workspace->runningApplication(pid) != nullptr; }, seconds);
        return workspace->runningApplication(pid);
    }
    std::string iconFile(const std::string& name) { return dataHome() + "/icons/hicolor/48x48/apps/" + name + ".png"; }

private:
    void writeIconTheme() {
        const std::string icons = dataHome() + "/icons/hicolor";
        if (FileSystem::exists(icons + "/index.theme"))
            return;
        write(icons + "/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n"
                                      "[48x48/apps]\nSize=48\nType=Threshold\n");
        for (const char* name : {"org.xfce.thunar", "org.xfce.mousepad", "xterm"})
            write(iconFile(name), "\x89PNG\r\n\x1a\n");
    }
};

} // namespace harbex::testing
