/*
 * Decides whether an app opens a file, in one of two ways. For a ".desktop" app it looks for the
 * app among those the desktop lists for the file. For a bundle it reads Info.plist and compares
 * each declared document type with the file's extension and with a small set of content types
 * worked out from its path. The first match answers yes; a missing or unreadable declaration
 * answers no.
 */
#include "Dock/Model/DocumentOpeners.h"

#include "Foundation/FileSystem.h"
#include "Foundation/PropertyList.h"
#include "Platform/DesktopFiles.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace harbex::DocumentOpeners {

namespace {

std::string lowercased(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped, so callers can loop without checks.
std::vector<std::string> strings(const PlistValue* value) {
    std::vector<std::string> result;
    if (!value || !value->isArray())
        return result;
    for (const auto& element : *value->getIf<PlistValue::Array>()) {
        if (auto text = element.asString())
            result.push_back(*text);
    }
    return result;
}

// The content types a file conforms to, as far as the dock needs to know.
std::set<std::string> contentTypes(const std::string& path, bool isDirectory) {
    if (isDirectory) {
        // An app bundle is a directory on disk but does not get "public.folder" here, so an app
        // that declares only folders does not match it.
        if (path.ends_with(".app"))
            return {"public.item", "com.apple.application-bundle", "com.apple.application", "com.apple.package"};
        return {"public.item", "public.folder", "public.directory"};
    }
    std::set<std::string> types{"public.item", "public.data", "public.content"};
    const std::string extension = lowercased(FileSystem::pathExtension(path));
    if (extension == "txt" || extension == "text" || extension == "md")
        types.insert({"public.text", "public.plain-text"});
    if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif")
        types.insert("public.image");
    if (extension == "pdf")
        types.insert("com.adobe.pdf");
    return types;
}

} // namespace

bool canOpen(const std::string& appPath, const std::string& filePath) {
    // A desktop app opens what the desktop's MIME database gives it.
    if (appPath.ends_with(".desktop")) {
        const auto apps = DesktopFiles::appsOpening(SystemPaths::resolve(filePath));
        // Both sides are standardized so that two spellings of one path compare equal.
        const std::string wanted = FileSystem::standardizedPath(appPath);
        return std::any_of(apps.begin(), apps.end(),
                           [&](const std::string& app) { return FileSystem::standardizedPath(app) == wanted; });
    }
    auto info = readPropertyListFile(SystemPaths::resolve(appPath) + "/Contents/Info.plist");
    if (!info)
        return false;
    const PlistValue* documentTypes = info->find("CFBundleDocumentTypes");
    if (!documentTypes || !documentTypes->isArray())
        return false;
    const std::string resolvedFile = SystemPaths::resolve(filePath);
    const bool isDirectory = FileSystem::isDirectory(resolvedFile);
    const std::string extension = lowercased(FileSystem::pathExtension(resolvedFile));
    const auto types = contentTypes(resolvedFile, isDirectory);
    for (const auto& type : *documentTypes->getIf<PlistValue::Array>()) {
        for (const auto& declared : strings(type.find("CFBundleTypeExtensions"))) {
            // "*" takes anything, directories included. Otherwise the extension counts only for
            // files and regardless of case: "Photo.PNG" matches a declared "png", while a folder
            // named "a.txt" does not match "txt".
            if (declared == "*" || (!isDirectory && !extension.empty() && lowercased(declared) == extension))
                return true;
        }
        for (const auto& declared : strings(type.find("LSItemContentTypes"))) {
            // Declared types are compared by exact name, so the broader types a file belongs to
            // must already be in the set, as "public.text" is for an "md" file.
            if (types.contains(declared))
                return true;
        }
    }
    return false;
}

} // namespace harbex::DocumentOpeners
