/*
 * Runs simulated update checks, one session at a time. A timer or a request leads into check(),
 * which filters the feed's builds by channel and system version, compares the newest with the
 * installed build, and then either offers it through found() and install() or reports why there is
 * none. A session ends in finish(), which tells the delegate and sets the next timer. While the
 * driver or the delegate still owes an answer the session stays open and further checks are
 * ignored. The last check date, the interval and the automatic switch live in the user defaults,
 * from which each new timer is worked out.
 */
#include "Platform/SoftwareUpdater.h"

#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Platform/MainBundle.h"

#include <algorithm>
#include <cctype>

namespace harbex {

namespace {

const Log& updaterLog() {
    static const Log instance = Log::make("Updates");
    return instance;
}

// Accepts whole numbers as well as strings, so a feed may write 320 or "320" for a build. Other
// types, such as 2.5 without quotes, count as absent.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<std::int64_t>());
    return std::nullopt;
}

// The numbers of a version text, in order: "2.4.1 beta" gives 2, 4, 1.
std::vector<std::uint64_t> numbersOf(const std::string& text) {
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        // The cast matters: isdigit is undefined for negative values, which a plain char may hold
        // for non-ASCII bytes.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = std::min<std::uint64_t>(value * 10 + std::uint64_t(text[i] - '0'), UINT64_MAX / 10);
            ++i;
        }
        numbers.push_back(value);
    }
    return numbers;
}

// Gives null for an empty list. On equal versions the earlier entry stays, because only a strictly
// greater one replaces it. The result points into the caller's items.
const UpdateItem* newest(const std::vector<const UpdateItem*>& items) {
    const UpdateItem* best = nullptr;
    for (const UpdateItem* item : items)
        if (!best || compareVersions(item->versionString, best->versionString) > 0)
            best = item;
    return best;
}

// Both bounds are inclusive and a missing one doesn't restrict. Missing parts compare as zero, so
// system "15.5" fails a maximum of "15" (15.5 against 15.0) but passes a minimum of "15".
bool runsOn(const UpdateItem& item, const std::string& system) {
    if (item.minimumSystemVersion && compareVersions(system, *item.minimumSystemVersion) < 0)
        return false;
    if (item.maximumSystemVersion && compareVersions(system, *item.maximumSystemVersion) > 0)
        return false;
    return true;
}

std::string appName() {
    if (auto name = MainBundle::infoString("CFBundleName"); name && !name->empty())
        return *name;
    return "Harbex";
}

// The two system reasons read `latest` for their text, so callers must pass an item with them; the
// other reasons work without one.
UpdateError noUpdate(NoUpdateReason reason, const std::optional<UpdateItem>& latest) {
    UpdateError error;
    error.code = UpdateError::Code::noUpdateFound;
    error.noUpdateReason = static_cast<std::int64_t>(reason);
    error.latestItem = latest;
    const std::string installed = MainBundle::infoString("CFBundleShortVersionString").value_or("");
    switch (reason) {
    case NoUpdateReason::systemIsTooOld:
        error.description = appName() + " " + latest->displayVersionString +
                            " is available, but this system is too old to install it. At least version " +
                            latest->minimumSystemVersion.value_or("") + " is required.";
        break;
    case NoUpdateReason::systemIsTooNew:
        error.description = appName() + " " + latest->displayVersionString +
                            " is available, but it doesn’t support this system’s version.";
        break;
    default: error.description = appName() + " " + installed + " is currently the newest version available."; break;
    }
    return error;
}

UpdateError failure(UpdateError::Code code, std::string description) {
    UpdateError error;
    error.code = code;
    error.description = std::move(description);
    return error;
}

} // namespace

// Fails as a whole only when the text isn't a JSON array. A bad entry is dropped by itself, so an
// array without usable builds gives an empty list, not an error.
Expected<std::vector<UpdateItem>> parseUpdateFeed(const std::string& text) {
    auto json = parseJson(text);
    if (!json)
        return makeError("The update feed is not JSON.");
    if (!json->is_array())
        return makeError("The update feed is not a list of builds.");
    std::vector<UpdateItem> items;
    for (const auto& entry : *json) {
        if (!entry.is_object())
            continue;
        auto build = stringMember(entry, "build");
        if (!build || build->empty())
            continue;
        UpdateItem item;
        item.versionString = *build;
        // A build named by an empty version would be offered as "Harbex  is available": show its build instead.
        const auto shown = stringMember(entry, "displayVersion");
        item.displayVersionString = shown && !shown->empty() ? *shown : *build;
        item.channel = stringMember(entry, "channel");
        item.minimumSystemVersion = stringMember(entry, "minimumSystemVersion");
        item.maximumSystemVersion = stringMember(entry, "maximumSystemVersion");
        item.date = stringMember(entry, "date");
        items.push_back(std::move(item));
    }
    return items;
}

// The shorter version is padded with zeros, so "2.5" equals "2.5.0". For "2.10" and "2.9" the
// first parts tie and 10 > 9 gives 1. Digits inside a suffix count too: "2.5b3" comes after "2.5".
int compareVersions(const std::string& a, const std::string& b) {
    const auto left = numbersOf(a);
    const auto right = numbersOf(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::uint64_t x = i < left.size() ? left[i] : 0;
        const std::uint64_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The delegate and the world are not owned, so they must stay valid while the updater can still
// call them. No timer runs until startUpdater().
SoftwareUpdater::SoftwareUpdater(std::shared_ptr<UpdateUserDriver> driver, SoftwareUpdaterDelegate* delegate,
                                 std::shared_ptr<UserDefaults> defaults, SimulatedWorld& world)
    : driver(std::move(driver)), delegate(delegate), defaults(std::move(defaults)), world(world) {}

SoftwareUpdater::~SoftwareUpdater() {
    *alive = false;
    // Callbacks that the driver or delegate still hold keep a weak pointer to `alive`; it expires
    // with this object, which turns late answers into no-ops.
    scheduled.cancel();
}

std::optional<std::string> SoftwareUpdater::feedAddress() const {
    auto address = MainBundle::infoString(feedAddressKey);
    if (!address || address->empty())
        return std::nullopt;
    return address;
}

Status SoftwareUpdater::startUpdater() {
    if (started)
        return makeError("The updater has already been started.");
    // Set before the feed is looked up, so a start that fails for want of a feed still enables
    // checks on request, and a second call reports that it has already started.
    started = true;
    canCheckForUpdates = !inSession;
    if (!feedAddress())
        return makeError("The application’s Info.plist names no update feed (" + std::string(feedAddressKey) + ").");
    scheduleNextCheck();
    return {};
}

std::optional<Date> SoftwareUpdater::lastUpdateCheckDate() const { return defaults->date(lastCheckKey); }

double SoftwareUpdater::updateCheckInterval() const {
    if (!defaults->contains(checkIntervalKey))
        return defaultCheckInterval;
    // The floor is applied on reading as well, since the defaults may hold a smaller value that
    // didn't come through the setter: a stored 60 reads as 3600.
    return std::max(defaults->doubleValue(checkIntervalKey), minimumCheckInterval);
}

void SoftwareUpdater::setUpdateCheckInterval(double seconds) {
    defaults->set(checkIntervalKey, std::max(seconds, minimumCheckInterval));
    scheduleNextCheck();
}

// Without a stored choice, automatic checks are on.
bool SoftwareUpdater::automaticallyChecksForUpdates() const {
    return !defaults->contains(automaticChecksKey) || defaults->boolValue(automaticChecksKey);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool checks) {
    defaults->set(automaticChecksKey, checks);
    scheduleNextCheck();
}

// `scheduledAt` outlives the firing of its task until check() or scheduleNextCheck() clears it,
// hence the test for a pending task.
std::optional<Date> SoftwareUpdater::nextScheduledCheck() const {
    return scheduled.isPending() ? scheduledAt : std::nullopt;
}

void SoftwareUpdater::checkForUpdates() { check(UpdateCheckKind::updates); }

void SoftwareUpdater::checkForUpdatesInBackground() { check(UpdateCheckKind::updatesInBackground); }

// Replaces any earlier timer, so it can be called after every change of settings. During a session
// it leaves none set; finish() calls it again.
void SoftwareUpdater::scheduleNextCheck() {
    scheduled.cancel();
    scheduledAt.reset();
    if (!started || inSession || !automaticallyChecksForUpdates() || !feedAddress())
        return;
    const Date now = MainQueue::shared().now();
    const auto last = lastUpdateCheckDate();
    // With an interval of 86400, a check made 23 hours ago puts the next one an hour from now; one
    // made two days ago is overdue and runs at once.
    const Date due = last ? std::max(now, *last + updateCheckInterval()) : now + firstCheckDelay;
    scheduledAt = due;
    scheduled = MainQueue::shared().postAfter(due - now, [this, alive = std::weak_ptr<bool>(alive)] {
        if (alive.lock())
            check(UpdateCheckKind::updatesInBackground);
    });
}

void SoftwareUpdater::check(UpdateCheckKind kind) {
    if (inSession)
        return;
    // Asked before the session opens, so a refusal doesn't reach didFinishUpdateCycle.
    if (delegate && !delegate->mayPerformUpdateCheck(kind)) {
        scheduleNextCheck();
        return;
    }
    inSession = true;
    scheduled.cancel();
    scheduledAt.reset();
    canCheckForUpdates = false;
    // Written before the outcome is known, so a failed check counts too and the next one waits a
    // full interval.
    defaults->set(lastCheckKey, MainQueue::shared().now());

    // A background check ends quietly here. One the user asked for stays in session until the
    // driver acknowledges the message.
    auto fail = [this, kind](UpdateError error) {
        updaterLog().notice("Update check: " + error.description);
        if (kind != UpdateCheckKind::updates) {
            finish(kind, error);
            return;
        }
        auto acknowledge = [this, kind, error, alive = std::weak_ptr<bool>(alive)] {
            if (alive.lock())
                finish(kind, error);
        };
        if (error.code == UpdateError::Code::noUpdateFound)
            driver->showUpdateNotFound(error, acknowledge);
        else
            driver->showUpdaterError(error, acknowledge);
    };

    const auto address = feedAddress();
    if (!address)
        return fail(failure(UpdateError::Code::feedUnavailable, "The application names no update feed."));
    const auto text = world.updateFeed(*address);
    if (!text)
        return fail(
            failure(UpdateError::Code::feedUnavailable, "The update feed at “" + *address + "” can’t be reached."));
    auto items = parseUpdateFeed(*text);
    if (!items)
        return fail(failure(UpdateError::Code::invalidFeed, items.error().message));

    // Without a delegate the set is empty, which leaves just the builds that name no channel.
    const std::set<std::string> channels = delegate ? delegate->allowedChannels() : std::set<std::string>();
    std::vector<const UpdateItem*> offered, supported;
    const std::string system = world.systemVersion();
    for (const UpdateItem& item : *items) {
        if (item.channel && !channels.count(*item.channel))
            continue;
        offered.push_back(&item);
        if (runsOn(item, system))
            supported.push_back(&item);
    }
    if (offered.empty())
        return fail(noUpdate(NoUpdateReason::unknown, std::nullopt));

    // With no installed build known, "0" makes any build with a higher number an update.
    const std::string installed = MainBundle::infoString("CFBundleVersion").value_or("0");
    // Supported builds go first: with 310 installed, a supported 312 is offered even if the feed
    // also has a 320 this system can't run.
    if (const UpdateItem* best = newest(supported); best && compareVersions(best->versionString, installed) > 0)
        return found(*best, kind);

    const UpdateItem* latest = newest(offered);
    // A supported build this new would have been offered above, so this one breaks a system bound;
    // if it isn't the minimum, it's the maximum.
    if (compareVersions(latest->versionString, installed) > 0) {
        // The newest build would be an update, but not for this system.
        const bool tooOld = latest->minimumSystemVersion && compareVersions(system, *latest->minimumSystemVersion) < 0;
        return fail(noUpdate(tooOld ? NoUpdateReason::systemIsTooOld : NoUpdateReason::systemIsTooNew, *latest));
    }
    // Nothing offered is newer than the installed build now, so the error prefers to carry a build
    // this system can run.
    if (const UpdateItem* best = newest(supported))
        latest = best;
    const bool same = compareVersions(latest->versionString, installed) == 0;
    fail(noUpdate(same ? NoUpdateReason::onLatestVersion : NoUpdateReason::onNewerThanLatestVersion, *latest));
}

void SoftwareUpdater::found(const UpdateItem& item, UpdateCheckKind kind) {
    updaterLog().notice("Update check: build " + item.versionString + " (" + item.displayVersionString +
                        ") is available.");
    // Shared by all copies of the reply, so the first answer counts and repeats are ignored. The
    // item is captured by value because the feed's list is gone once check() returns.
    auto answered = std::make_shared<bool>(false);
    driver->showUpdateFound(item, {kind == UpdateCheckKind::updates},
                            [this, item, kind, answered, alive = std::weak_ptr<bool>(alive)](UpdateChoice choice) {
                                if (!alive.lock() || std::exchange(*answered, true))
                                    return;
                                if (choice == UpdateChoice::install)
                                    install(item, kind);
                                else
                                    finish(kind, std::nullopt);
                            });
}

// The delegate may keep `installNow` and call it later; until then the session stays open and no
// check is scheduled. The shared flag lets it run once, whoever calls it.
void SoftwareUpdater::install(const UpdateItem& item, UpdateCheckKind kind) {
    auto installed = std::make_shared<bool>(false);
    auto installNow = [this, item, kind, installed, alive = std::weak_ptr<bool>(alive)] {
        if (!alive.lock() || std::exchange(*installed, true))
            return;
        updaterLog().notice(
            "Build " + item.versionString +
            " was not downloaded or installed: updates are simulated here, so the application relaunches into "
            "the same build.");
        driver->showRelaunchingIntoSameBuild(item, [this, kind, alive] {
            if (!alive.lock())
                return;
            // Closes the cycle before relaunching, so the delegate hears of its end while the
            // application still runs.
            finish(kind, std::nullopt);
            if (relaunchApplication)
                relaunchApplication();
            else
                updaterLog().notice("Relaunching is not set up; the application keeps running.");
        });
    };
    if (delegate && delegate->shouldPostponeRelaunch(item, installNow))
        return;
    installNow();
}

void SoftwareUpdater::finish(UpdateCheckKind kind, const std::optional<UpdateError>& error) {
    if (!inSession)
        return;
    // Cleared before the delegate is told, so it may start a new check from that call;
    // scheduleNextCheck() then sees the open session and sets no timer.
    inSession = false;
    canCheckForUpdates = started;
    if (delegate)
        delegate->didFinishUpdateCycle(kind, error);
    scheduleNextCheck();
}

} // namespace harbex
