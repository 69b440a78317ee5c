/*
 * Keeps password items in a single property list inside a private folder. Nothing is held in
 * memory between calls: each lookup reads the file afresh, and each change goes through
 * editItems(), which secures the folder, takes a lock, reads, applies the change and writes the
 * whole list back. Failures travel back as error values, and a missing item is a normal answer,
 * kept apart from a damaged one.
 */
#include "Platform/Keychain.h"

#include "Foundation/AppPlaces.h"
#include "Foundation/FileLock.h"
#include "Foundation/FileSystem.h"
#include "Foundation/PropertyList.h"
#include "Platform/SystemPaths.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

namespace {

using Items = PlistValue::Dictionary; // "service\naccount" → {service, account, secret}

// The newline keeps pairs apart that would otherwise join to the same text, such as "ab" with "c"
// and "a" with "bc".
std::string itemKey(const std::string& service, const std::string& account) { return service + '\n' + account; }

// The folder must be ours and closed to everyone else; a folder we made with
// looser bits is tightened, one that belongs to someone else is refused.
Status secureFolder(const std::string& folder) {
    if (auto created = FileSystem::createDirectories(folder, 0700); !created)
        return makeError("The keychain folder can’t be created: " + created.error().message);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder is refused instead
    // of leading the secrets elsewhere.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return makeError("The keychain folder “" + folder + "” is not a folder.");
    if (info.st_uid != geteuid())
        return makeError("The keychain folder “" + folder + "” belongs to another user.");
    // The mask 077 picks the bits for group and others: 0755 leaves 055 and is tightened, while
    // 0700 leaves 0 and needs no change.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return makeError("The keychain folder “" + folder + "” can’t be closed to other users.");
    return {};
}

Expected<Items> readItems(const std::string& file) {
    struct stat info {};
    // No file yet means an empty keychain, so the first save starts from no items.
    if (lstat(file.c_str(), &info) != 0)
        return Items{};
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return makeError("The keychain file “" + file + "” is not a file of this user.");
    if ((info.st_mode & 077) != 0)
        chmod(file.c_str(), 0600);
    // A file that can't be parsed is an error and not an empty list. Otherwise editItems() would
    // write a fresh list over it and lose every other item.
    auto plist = readPropertyListFile(file);
    if (!plist)
        return makeError("The keychain file “" + file + "” can’t be read.");
    auto items = plist->asDictionary();
    if (!items)
        return makeError("The keychain file “" + file + "” is damaged.");
    return *items;
}

// Changes the stored items under the keychain's lock; `change` tells whether
// anything changed, so an unchanged file is not written again.
Status editItems(const std::string& folder, const std::string& file, const std::function<bool(Items&)>& change,
                 const std::string& failure) {
    // This comes first because the lock file lies inside the folder, which must exist before the
    // lock can be taken.
    if (auto secured = secureFolder(folder); !secured)
        return secured;
    // Two processes editing at once must not lose each other's items.
    auto lock = FileLock::acquire(folder + "/.harbex-keychain.lock", 1.0);
    if (!lock)
        return makeError("The keychain is busy.");
    // Read only after the lock is taken, so that the change is applied to what another process
    // last wrote. The lock stays in scope through the write below.
    auto items = readItems(file);
    if (!items)
        return items.error();
    if (!change(*items))
        return {};
    // The caller's text replaces the writer's own error, so the message names the item concerned.
    if (auto written = writeXMLPropertyListFile(file, PlistValue(std::move(*items)), 0600); !written)
        return makeError(failure);
    return {};
}

} // namespace

Keychain Keychain::user() { return Keychain(AppPlaces::keychainFolder(SystemPaths::home())); }

Keychain::Keychain(std::string folderPath) : folder(std::move(folderPath)) {}

std::string Keychain::filePath() const { return folder + "/harbex-generic-passwords.plist"; }

// The result has three forms: an error when the keychain or the item is damaged, an empty optional
// when there is no such item, and otherwise the secret.
Expected<std::optional<Keychain::Secret>> Keychain::genericPassword(const std::string& service,
                                                                    const std::string& account) const {
    auto items = readItems(filePath());
    if (!items)
        return items.error();
    auto it = items->find(itemKey(service, account));
    if (it == items->end())
        return std::optional<Secret>();
    // The item exists here, so a secret that is missing or of the wrong type is reported as damage
    // and not as "no such item".
    const PlistValue* secret = it->second.find("secret");
    if (!secret || !secret->isData())
        return makeError("The keychain item for “" + service + "” and “" + account + "” is damaged.");
    return std::optional<Secret>(*secret->asData());
}

// Saving without labels passes empty ones, and the item is replaced as a whole, so labels stored
// earlier are dropped.
Status Keychain::setGenericPassword(const std::string& service, const std::string& account, const Secret& secret) {
    return setGenericPassword(service, account, secret, Labels{});
}

Status Keychain::setGenericPassword(const std::string& service, const std::string& account, const Secret& secret,
                                    const Labels& labels) {
    return editItems(
        folder, filePath(),
        [&](Items& items) {
            PlistValue::Dictionary item{
                {"service", service},
                {"account", account},
                {"secret", PlistValue(secret)},
            };
            // Empty labels are left out of the file; labels() reads a missing entry as an empty
            // string, so the caller gets back the same values.
            if (!labels.label.empty())
                item["label"] = labels.label;
            if (!labels.description.empty())
                item["description"] = labels.description;
            if (!labels.comment.empty())
                item["comment"] = labels.comment;
            items[itemKey(service, account)] = PlistValue(std::move(item));
            return true;
        },
        "The keychain item for “" + service + "” and “" + account + "” can’t be saved.");
}

Expected<std::optional<Keychain::Labels>> Keychain::labels(const std::string& service,
                                                           const std::string& account) const {
    auto items = readItems(filePath());
    if (!items)
        return items.error();
    auto it = items->find(itemKey(service, account));
    if (it == items->end())
        return std::optional<Labels>();
    // Labels are only for display, so a missing one or one that is not a string becomes empty text
    // instead of an error.
    auto text = [&](const char* key) {
        const PlistValue* value = it->second.find(key);
        return value && value->isString() ? *value->asString() : std::string();
    };
    return std::optional<Labels>(Labels{text("label"), text("description"), text("comment")});
}

Status Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    // Without a file there is nothing to delete. Returning here avoids creating the folder and the
    // lock file just for that.
    if (!FileSystem::exists(filePath()))
        return {};
    // erase() returns how many items it removed. Zero tells editItems() that nothing changed, so
    // the file is not rewritten and the call still succeeds.
    return editItems(
        folder, filePath(), [&](Items& items) { return items.erase(itemKey(service, account)) != 0; },
        "The keychain item for “" + service + "” and “" + account + "” can’t be deleted.");
}

} // namespace harbex
