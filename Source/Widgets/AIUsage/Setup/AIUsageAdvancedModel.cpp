/*
 * Runs the actions of the advanced settings and publishes what the page shows of them. Diagnostics
 * and prices go through the store and its service and come back in callbacks; the status line and
 * the command-line link are changed on disk right here, with the outcome put into a message. The
 * price editor works on a copy of a row: edits change only that copy, Save or Delete marks it
 * busy, and finishEditing() reloads the list before it closes the sheet or shows the error. Each
 * callback checks the shared alive flag before it touches the model.
 */
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"

#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/MainQueue.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/History/ClaudeSnapshotStore.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace harbex {

namespace {

// An unreadable file reads as empty, so a settings file that is missing both before and after a
// failed step compares as unchanged.
std::string readBytes(const std::string& path) { return FileSystem::readFile(path).valueOr(std::string()); }

std::string grouped(long long whole) {
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    std::string result;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before index 1 (six left) and index 4 (three left), giving 1,234,567.
        if (index > 0 && (digits.size() - index) % 3 == 0)
            result += ',';
        result += digits[index];
    }
    return (whole < 0 ? "-" : "") + result;
}

// Formats with at most maxFraction digits and no trailing zeros: with two digits 3.75 stays 3.75,
// 0.3 is printed as 0.30 and cut to 0.3, and 3 loses its fraction and its point.
std::string decimal(double value, int maxFraction, bool grouping) {
    const double scale = std::pow(10.0, maxFraction);
    // Rounding comes first so that the whole part and the fraction agree: 2.999 with two digits
    // becomes 3, where the whole part of the unrounded value would be 2.
    const double rounded = std::round(value * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", maxFraction, rounded);
    std::string text = buffer;
    const auto point = text.find('.');
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const long long whole = static_cast<long long>(std::trunc(std::fabs(rounded)));
    std::string result = grouping ? grouped(whole) : std::to_string(whole);
    // The sign is added by hand because whole was taken from the absolute value: -0.5 has the
    // whole part 0 and would lose its minus. A value that rounds to zero, such as -0.004 with two
    // digits, isn't below zero and gets none.
    if (rounded < 0 && whole == 0 && !fraction.empty())
        result = "-" + result;
    else if (rounded < 0)
        result = "-" + result;
    return fraction.empty() ? result : result + "." + fraction;
}

} // namespace

AIUsageAdvancedModel::AIUsageAdvancedModel(AIUsageStore& store) : store_(&store) {
    bundledBridge = [] { return AIUsageStore::bundledBridge(); };
    bundledHelper = [] { return AIUsageStore::bundledHelper(); };
}

// Callbacks hold their own reference to the flag, so they can still read it after the model is
// gone and then leave its members alone.
AIUsageAdvancedModel::~AIUsageAdvancedModel() { *alive = false; }

void AIUsageAdvancedModel::appeared() {
    store_->refreshOverview();
    loadPrices();
}

// ---- Diagnostics -----------------------------------------------------------------

void AIUsageAdvancedModel::repair() {
    // The lines replace whatever an earlier repair, test or copy left there.
    store_->repair([this, alive = alive](std::vector<AIUsageMaintenance::Step> steps) {
        if (!*alive)
            return;
        std::vector<std::string> lines;
        for (const auto& step : steps)
            lines.push_back(std::string(step.ok ? "\u2713" : "\u2717") + " " + step.title +
                            (step.detail ? ": " + *step.detail : ""));
        results = std::move(lines);
    });
}

void AIUsageAdvancedModel::test() {
    store_->test([this, alive = alive](std::vector<AIUsageMaintenance::Check> checks) {
        if (!*alive)
            return;
        std::vector<std::string> lines;
        for (const auto& check : checks)
            lines.push_back(std::string(AIUsageMaintenance::Check::text(check.result)) + "  " + check.name + ": " +
                            check.detail);
        results = std::move(lines);
    });
}

void AIUsageAdvancedModel::copyDiagnostics(std::function<void(const std::string&)> copy) {
    // The text goes to the caller's function, and only if the model still lives when it arrives.
    store_->diagnostics([this, alive = alive, copy = std::move(copy)](std::string text) {
        if (!*alive)
            return;
        if (copy)
            copy(text);
        results = std::vector<std::string>{
            "Diagnostics copied (status, test results and the recent log; no conversation text)."};
    });
}

// ---- Integrations ----------------------------------------------------------------

ClaudeIntegration::Status AIUsageAdvancedModel::statusLine() const {
    // The snapshot file is read anew on each call, and so for installsStatusLine() too; without
    // one the status is worked out from an empty snapshot.
    const auto& paths = store_->paths().claude;
    std::optional<ClaudeLimitSnapshot> snapshot;
    if (auto file = ClaudeSnapshotStore(paths, AIUsageEngine::statusLineLockTimeout).read())
        snapshot = file->snapshot;
    return ClaudeIntegration(paths).status(snapshot, MainQueue::shared().now());
}

void AIUsageAdvancedModel::install() {
    const auto bridge = bundledBridge ? bundledBridge() : std::nullopt;
    if (!bridge) {
        message = std::optional<std::string>("This copy of Harbex doesn't include the bridge.");
        return;
    }
    const ClaudeIntegration integration(store_->paths().claude);
    const std::string settings = integration.paths().settings();
    // Read before the install so that a failure can be told apart afterwards: the same bytes mean
    // that settings.json wasn't reached, different ones that a later step failed and the user
    // needs to know of the backup.
    const std::string before = readBytes(settings);
    const auto installed = integration.install(*bridge, MainQueue::shared().now());
    if (installed) {
        message = std::optional<std::string>("Installed. Backup in ~/.claude/harbex/backups.");
    } else if (readBytes(settings) == before) {
        // The settings file is written last, in one step: a failure before it leaves it as it was.
        message = std::optional<std::string>("Couldn't install: settings.json wasn't changed. (" +
                                             installed.error().message + ")");
    } else {
        message = std::optional<std::string>("Couldn't finish installing: " + installed.error().message +
                                             ". settings.json was changed; its backup is in ~/.claude/harbex/backups.");
    }
    // Done after a failure too, since part of the install may already be on disk.
    store_->watchClaude();
    store_->refreshClaude();
}

void AIUsageAdvancedModel::uninstall() {
    const ClaudeIntegration integration(store_->paths().claude);
    const std::string settings = integration.paths().settings();
    // As in install(), the bytes from before decide which of the two failure messages is true.
    const std::string before = readBytes(settings);
    const auto removed = integration.uninstall(MainQueue::shared().now());
    if (removed) {
        message = std::optional<std::string>("Removed. Your history is kept.");
    } else if (readBytes(settings) == before) {
        message = std::optional<std::string>("Couldn't remove it: settings.json wasn't changed. (" +
                                             removed.error().message + ")");
    } else {
        message = std::optional<std::string>("Couldn't finish removing it: " + removed.error().message +
                                             ". settings.json was changed; its backup is in ~/.claude/harbex/backups.");
    }
    store_->refreshClaude();
}

std::string AIUsageAdvancedModel::linkPath() const { return store_->paths().home + "/.local/bin/harbex"; }

void AIUsageAdvancedModel::installCommandLineTool() {
    namespace fs = std::filesystem;
    // Without a helper there is nothing to link, and toolMessage keeps its earlier text.
    const auto helper = bundledHelper ? bundledHelper() : std::nullopt;
    if (!helper)
        return;
    const fs::path link = linkPath();
    std::error_code error;
    // Folders that already exist are no error here, so this fails only when the link has no place
    // to go.
    fs::create_directories(link.parent_path(), error);
    if (error) {
        toolMessage = std::optional<std::string>("Couldn't link it: " + error.message());
        return;
    }
    // A link (a dangling one too) is ours to replace; anything else is the user's.
    (void)fs::read_symlink(link, error);
    // No error means that the path is a symbolic link, whatever it points to; remove then takes
    // away the link and not its target.
    if (!error) {
        fs::remove(link, error);
        if (error) {
            toolMessage = std::optional<std::string>("Couldn't link it: " + error.message());
            return;
        }
    } else if (fs::exists(fs::symlink_status(link))) {
        toolMessage =
            std::optional<std::string>("There's already a file at " + link.string() + "; it was left as it is.");
        return;
    }
    // On a free path error still holds the failure of read_symlink, which is the expected case and
    // not a reason to stop.
    error.clear();
    fs::create_symlink(*helper, link, error);
    if (error) {
        toolMessage = std::optional<std::string>("Couldn't link it: " + error.message());
        return;
    }
    toolMessage = std::optional<std::string>("Linked " + link.string() +
                                             ". In Terminal: harbex ai status. (If it isn't found, add ~/.local/bin to "
                                             "your PATH.)");
    store_->log().write("command-line tool linked at ~/.local/bin/harbex");
}

// ---- Data ------------------------------------------------------------------------

std::string AIUsageAdvancedModel::databasePath() const { return store_->paths().database(); }

std::string AIUsageAdvancedModel::logPath() const { return store_->log().url(); }

// Zero also stands for Claude data that hasn't been loaded yet.
std::int64_t AIUsageAdvancedModel::storedResponses() const {
    const auto& claude = store_->claude();
    return claude ? claude->storedRequests : 0;
}

// ---- Prices ----------------------------------------------------------------------

void AIUsageAdvancedModel::loadPrices(std::function<void()> loaded) {
    // The rows and the problem are both in place before loaded runs, so it can rely on the new
    // list; if the model is gone, loaded isn't called.
    store_->service().prices([this, alive = alive, loaded = std::move(loaded)](ClaudeUsageService::PriceList list) {
        if (!*alive)
            return;
        prices = std::move(list.rows);
        pricesProblem = std::move(list.problem);
        if (loaded)
            loaded();
    });
}

namespace {

// The opened row and the draft start out equal. The opened one is kept unedited because Save and
// Delete use it to find the stored row. The fields take their text from the rates, in the order of
// rateAt().
AIUsageAdvancedModel::Editing opening(ClaudePrice price, bool isNew) {
    AIUsageAdvancedModel::Editing editing{price, price, isNew, std::nullopt, false, {}};
    for (int index = 0; index < 5; ++index)
        editing.fields[static_cast<std::size_t>(index)] =
            AIUsageAdvancedModel::rateField(AIUsageAdvancedModel::rateAt(price, index));
    return editing;
}

} // namespace

// The order must match Editing::fields. Any index outside 0 to 3 gives the cache-read rate, so
// callers check the range first, as updateField() does.
double& AIUsageAdvancedModel::rateAt(ClaudePrice& price, int index) {
    switch (index) {
    case 0: return price.input;
    case 1: return price.output;
    case 2: return price.cacheWrite;
    case 3: return price.cacheWrite1h;
    default: return price.cacheRead;
    }
}

void AIUsageAdvancedModel::updateField(int index, std::string text) {
    if (!editing() || index < 0 || index > 4)
        return;
    Editing changed = *editing();
    // Text that parseRate() refuses still shows in the field while the draft keeps its last rate:
    // typing -1 over a rate of 3 shows -1 and leaves 3. The text is parsed before it is moved away
    // below.
    if (auto value = parseRate(text))
        rateAt(changed.draft, index) = *value;
    changed.fields[static_cast<std::size_t>(index)] = std::move(text);
    editing = std::optional<Editing>(std::move(changed));
}

void AIUsageAdvancedModel::addPrice() {
    ClaudePrice price;
    price.model = "claude-";
    price.effectiveFrom = Calendar::current().startOfDay(MainQueue::shared().now());
    const auto& rows = prices();
    // If an equal row is already in the list, the sheet opens on it as an existing one.
    const bool isNew = std::find(rows.begin(), rows.end(), price) == rows.end();
    editing = std::optional<Editing>(opening(price, isNew));
}

void AIUsageAdvancedModel::edit(const ClaudePrice& price) {
    const auto& rows = prices();
    // Checked against the current list, since the row may no longer be in it.
    const bool isNew = std::find(rows.begin(), rows.end(), price) == rows.end();
    editing = std::optional<Editing>(opening(price, isNew));
}

// The typed rate fields aren't rewritten here, so a new rate belongs in updateField(); set through
// the draft alone, it would leave the old text in its field.
void AIUsageAdvancedModel::updateDraft(ClaudePrice draft) {
    if (!editing())
        return;
    Editing changed = *editing();
    changed.draft = std::move(draft);
    editing = std::optional<Editing>(std::move(changed));
}

// Shared end of Save and Delete; no error means success. The list is reloaded in either case, so
// the sheet closes on fresh rows, and the Claude figures are refreshed with it.
void AIUsageAdvancedModel::finishEditing(std::optional<std::string> error) {
    loadPrices([this, alive = alive, error] {
        if (!*alive)
            return;
        store_->refreshClaude();
        // The sheet may have been cancelled while the work or the reload ran; then there is
        // nothing left to close or mark.
        if (!editing())
            return;
        if (!error) {
            editing = std::nullopt;
            return;
        }
        // The sheet stays with the user's edits, and says what went wrong.
        Editing kept = *editing();
        kept.busy = false;
        kept.error = error;
        editing = std::optional<Editing>(std::move(kept));
    });
}

// Closes the sheet at once and drops the draft. A save or delete already handed to the service
// isn't called back, and the reload brings in the list as it then stands.
void AIUsageAdvancedModel::cancelEditing() {
    editing = std::nullopt;
    loadPrices([this, alive = alive] {
        if (*alive)
            store_->refreshClaude();
    });
}

void AIUsageAdvancedModel::saveEditing() {
    if (!editing() || editing()->busy || !canSave(editing()->draft))
        return;
    Editing current = *editing();
    ClaudePrice price = current.draft;
    // Only the row to be saved is trimmed; the draft in the sheet keeps the text as typed.
    price.model = trimmedPrefix(price.model);
    const auto& rows = prices();
    std::optional<ClaudePrice> replacing;
    // A row still in the list is replaced, even when its model or date was edited. Otherwise
    // replacing stays empty and the row is saved as an addition.
    if (std::find(rows.begin(), rows.end(), current.opened) != rows.end())
        replacing = current.opened;
    current.busy = true;
    current.error.reset();
    // Busy is published before the service is called, so a second Save or Delete stops at the
    // guard above until finishEditing() clears it.
    editing = std::optional<Editing>(current);
    store_->service().save(price, replacing, [this, alive = alive](Status saved) {
        if (*alive)
            finishEditing(saved ? std::nullopt : std::optional<std::string>(saved.error().message));
    });
}

void AIUsageAdvancedModel::deleteEditing() {
    if (!editing() || editing()->busy)
        return;
    Editing current = *editing();
    current.busy = true;
    current.error.reset();
    editing = std::optional<Editing>(current);
    // The row is named by its opened model and date, not the draft's, so edits made before Delete
    // don't point it at another row.
    store_->service().deletePrice(
        current.opened.model, current.opened.effectiveFrom, [this, alive = alive](Status deleted) {
            if (*alive)
                finishEditing(deleted ? std::nullopt : std::optional<std::string>(deleted.error().message));
        });
}

std::string AIUsageAdvancedModel::trimmedPrefix(const std::string& model) {
    // With two spaces before and one after, claude- runs from index 2 to 8, and 8 - 2 + 1 keeps
    // its seven characters. Text of nothing but spaces and tabs gives an empty prefix, which
    // canSave() refuses.
    const auto first = model.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = model.find_last_not_of(" \t");
    return model.substr(first, last - first + 1);
}

std::string AIUsageAdvancedModel::rate(double dollars) { return "$" + decimal(dollars, 2, true); }

// Finer than rate(), because this text is edited and parsed again: 0.08333 shows as 0.0833 here
// and as $0.08 there.
std::string AIUsageAdvancedModel::rateField(double dollars) { return decimal(dollars, 4, true); }

std::optional<double> AIUsageAdvancedModel::parseRate(const std::string& text) {
    std::string plain;
    // Grouping commas are taken out first, so the 1,250 that rateField() writes reads back as
    // 1250.
    for (char character : text) {
        if (character != ',')
            plain += character;
    }
    const auto value = LenientNumber::real(plain, {LenientNumber::Spaces::surrounding});
    // Zero is a valid rate; negative, infinite and not-a-number values are refused like text that
    // is no number.
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return value;
}

} // namespace harbex
