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

} // namespace

QMimeData* mimeDataOf(const DragPayload& payload) {
    auto* mime = new QMimeData;
    if (payload.type == "public.file-url") {
        QList<QUrl> urls;
        for (const std::string& item : payload.items)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(item)));
        mime->setUrls(urls);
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
        for (const QUrl& url : mime->urls())
            payload.items.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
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
