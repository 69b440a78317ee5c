#pragma once

#include "Widgets/Thumbnails/FileThumbnails.h"

#include <memory>

namespace harbex {

class SerialQueue;

// Thumbnails of pictures with Qt's image readers, read and scaled on a queue of
// their own; a file Qt cannot read gets no picture (its type symbol stays).
class FileThumbnailMaker final : public ThumbnailMaker {
public:
    FileThumbnailMaker();
    ~FileThumbnailMaker() override;
    void make(const std::string& path, int pixelSide,
              std::function<void(std::shared_ptr<const ui::EncodedImage>)> done) override;

private:
    std::unique_ptr<SerialQueue> queue;
};

// A view of a file's thumbnail in a rounded frame: `side` high, `width` wide
// (or square), corner radius 0.16 × side unless given.
ui::View FileThumbnailView(const FileThumbnail& thumbnail, double side, std::optional<double> width = std::nullopt,
                           std::optional<double> cornerRadius = std::nullopt);

} // namespace harbex
