#include "UI/Qt/ImageCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <list>
#include <map>
#include <string_view>
#include <unordered_map>

namespace harbex::ui {

AppIconLocator& appIconLocator() {
    static AppIconLocator locator;
    return locator;
}

namespace {

// An app bundle's icon: the picture in its resources folder, preferring the
// names bundles use for their main icon, then any picture, then an icon family.
QString appIconFile(const QString& appPath) {
    // A Linux app is its desktop entry; its picture is where the locator says.
    if (appPath.endsWith(QStringLiteral(".desktop"))) {
        const auto& locate = appIconLocator();
        const auto file = locate ? locate(appPath.toStdString()) : std::nullopt;
        return file ? QString::fromStdString(*file) : QString();
    }
    const QFileInfo info(appPath);
    if (info.isFile())
        return appPath;
    const QDir resources(appPath + QStringLiteral("/Contents/Resources"));
    for (const QString& name : {QStringLiteral("AppIcon.png"), QStringLiteral("AppIcon.svg"),
                                QStringLiteral("icon.png"), QStringLiteral("icon.svg")})
        if (resources.exists(name))
            return resources.filePath(name);
    QStringList pictures =
        resources.entryList({QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (pictures.isEmpty()) // an icon family, read by Qt's image-format plugins
        pictures = resources.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    return pictures.isEmpty() ? QString() : resources.filePath(pictures.front());
}

// A drawing rather than a picture: it is drawn afresh at each size it is shown at.
bool isSvgFile(const QString& path) { return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive); }

std::string_view headOf(const char* bytes, std::size_t size) { return {bytes, std::min<std::size_t>(size, 1024)}; }

bool isSvgData(const std::vector<std::uint8_t>& bytes) {
    return headOf(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find("<svg") != std::string_view::npos;
}

// Draws an SVG read by `reader` to fit `wanted`, its own proportions kept
// unless `exactly`, as a picture scaled to fill a frame would be.
QImage drawnSvg(QImageReader& reader, const QSize& wanted, bool exactly = false) {
    QSize natural = reader.size();
    if (exactly || !natural.isValid() || natural.isEmpty())
        natural = wanted;
    reader.setScaledSize(natural.scaled(wanted, Qt::KeepAspectRatio));
    return reader.read();
}

// The format a picture's first bytes name, for the formats pictures come in.
const char* formatOfBytes(std::string_view head) {
    if (head.starts_with("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.starts_with("\xff\xd8\xff"))
        return "jpeg";
    if (head.starts_with("GIF8"))
        return "gif";
    // The grey and colour maps that pictures made in code come as.
    if (head.starts_with("P5") || head.starts_with("P2"))
        return "pgm";
    if (head.starts_with("P6") || head.starts_with("P3"))
        return "ppm";
    if (head.find("<svg") != std::string_view::npos)
        return "svg";
    return nullptr;
}

// Left to find the format itself, and even when told one, Qt's reader loads
// every image-format plugin to ask each whether it reads the picture: twenty
// libraries, tens of milliseconds of a launch. With the format named and that
// search off it takes its own decoder or the one plugin of the format. An SVG
// is drawn to fit `wanted` when that is valid.
QImage decodePicture(QByteArray data, const char* format, const QSize& wanted, bool exactly = false) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    if (wanted.isValid() && format && std::string_view(format) == "svg")
        return drawnSvg(reader, wanted, exactly);
    QImage image = reader.read();
    // Premultiplied, as it is drawn from: the copy drawing would make otherwise is kept
    // beside the decoded picture as long as it is.
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QImage readFile(const QString& path, const QSize& wanted = {}) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return decodePicture(data, isSvgFile(path) ? "svg" : formatOfBytes(headOf(data.constData(), data.size())), wanted);
}

// The size an SVG is first drawn at; larger sizes are drawn again from the source.
constexpr int svgBaseSide = 256; // pixels
// An icon's drawing is first drawn at half that, and counts as that large: a dock of
// forty icons kept a quarter of a megabyte each for sizes few of its tiles are drawn at.
// A tile drawn larger while it moves has a larger picture drawn for it (`scaledImageFor`).
constexpr int iconFirstSide = svgBaseSide / 2;
constexpr double iconNaturalScale = double(svgBaseSide) / iconFirstSide;

// A decoded picture, and how many of its pixels a point of its natural size is (a
// drawing is first drawn smaller than it counts).
struct Picture {
    QImage image;
    double naturalScale = 1;
};

// Encoded images are decoded once per object; an entry goes when its object does.
const Picture& decoded(const std::shared_ptr<const EncodedImage>& encoded) {
    struct Entry {
        std::weak_ptr<const EncodedImage> owner;
        Picture picture;
    };
    static std::unordered_map<const EncodedImage*, Entry> cache;
    if (auto found = cache.find(encoded.get()); found != cache.end()) {
        // The same owner as the live object asked for is that object, still alive: told
        // without locking the weak pointer, whose count both threads would write.
        const std::weak_ptr<const EncodedImage>& owner = found->second.owner;
        if (!owner.owner_before(encoded) && !encoded.owner_before(owner))
            return found->second.picture;
        cache.erase(found);
    }
    if (cache.size() > 512)
        std::erase_if(cache, [](const auto& entry) { return entry.second.owner.expired(); });
    // The same bytes in another object share its picture: the dock and the launcher hold
    // an app's icon each as an object of their own, and apps may share an icon file.
    for (const auto& [key, entry] : cache) {
        const auto other = entry.owner.lock();
        if (other && other->bytes == encoded->bytes)
            return cache.emplace(encoded.get(), Entry{encoded, entry.picture}).first->second.picture;
    }
    const auto* bytes = reinterpret_cast<const char*>(encoded->bytes.data());
    const std::size_t size = encoded->bytes.size();
    const char* format = formatOfBytes(headOf(bytes, size));
    const bool drawing = format && std::string_view(format) == "svg";
    Picture picture{
        decodePicture(QByteArray::fromRawData(bytes, qsizetype(size)), format, QSize(iconFirstSide, iconFirstSide)),
        drawing ? iconNaturalScale : 1};
    return cache.emplace(encoded.get(), Entry{encoded, std::move(picture)}).first->second.picture;
}

} // namespace

namespace {

// Pictures named by a path are kept by that path and looked up without a key built
// for each look: a magnified sweep draws a dozen icons a frame, each looked up for
// its picture and again for its sizes, and the keys made afresh were a third of
// the icons' cost.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
template <class Value>
using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

// The kept entries of one kind of name: app icons and files, each a table of its own,
// so that a path is the same key in both without their mixing.
template <class Value>
struct NamedTables {
    ByName<Value> appIcons;
    ByName<Value> files;
    ByName<Value>& of(ImageProps::Source source) { return source == ImageProps::Source::appIcon ? appIcons : files; }
    std::size_t size() const { return appIcons.size() + files.size(); }
    void clear() {
        appIcons.clear();
        files.clear();
    }
};

// A file's or app icon's decoded picture.
const Picture& pictureFor(const ImageProps& props) {
    static NamedTables<Picture> cache;
    auto& table = cache.of(props.source);
    if (auto found = table.find(std::string_view(props.name)); found != table.end())
        return found->second;
    const QString path = QString::fromStdString(props.name);
    Picture picture;
    if (props.source == ImageProps::Source::appIcon) {
        const QString file = appIconFile(path);
        const bool drawing = isSvgFile(file);
        picture.image = readFile(file, QSize(iconFirstSide, iconFirstSide));
        if (drawing)
            picture.naturalScale = iconNaturalScale;
    } else {
        picture.image = readFile(path);
    }
    if (cache.size() > 512)
        cache.clear();
    return table.emplace(props.name, std::move(picture)).first->second;
}

} // namespace

QImage imageFor(const ImageProps& props) {
    switch (props.source) {
    case ImageProps::Source::data: return props.data ? decoded(props.data).image : QImage();
    case ImageProps::Source::symbol: return {};
    case ImageProps::Source::file:
    case ImageProps::Source::appIcon: break;
    }
    return pictureFor(props).image;
}

Size imageNaturalSize(const ImageProps& props) {
    static const Picture none;
    const Picture& picture = props.source == ImageProps::Source::data     ? (props.data ? decoded(props.data) : none)
                             : props.source == ImageProps::Source::symbol ? none
                                                                          : pictureFor(props);
    const QImage& image = picture.image;
    if (image.isNull())
        return props.source == ImageProps::Source::appIcon ? Size{64, 64} : Size{};
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const double scale = picture.naturalScale;
    return {image.width() / ratio * scale, image.height() / ratio * scale};
}

} // namespace harbex::ui

namespace harbex::ui {

namespace {

// One picture's premultiplied reductions and the exact sizes drawn repeatedly.
struct Scaled {
    std::weak_ptr<const EncodedImage> owner; // encoded images: the entry goes with its object
    qint64 sourceKey = 0;                    // the decoded image it was made from
    std::vector<QImage> reductions;          // the source, then halves down to 16 px
    std::map<std::pair<int, int>, QImage> exact;
    struct Seen {
        std::pair<int, int> size{0, 0};
        std::uint64_t frame = 0; // the frame the size was last asked for in
        int frames = 0;          // how many frames in a row it was asked for
    };
    // The sizes asked for in the last frames, newest written over the oldest: a moving tile
    // asks for a new size every frame, and a node allocated for each was a cost of its own.
    // Eight frames outlast the four in a row that make a size at rest.
    std::array<Seen, 8> seen;
    std::size_t seenNext = 0;
    Seen& seenOf(std::pair<int, int> size) {
        for (Seen& s : seen)
            if (s.size == size)
                return s;
        Seen& fresh = seen[seenNext];
        seenNext = (seenNext + 1) % seen.size();
        fresh = {size, 0, 0};
        return fresh;
    }
    std::list<std::pair<int, int>> exactOrder; // least recently added first
    // An SVG source, read and parsed once: a tile that comes to rest at a new size
    // is drawn again from it without reading the file or parsing it again.
    std::shared_ptr<QSvgRenderer> drawing;
    bool drawingRead = false;
};

constexpr std::size_t exactSizesPerImage = 4;
constexpr int exactCopiesPerFrame = 2; // the rest wait: a frame must not stall on a row of fresh sizes
constexpr int restingFrames = 4;       // about 70 ms at 60 frames a second

std::uint64_t frameNumber = 1;
int exactBudget = exactCopiesPerFrame;
constexpr std::size_t scaledEntriesKept = 512;

// The parsed drawing of an SVG source; none for any other source.
std::shared_ptr<QSvgRenderer> drawingOf(const ImageProps& props) {
    QByteArray bytes;
    if (props.source == ImageProps::Source::data) {
        if (!props.data || !isSvgData(props.data->bytes))
            return nullptr;
        bytes =
            QByteArray(reinterpret_cast<const char*>(props.data->bytes.data()), qsizetype(props.data->bytes.size()));
    } else if (props.source == ImageProps::Source::appIcon || props.source == ImageProps::Source::file) {
        const QString path = QString::fromStdString(props.name);
        const QString file = props.source == ImageProps::Source::appIcon ? appIconFile(path) : path;
        if (!isSvgFile(file))
            return nullptr;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            return nullptr;
        bytes = source.readAll();
    } else {
        return nullptr;
    }
    auto drawing = std::make_shared<QSvgRenderer>(bytes);
    return drawing->isValid() ? drawing : nullptr;
}

// An SVG source drawn at exactly `pixels` (as Qt's SVG image reader draws it at a
// scaled size); a null image for any other source.
QImage drawnAgain(Scaled& entry, const ImageProps& props, QSize pixels) {
    if (!entry.drawingRead) {
        entry.drawing = drawingOf(props);
        entry.drawingRead = true;
    }
    if (!entry.drawing)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    entry.drawing->render(&painter, QRectF(0, 0, pixels.width(), pixels.height()));
    painter.end();
    return image;
}

// A picture and its halves, down to 16 pixels.
std::vector<QImage> reductionsOf(QImage level) {
    std::vector<QImage> reductions{level};
    while (level.width() >= 32 && level.height() >= 32) {
        level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reductions.push_back(level);
    }
    return reductions;
}

// A drawing asked for larger than its largest picture while it moves gets a larger one,
// drawn from the source at the next power of two (up to 1024 pixels), and its halves:
// scaled up from the smaller picture it would blur until it came to rest.
void growFor(Scaled& entry, const ImageProps& props, QSize pixels) {
    const QImage& largest = entry.reductions.front();
    if (largest.width() >= pixels.width() && largest.height() >= pixels.height())
        return;
    if (largest.width() >= 1024 || largest.height() >= 1024)
        return;
    if (!entry.drawingRead) {
        entry.drawing = drawingOf(props);
        entry.drawingRead = true;
    }
    if (!entry.drawing)
        return;
    QSize grown = largest.size();
    while ((grown.width() < pixels.width() || grown.height() < pixels.height()) && grown.width() < 1024 &&
           grown.height() < 1024)
        grown *= 2;
    QImage level(grown, QImage::Format_ARGB32_Premultiplied);
    level.fill(Qt::transparent);
    QPainter painter(&level);
    entry.drawing->render(&painter, QRectF(0, 0, grown.width(), grown.height()));
    painter.end();
    entry.reductions = reductionsOf(level);
}

} // namespace

void beginImageFrame() {
    ++frameNumber;
    exactBudget = exactCopiesPerFrame;
}

ScaledImage scaledImageFor(const ImageProps& props, QSize pixels, bool still) {
    return scaledImageFor(props, imageFor(props), pixels, still);
}

ScaledImage scaledImageFor(const ImageProps& props, const QImage& source, QSize pixels, bool still) {
    // Encoded images go by their decoded picture, which objects of the same bytes share:
    // its reductions and sizes are made once for all of them. Named ones go by their name.
    static std::unordered_map<qint64, Scaled> encoded;
    static NamedTables<Scaled> named;
    if (source.isNull() || pixels.isEmpty())
        return {};
    const bool isData = props.source == ImageProps::Source::data;
    Scaled* kept = nullptr;
    if (isData) {
        if (auto found = encoded.find(source.cacheKey()); found != encoded.end())
            kept = &found->second;
    } else {
        auto& table = named.of(props.source);
        if (auto found = table.find(std::string_view(props.name)); found != table.end()) {
            if (found->second.sourceKey == source.cacheKey())
                kept = &found->second;
            else
                table.erase(found);
        }
    }
    if (kept && isData && kept->owner.expired())
        kept->owner = props.data; // another object of the same bytes, still shown
    if (!kept) {
        // The entries of pictures whose objects are all gone go first.
        std::erase_if(encoded, [](const auto& entry) { return entry.second.owner.expired(); });
        if (encoded.size() + named.size() > scaledEntriesKept) {
            encoded.clear();
            named.clear();
        }
        Scaled entry;
        entry.owner = props.data;
        entry.sourceKey = source.cacheKey();
        entry.reductions = reductionsOf(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        kept = isData ? &encoded.emplace(source.cacheKey(), std::move(entry)).first->second
                      : &named.of(props.source).emplace(props.name, std::move(entry)).first->second;
    }
    Scaled& entry = *kept;
    const std::pair<int, int> size{pixels.width(), pixels.height()};
    if (auto exact = entry.exact.find(size); exact != entry.exact.end())
        return {exact->second, true};
    if (!still)
        growFor(entry, props, pixels);
    // The smallest reduction that still covers the size: scaling down by at most half keeps it sharp.
    const QImage* base = &entry.reductions.front();
    for (const QImage& level : entry.reductions)
        if (level.width() >= pixels.width() && level.height() >= pixels.height())
            base = &level;
    // A size kept for a few frames in a row is at rest; one that changes every frame is
    // moving. A magnifying sweep passes a tile through one size for two frames now and
    // then, and drawing a drawing again for each of those was a thirtieth of a frame.
    Scaled::Seen& asked = entry.seenOf(size);
    if (asked.frame + 1 == frameNumber)
        ++asked.frames;
    else if (asked.frame != frameNumber)
        asked.frames = 1;
    asked.frame = frameNumber;
    const bool atRest = still || (asked.frames >= restingFrames && exactBudget > 0);
    if (!atRest)
        return {*base, false};
    if (!still)
        --exactBudget;
    asked = {};
    // A drawing is drawn again at the size it shows at, so it stays sharp at any scale.
    QImage exact = drawnAgain(entry, props, pixels);
    if (exact.isNull())
        exact = base->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (exact.format() != QImage::Format_ARGB32_Premultiplied)
        exact = exact.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    entry.exact[size] = exact;
    entry.exactOrder.push_back(size);
    if (entry.exactOrder.size() > exactSizesPerImage) {
        entry.exact.erase(entry.exactOrder.front());
        entry.exactOrder.pop_front();
    }
    return {exact, true};
}

} // namespace harbex::ui
