#include "UI/Qt/DragData.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace harbex::ui {

namespace {

const QString privatePrefix = QStringLiteral("application/x-harbex-");

QByteArray encodeItems(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items)
        list.push_back(QString::fromStdString(item));
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << list;
    return bytes;
}

std::vector<std::string> decodeItems(const QByteArray& bytes) {
    QStringList list;
    QDataStream stream(bytes);
    stream >> list;
    if (stream.status() != QDataStream::Ok)
        return {};
    std::vector<std::string> items;
    for (const QString& item : list)
        items.push_back(item.toStdString());
    return items;
}

const QString uriList = QStringLiteral("text/uri-list");

// The path of a file URL (a line of a URL list) as its bytes: the list holds a
// name that is no UTF-8 percent-encoded, and toLocalFile() would turn it into U+FFFD.
std::string localPath(const QByteArray& line, const QUrl& url) {
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost"))
        return url.toLocalFile().toStdString(); // "//host/share/…", as Qt names it
    QByteArray path = line.mid(line.indexOf(':') + 1);
    if (path.startsWith("//"))
        path = path.mid(path.indexOf('/', 2)); // past the empty host or "localhost"
    if (const auto end = path.indexOf('?'); end >= 0)
        path.truncate(end);
    if (const auto end = path.indexOf('#'); end >= 0)
        path.truncate(end);
    return QByteArray::fromPercentEncoding(path).toStdString();
}

} // namespace

QMimeData* mimeDataOf(const DragPayload& payload) {
    auto* mime = new QMimeData;
    if (payload.type == "public.file-url") {
        // Written from the paths' bytes: a name that is no UTF-8 would lose
        // them on its way through a QString or a QUrl.
        QByteArray list;
        for (const std::string& item : payload.items)
            list += "file://" + QByteArray::fromStdString(item).toPercentEncoding("/") + "\r\n";
        mime->setData(uriList, list);
        return mime;
    }
    QStringList lines;
    for (const std::string& item : payload.items)
        lines.push_back(QString::fromStdString(item));
    // Other programs see the items as lines of text; we read back the exact list.
    mime->setText(lines.join(QLatin1Char('\n')));
    if (payload.type != "public.plain-text")
        mime->setData(privatePrefix + QString::fromStdString(payload.type), encodeItems(payload.items));
    return mime;
}

std::optional<DragPayload> payloadOf(const QMimeData* mime) {
    if (!mime)
        return std::nullopt;
    if (mime->hasUrls()) {
        DragPayload payload{"public.file-url", {}};
        for (QByteArray line : mime->data(uriList).split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QUrl url = QUrl::fromEncoded(line);
            payload.items.push_back(url.isLocalFile() ? localPath(line, url) : url.toString().toStdString());
        }
        return payload;
    }
    for (const QString& format : mime->formats())
        if (format.startsWith(privatePrefix)) {
            std::vector<std::string> items = decodeItems(mime->data(format));
            if (items.empty()) // an older single item, as raw bytes
                items.push_back(QString::fromUtf8(mime->data(format)).toStdString());
            return DragPayload{format.mid(privatePrefix.size()).toStdString(), std::move(items)};
        }
    if (mime->hasText())
        return DragPayload{"public.plain-text", {mime->text().toStdString()}};
    return std::nullopt;
}

} // namespace harbex::ui
