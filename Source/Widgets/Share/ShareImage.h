#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Setting.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace harbex {

class ShareImageFiles;

// A card worth sharing, described once by its owner, drawn as a PNG picture,
// checked, written to a private file and read back before anyone sees it.
namespace ShareImage {

using Bytes = std::vector<std::uint8_t>;

struct Option {
    std::string id;
    std::string title;
    std::string group; // options with the same text share a heading; "" has none
    bool defaultOn = false;
};

struct Configuration {
    std::string title;
    // Where the options chosen are kept, as their ids; none keeps them nowhere.
    const Setting<std::vector<std::string>>* selection = nullptr;
    std::function<std::string()> fileName; // called once per drawing
    std::vector<Option> options;
    // Draws the card with exactly these options on; nothing when it cannot.
    std::function<std::optional<Bytes>(const std::set<std::string>&)> render;
};

struct Rendered {
    Bytes png;
    Size pixelSize;
    std::string file;
};

// The first check that fails decides; the order is the order of the cases.
enum class Failure { notDrawn, invalidImage, notWritten, notReadable };
std::string_view sentence(Failure failure);

// What a decoder makes of the bytes: the picture's size in points and the
// bitmap's in pixels; nothing when they are no picture.
struct DecodedSize {
    Size points;
    Size pixels;
};
using Decoder = std::function<std::optional<DecodedSize>(const Bytes&)>;

std::variant<Rendered, Failure> produce(const Configuration& configuration, const std::set<std::string>& enabled,
                                        const Decoder& decode, ShareImageFiles& files);

} // namespace ShareImage

// The enabled option ids of a card, stored sorted under its selection setting.
namespace ShareSelectionStore {
std::set<std::string> load(const ShareImage::Configuration& configuration);
void save(const std::set<std::string>& enabled, const ShareImage::Configuration& configuration);
} // namespace ShareSelectionStore

} // namespace harbex
