#include "Foundation/UserDefaults.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/Log.h"
#include "Foundation/NotificationCenter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace harbex {

namespace {

void logProblem(const std::string& domain, const std::string& text) {
    static const Log log = Log::make("UserDefaults");
    log.error(domain + ": " + text);
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string_view afterLeadingSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// "YES", "true", "1", "0042" are true; "NO", "false", "0", "" are false.
bool boolFromText(std::string_view text) {
    text = afterLeadingSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return first == 'Y' || first == 'T' || (first >= '1' && first <= '9');
}

// Text read as a number the way the platform reads it: after leading white space, the
// leading number ("12abc" is 12, "-2.5e3 apples" is -2500), 0 when there is none.
constexpr LenientNumber::Options leadingNumber{
    .spaces = LenientNumber::Spaces::leading, .nonFinite = true, .prefix = true, .clamp = true};

// Clamped to the 64-bit range.
std::int64_t integerFromText(std::string_view text) { return LenientNumber::integer(text, leadingNumber).value_or(0); }

// Independent of the locale.
double doubleFromText(std::string_view text) { return LenientNumber::real(text, leadingNumber).value_or(0); }

std::int64_t truncatedInteger(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The shortest text that reads back as the same double: 0.4 is "0.4", 3.0 is "3".
std::string shortestText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

struct StandardSlot {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> defaults;
};

StandardSlot& standardSlot() {
    static StandardSlot* slot = new StandardSlot();
    return *slot;
}

} // namespace

UserDefaults::UserDefaults(std::string domain, std::optional<std::string> file)
    : domain(std::move(domain)), file(std::move(file)) {
    std::lock_guard lock(mutex);
    loadLocked();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(std::string domain) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(domain), std::nullopt));
}

std::shared_ptr<UserDefaults> UserDefaults::persistent(std::string domain) {
    auto file = (homeFolder() / "Library" / "Preferences" / (domain + ".plist")).string();
    return persistent(std::move(domain), std::move(file));
}

std::shared_ptr<UserDefaults> UserDefaults::persistent(std::string domain, std::string file) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(domain), std::move(file)));
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    auto& slot = standardSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.defaults)
        slot.defaults = persistent(applicationDomain);
    return slot.defaults;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    auto& slot = standardSlot();
    std::lock_guard lock(slot.mutex);
    slot.defaults = std::move(defaults);
}

void UserDefaults::resetStandard() { setStandard(nullptr); }

void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(mutex);
    for (const auto& [key, value] : defaults)
        registered.insert_or_assign(key, value);
}

std::optional<PlistValue> UserDefaults::lookup(const std::string& key) const {
    std::lock_guard lock(mutex);
    if (auto it = stored.find(key); it != stored.end())
        return it->second;
    if (auto it = registered.find(key); it != registered.end())
        return it->second;
    return std::nullopt;
}

std::optional<PlistValue> UserDefaults::object(const std::string& key) const { return lookup(key); }

bool UserDefaults::boolValue(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return false;
    if (auto flag = value->getIf<bool>())
        return *flag;
    if (auto number = value->getIf<std::int64_t>())
        return *number != 0;
    if (auto number = value->getIf<double>())
        return *number != 0;
    if (auto text = value->getIf<std::string>())
        return boolFromText(*text);
    return false;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return 0;
    if (auto flag = value->getIf<bool>())
        return *flag ? 1 : 0;
    if (auto number = value->getIf<std::int64_t>())
        return *number;
    if (auto number = value->getIf<double>())
        return truncatedInteger(*number);
    if (auto text = value->getIf<std::string>())
        return integerFromText(*text);
    return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return 0;
    if (auto flag = value->getIf<bool>())
        return *flag ? 1 : 0;
    if (auto number = value->getIf<std::int64_t>())
        return static_cast<double>(*number);
    if (auto number = value->getIf<double>())
        return *number;
    if (auto text = value->getIf<std::string>())
        return doubleFromText(*text);
    return 0;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = lookup(key);
    if (!value)
        return std::nullopt;
    if (auto text = value->getIf<std::string>())
        return *text;
    // Booleans are numbers on the platform, so they read as "1" and "0".
    if (auto flag = value->getIf<bool>())
        return std::string(*flag ? "1" : "0");
    if (auto number = value->getIf<std::int64_t>())
        return std::to_string(*number);
    if (auto number = value->getIf<double>())
        return shortestText(*number);
    return std::nullopt;
}

std::optional<PlistValue::Data> UserDefaults::data(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asData() : std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::array(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asArray() : std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asDictionary() : std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    const auto value = lookup(key);
    const auto* items = value ? value->getIf<PlistValue::Array>() : nullptr;
    if (!items)
        return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(items->size());
    for (const auto& item : *items) {
        const auto* text = item.getIf<std::string>();
        if (!text)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    const auto value = lookup(key);
    return value ? value->asDate() : std::nullopt;
}

void UserDefaults::set(const std::string& key, PlistValue value) {
    {
        std::lock_guard lock(mutex);
        stored.insert_or_assign(key, std::move(value));
        saveLocked();
    }
    notify(key);
}

void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex);
        if (stored.erase(key) > 0)
            saveLocked();
    }
    notify(key);
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex);
    return stored.contains(key);
}

std::vector<std::string> UserDefaults::storedKeys() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> keys;
    keys.reserve(stored.size());
    for (const auto& entry : stored)
        keys.push_back(entry.first);
    return keys;
}

PlistValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex);
    auto merged = registered;
    for (const auto& [key, value] : stored)
        merged.insert_or_assign(key, value);
    return merged;
}

UserDefaults::HeldSaves::HeldSaves(std::shared_ptr<UserDefaults> defaults) : defaults(std::move(defaults)) {
    std::lock_guard lock(this->defaults->mutex);
    ++this->defaults->savesHeld;
}

UserDefaults::HeldSaves::~HeldSaves() {
    std::lock_guard lock(defaults->mutex);
    if (--defaults->savesHeld == 0 && defaults->unsaved)
        defaults->saveLocked();
}

void UserDefaults::reload() {
    bool differs = false;
    {
        std::lock_guard lock(mutex);
        // Writes held back go to the file first, so that reading it loses none.
        if (unsaved) {
            const int held = std::exchange(savesHeld, 0);
            saveLocked();
            savesHeld = held;
        }
        const auto before = stored;
        loadLocked();
        differs = before != stored;
    }
    if (differs)
        notify(std::nullopt);
}

void UserDefaults::loadLocked() {
    stored.clear();
    fileNeedsSettingAside = false;
    if (!file)
        return;
    std::error_code error;
    if (std::filesystem::status(*file, error).type() == std::filesystem::file_type::not_found)
        return;

    auto contents = readPropertyListFile(*file);
    if (contents && contents->isDictionary()) {
        stored = *contents->asDictionary();
        return;
    }
    // Starting empty is better than not starting; the file is moved aside before the next save
    // so that nothing in it is lost.
    const std::string reason = contents ? "its root is not a dictionary" : contents.error().message;
    logProblem(domain, "Starting with no stored values because the preferences file cannot be used (" + reason +
                           "). It will be kept aside before the next save.");
    fileNeedsSettingAside = true;
}

bool UserDefaults::setAsideCorruptFileLocked() {
    if (!fileNeedsSettingAside)
        return true;
    std::error_code error;
    if (std::filesystem::symlink_status(*file, error).type() == std::filesystem::file_type::not_found) {
        fileNeedsSettingAside = false;
        return true;
    }
    const auto seconds = static_cast<long long>(Date::systemNow().secondsSince1970);
    const std::string base = *file + ".corrupt-" + std::to_string(seconds);
    std::filesystem::path aside = base;
    auto taken = [&error](const std::filesystem::path& path) {
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    };
    for (int attempt = 2; taken(aside); ++attempt)
        aside = base + "-" + std::to_string(attempt);
    std::filesystem::rename(*file, aside, error);
    if (error) {
        logProblem(domain, "Could not move the unreadable preferences file aside (" + error.message() +
                               "); not saving, so that it is not overwritten.");
        return false;
    }
    logProblem(domain, "Kept the unreadable preferences file as “" + aside.string() + "”.");
    fileNeedsSettingAside = false;
    return true;
}

void UserDefaults::saveLocked() {
    if (!file)
        return;
    if (savesHeld > 0) {
        unsaved = true;
        return;
    }
    unsaved = false;
    if (!setAsideCorruptFileLocked())
        return;
    std::error_code error;
    const auto folder = std::filesystem::path(*file).parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) {
        logProblem(domain, "Could not create the folder “" + folder.string() + "”: " + error.message() + ".");
        return;
    }
    // Preferences can hold tokens and paths the user would not share; only the owner reads them.
    if (auto status = writeXMLPropertyListFile(*file, PlistValue(stored), 0600); !status)
        logProblem(domain, status.error().message);
}

void UserDefaults::notify(const std::optional<std::string>& key) {
    UserInfo userInfo;
    if (key)
        userInfo["key"] = *key;
    NotificationCenter::shared().post(didChangeNotification, std::move(userInfo), this);
    changed.emit(key.value_or(std::string()));
}

} // namespace harbex
