/*
 * Gathers the facts about one bundle from its library entry and its Info.plist dictionary. The
 * entry gives the identity, and the dictionary gives the flags, some read by value, some by a
 * key's mere presence and some by a list having items.
 */
#include "Dock/Launchpad/AppCandidate.h"

#include "Dock/Launchpad/AppEntry.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UnicodeText.h"

namespace harbex {

namespace {

bool hasKey(const PlistValue& info, const char* key) { return info.find(key) != nullptr; }

// A missing key and a value that is not an array both count as an empty list.
bool isNonEmptyList(const PlistValue& info, const char* key) {
    const PlistValue* value = info.find(key);
    const auto* list = value ? value->getIf<PlistValue::Array>() : nullptr;
    return list && !list->empty();
}

} // namespace

bool infoPlistFlag(const PlistValue& info, const std::string& key) {
    const PlistValue* value = info.find(key);
    if (!value)
        return false;
    // The first conversion that succeeds decides, so the integer 0 returns false without a try as
    // text. Text is folded first: "YES" becomes "yes" and is true, while "on" is false.
    if (auto flag = value->asBool())
        return *flag;
    if (auto number = value->asInteger())
        return *number != 0;
    if (auto number = value->asReal())
        return *number != 0;
    if (auto text = value->asString()) {
        const std::string lowered = UnicodeText::foldedCase(*text);
        return lowered == "1" || lowered == "yes" || lowered == "true";
    }
    return false;
}

AppCandidate AppCandidate::make(const AppEntry& entry, const std::string& location, const PlistValue& info) {
    AppCandidate candidate;
    candidate.id = entry.id;
    candidate.name = entry.name;
    // Taken from the path, since the entry's name may be one that duplicate resolution chose.
    candidate.fileName = FileSystem::lastPathComponent(FileSystem::deletingPathExtension(entry.url));
    candidate.bundleID = entry.bundleID;
    candidate.location = location;
    candidate.isAgent = infoPlistFlag(info, "LSUIElement");
    candidate.isBackgroundOnly = infoPlistFlag(info, "LSBackgroundOnly");
    candidate.isSystemHidden =
        infoPlistFlag(info, "LSDefaultSystemHidden") || infoPlistFlag(info, "LSApplicationIsHidden");
    candidate.hasInterface = hasKey(info, "NSMainStoryboardFile") || hasKey(info, "NSMainNibFile");
    candidate.opensDocuments = isNonEmptyList(info, "CFBundleDocumentTypes");
    candidate.handlesURLs = isNonEmptyList(info, "CFBundleURLTypes");
    candidate.hasCategory = hasKey(info, "LSApplicationCategoryType");
    return candidate;
}

} // namespace harbex
