#include "UI/Qt/ImageCache.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <unordered_map>

namespace harbex::ui {

namespace {

// An app bundle's icon: the picture in its resources folder, preferring the
// names bundles use for their main icon, then any picture, then an icon family.
QString appIconFile(const QString& appPath) {
    const QFileInfo info(appPath);
    if (info.isFile())
        return appPath;
    const QDir resources(appPath + QStringLiteral("/Contents/Resources"));
    for (const QString& name : {QStringLiteral("AppIcon.png"), QStringLiteral("AppIcon.svg"), QStringLiteral("icon.png"),
                                QStringLiteral("icon.svg")})
        if (resources.exists(name))
            return resources.filePath(name);
    QStringList pictures = resources.entryList({QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (pictures.isEmpty()) // an icon family, read by Qt's image-format plugins
        pictures = resources.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    return pictures.isEmpty() ? QString() : resources.filePath(pictures.front());
}

QImage readFile(const QString& path, const QSize& wanted = {}) {
    QImageReader reader(path);
    if (wanted.isValid() && path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        reader.setScaledSize(wanted);
    return reader.read();
}

// Encoded images are decoded once per object; an entry goes when its object does.
QImage decoded(const std::shared_ptr<const EncodedImage>& encoded) {
    struct Entry {
        std::weak_ptr<const EncodedImage> owner;
        QImage image;
    };
    static std::unordered_map<const EncodedImage*, Entry> cache;
    if (auto found = cache.find(encoded.get()); found != cache.end()) {
        if (found->second.owner.lock() == encoded)
            return found->second.image;
        cache.erase(found);
    }
    if (cache.size() > 512)
        std::erase_if(cache, [](const auto& entry) { return entry.second.owner.expired(); });
    QImage image;
    image.loadFromData(encoded->bytes.data(), int(encoded->bytes.size()));
    cache.emplace(encoded.get(), Entry{encoded, image});
    return image;
}

} // namespace

QImage imageFor(const ImageProps& props) {
    static std::unordered_map<std::string, QImage> cache;
    switch (props.source) {
    case ImageProps::Source::data: return props.data ? decoded(props.data) : QImage();
    case ImageProps::Source::symbol: return {};
    case ImageProps::Source::file:
    case ImageProps::Source::appIcon: break;
    }
    const std::string key = (props.source == ImageProps::Source::appIcon ? "app:" : "file:") + props.name;
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    const QString path = QString::fromStdString(props.name);
    QImage image = props.source == ImageProps::Source::appIcon ? readFile(appIconFile(path), QSize(256, 256)) : readFile(path);
    if (cache.size() > 512)
        cache.clear();
    cache.emplace(key, image);
    return image;
}

Size imageNaturalSize(const ImageProps& props) {
    const QImage image = imageFor(props);
    if (image.isNull())
        return props.source == ImageProps::Source::appIcon ? Size{64, 64} : Size{};
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return {image.width() / ratio, image.height() / ratio};
}

} // namespace harbex::ui
