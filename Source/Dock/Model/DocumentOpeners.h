#pragma once

#include <string>

namespace harbex {

// Which apps open a file, read from the document types their bundles declare
// ("CFBundleDocumentTypes": extensions, or content types such as
// "public.folder", "public.item", "public.data", "public.plain-text"). Safe
// from any thread: it only reads files.
namespace DocumentOpeners {

bool canOpen(const std::string& appPath, const std::string& filePath);

} // namespace DocumentOpeners

} // namespace harbex
