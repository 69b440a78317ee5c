// Once through the desktop's accessibility bus: the sample window, shown on a
// virtual screen with its own session bus, lists its scene's elements to any
// AT-SPI client (here the distribution's gdbus, as a screen reader would ask).

#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unistd.h>

namespace harbex {
namespace {

const char* const busLauncher = "/usr/libexec/at-spi-bus-launcher";

// Owns one helper process and stops it when the scope ends, also when a failed ASSERT leaves the
// test early. Destruction runs in reverse order of declaration, so in the test the application
// stops before its session bus, and the bus before the screen.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child() {
        if (process->state() != QProcess::NotRunning) {
            // Asks politely first and gives the process 3 seconds to end before killing it.
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            // Waits for the killed process to be gone. If it already ended after `terminate`, this
            // returns at once.
            process->waitForFinished(3000);
        }
    }
};

// Reads accessible objects by running `gdbus` and picking strings out of its printed replies.
// `address` starts out empty and must be set before `call` or anything built on it is used.
class AtSpiBus {
public:
    explicit AtSpiBus(QProcessEnvironment environment) : environment(std::move(environment)) {}

    // One call through gdbus; the reply as gdbus prints it, empty when the call failed.
    QString call(const QString& destination, const QString& path, const QString& method,
                 const QStringList& arguments = {}) const {
        // Each call starts a process of its own and blocks for up to 5 seconds until it ends.
        QProcess gdbus;
        gdbus.setProcessEnvironment(environment);
        QStringList args{"call",          "--address", address,    "--dest", destination,
                         "--object-path", path,        "--method", method};
        gdbus.start("gdbus", args + arguments);
        // A timeout and an error reply look alike to callers: the empty string yields no children
        // and an empty role or name, so a search can simply try again.
        if (!gdbus.waitForFinished(5000) || gdbus.exitCode() != 0)
            return {};
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }
    // The (bus name, path) pairs of an object's children.
    std::vector<std::pair<QString, QString>> children(const QString& name, const QString& path) const {
        std::vector<std::pair<QString, QString>> out;
        // Matches tuples such as (':1.5', objectpath '/a/b') and (':1.5', '/a/b'). The prefix is
        // optional because gdbus prints the type on the first path of an array and leaves it off
        // the later ones.
        static const QRegularExpression pair(R"(\('([^']*)', (?:objectpath )?'([^']*)'\))");
        auto it = pair.globalMatch(call(name, path, "org.a11y.atspi.Accessible.GetChildren"));
        while (it.hasNext()) {
            const auto match = it.next();
            out.emplace_back(match.captured(1), match.captured(2));
        }
        return out;
    }
    // Returns the first single-quoted string of a reply: ('label',) gives label, and a variant
    // such as (<'Sample Card'>,) gives Sample Card. Escapes stay as printed, with their backslash.
    // Without a match the result is empty.
    QString text(const QString& reply) const {
        static const QRegularExpression quoted(R"('((?:[^'\\]|\\.)*)')");
        const auto match = quoted.match(reply);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    QString role(const QString& name, const QString& path) const {
        return text(call(name, path, "org.a11y.atspi.Accessible.GetRoleName"));
    }
    QString accessibleName(const QString& name, const QString& path) const {
        return text(call(name, path, "org.freedesktop.DBus.Properties.Get", {"org.a11y.atspi.Accessible", "Name"}));
    }

    QProcessEnvironment environment;
    QString address;
};

TEST(AtSpiBus, TheSampleWindowListsItsElementsToScreenReaders) {
    // A machine without these tools skips the test instead of failing it.
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/bin/gdbus", busLauncher})
        if (!QFileInfo::exists(tool))
            GTEST_SKIP() << tool << " is not installed";
    // Declared before the child processes, so the folder outlives those that use it as their home
    // and runtime directory.
    testing::TemporaryFolder home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.path));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path));

    // A virtual screen: Xvfb says which display it took once it is ready.
    Child screen;
    // `-displayfd 1` makes Xvfb choose a free display and write its number to standard output, so
    // parallel runs do not fight over a fixed one. The line "99" becomes ":99".
    screen.process->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(screen.process->waitForReadyRead(10000));
    const QString display = ":" + QString::fromUtf8(screen.process->readLine()).trimmed();

    // A session bus of our own; asking it for the accessibility bus starts the distribution's launcher.
    Child session;
    session.process->setProcessEnvironment(environment);
    // Without `--nofork` the daemon could detach, and `Child` would then no longer hold the
    // process it has to stop. The address arrives on standard output.
    session.process->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(session.process->waitForReadyRead(10000));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(session.process->readLine()).trimmed());
    environment.insert("DISPLAY", display);

    // The helper keeps its own copy of the environment, so the display and the session bus address
    // have to be inserted before this.
    AtSpiBus bus(environment);
    QProcess ask;
    ask.setProcessEnvironment(environment);
    // Asked on the session bus and not through `bus.call`, which needs the very address this reply
    // delivers.
    ask.start("gdbus", {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                        "org.a11y.Bus.GetAddress"});
    ASSERT_TRUE(ask.waitForFinished(10000));
    bus.address = bus.text(QString::fromUtf8(ask.readAllStandardOutput()));
    ASSERT_FALSE(bus.address.isEmpty()) << ask.readAllStandardError().toStdString();

    Child app;
    QProcessEnvironment appEnvironment = environment;
    // Forces the window onto the virtual X screen, whatever platform the surrounding environment
    // selects.
    appEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    appEnvironment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    app.process->setProcessEnvironment(appEnvironment);
    app.process->start(HARBEX_UI_SAMPLE, {});
    ASSERT_TRUE(app.process->waitForStarted(10000));

    // The application registers with the registry; its window appears under it.
    const QString root = "/org/a11y/atspi/accessible/root";
    std::pair<QString, QString> window;
    // `waitForStarted` only tells that the process runs, while registering and showing the window
    // come later. The search is therefore repeated from the registry's root, every 100 ms for up
    // to 20 seconds.
    ASSERT_TRUE(harbex::testing::waitUntil(
        [&] {
            for (const auto& [name, path] : bus.children("org.a11y.atspi.Registry", root))
                if (bus.accessibleName(name, path) == "harbex-ui-sample")
                    for (const auto& child : bus.children(name, path))
                        if (bus.accessibleName(child.first, child.second) == "Sample Card") {
                            window = child;
                            return true;
                        }
            return false;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100)));
    EXPECT_EQ(bus.role(window.first, window.second), "frame");

    // A set of (role, name) pairs, so equal elements count once in the number printed on failure.
    std::set<std::pair<QString, QString>> read;
    // A `std::function`, because the lambda has to call itself by name. Starting at depth 0 and
    // descending while the depth is below 6, it reads seven levels beneath the window, which also
    // ends the walk should a child lead back to an ancestor.
    std::function<void(const std::pair<QString, QString>&, int)> walk = [&](const std::pair<QString, QString>& node,
                                                                            int depth) {
        for (const auto& child : bus.children(node.first, node.second)) {
            read.emplace(bus.role(child.first, child.second), bus.accessibleName(child.first, child.second));
            if (depth < 6)
                walk(child, depth + 1);
        }
    };
    walk(window, 0);
    EXPECT_TRUE(read.count({"check box", "Show remaining"})) << read.size() << " elements";
    EXPECT_TRUE(read.count({"label", "Claude · Pro"}));
}

} // namespace
} // namespace harbex
