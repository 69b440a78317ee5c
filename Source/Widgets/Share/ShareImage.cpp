/*
 * Turns a card's configuration and its enabled option ids into a PNG file that has been checked,
 * and keeps those ids in the user's defaults. Drawing, decoding, writing and reading back each
 * depend on the step before, so `produce` stops at the first that fails and hands back a Failure
 * for `sentence` to put into words.
 */
#include "Widgets/Share/ShareImage.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Share/ShareImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

std::string_view ShareImage::sentence(Failure failure) {
    switch (failure) {
    case Failure::notDrawn: return "The card couldn't be drawn.";
    case Failure::invalidImage: return "The card was drawn with an invalid size.";
    case Failure::notWritten: return "The image couldn't be saved to a temporary file.";
    case Failure::notReadable: return "The temporary image file couldn't be read back.";
    }
    return "";
}

std::variant<ShareImage::Rendered, ShareImage::Failure> ShareImage::produce(const Configuration& configuration,
                                                                            const std::set<std::string>& enabled,
                                                                            const Decoder& decode,
                                                                            ShareImageFiles& files) {
    // A configuration without a render function ends like a drawing that failed.
    auto bytes = configuration.render ? configuration.render(enabled) : std::nullopt;
    if (!bytes || bytes->empty())
        return Failure::notDrawn;
    auto decoded = decode ? decode(*bytes) : std::nullopt;
    // Every side must be at least 1 in both units: 0 by 40 points is refused even when the pixel
    // size is good.
    if (!decoded || decoded->points.width < 1 || decoded->points.height < 1 || decoded->pixels.width < 1 ||
        decoded->pixels.height < 1)
        return Failure::invalidImage;
    auto file = files.write(*bytes, configuration.fileName ? configuration.fileName() : std::string("Card"));
    if (!file)
        return Failure::notWritten;
    // Read back before anyone is shown the file, so a short write never reaches a sharing service.
    const auto info = FileSystem::fileInfo(*file, false);
    // A failed lookup counts as 0 bytes, which cannot match because an empty picture was refused
    // above.
    const std::int64_t size = info ? info->size : 0;
    if (::access(file->c_str(), R_OK) == 0 && size == static_cast<std::int64_t>(bytes->size())) {
        auto back = FileSystem::readFile(*file);
        if (back && back->size() == bytes->size())
            return Rendered{std::move(*bytes), decoded->pixels, *file};
    }
    // No caller has been given this path, so the folder needs no waiting time.
    files.remove(*file, 0);
    return Failure::notReadable;
}

std::set<std::string> ShareSelectionStore::load(const ShareImage::Configuration& configuration) {
    std::set<std::string> offered;
    std::set<std::string> defaultOn;
    for (const auto& option : configuration.options) {
        offered.insert(option.id);
        if (option.defaultOn)
            defaultOn.insert(option.id);
    }
    const auto stored =
        configuration.selection ? configuration.selection->stringArray(*UserDefaults::standard()) : std::nullopt;
    // Nothing stored means the defaults, but a stored empty list stays empty, so switching every
    // option off is remembered.
    if (!stored)
        return defaultOn;
    std::set<std::string> result;
    // Ids the card no longer offers are dropped. With options a and b, a stored list of a and x
    // loads as a alone; b stays off even when it is on by default.
    for (const auto& id : *stored)
        if (offered.count(id))
            result.insert(id);
    return result;
}

void ShareSelectionStore::save(const std::set<std::string>& enabled, const ShareImage::Configuration& configuration) {
    if (configuration.selection) // a std::set is already in ascending byte order
        configuration.selection->set(*UserDefaults::standard(),
                                     std::vector<std::string>(enabled.begin(), enabled.end()));
}

} // namespace harbex
