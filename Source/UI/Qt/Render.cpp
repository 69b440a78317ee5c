#include "UI/Qt/Render.h"

#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/LayerCaches.h"
#include "UI/Qt/PaintRecords.h"
#include "UI/Qt/PaintTree.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Startup.h"
#include "UI/Qt/TextEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ui {

void forEachBand(const QRect& area, const std::function<void(const QRect&)>& each) {
    // Qt's raster engine hands a fill or copy of about a hundred rows or more to its thread
    // pool; for the few rows of a dock's frame, waking the pool (and waiting for it on a
    // busy machine) costs more than the work.
    constexpr int rows = 64;
    for (int top = area.top(); top <= area.bottom(); top += rows)
        each(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)));
}

namespace {

// Groups the rectangles of `region` into a few non-overlapping areas of near neighbours; the
// bounding rectangle when they are spread too widely for that to pay.
std::vector<QRect> clustered(const QRegion& region) {
    constexpr int gap = 24;         // pixels between rectangles that still paint together
    constexpr std::size_t most = 6; // areas at most; each walks the tree once
    std::vector<QRect> clusters;
    for (const QRect& r : region) {
        QRect grown = r;
        // Absorb every cluster it touches (which may join clusters), until none is left near it.
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = clusters.begin(); it != clusters.end(); ++it)
                if (it->adjusted(-gap, -gap, gap, gap).intersects(grown)) {
                    grown |= *it;
                    clusters.erase(it);
                    merged = true;
                    break;
                }
        }
        clusters.push_back(grown);
    }
    if (clusters.size() > most)
        return {region.boundingRect()};
    return clusters;
}

} // namespace

void paint(QPainter& painter, const LayoutNode& root, const PaintState& state) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (root.node)
        raster::paintNode(painter, root, state);
}

namespace {

// One task on Qt's global pool that paints every frame handed to it, for as long as
// frames keep coming. Qt keeps its fonts per thread: frames started one by one landed
// on whichever pool thread was idle (a burst of frames made new ones), and each thread
// matched and loaded its fonts again, most of a popup's painting each second.
class PaintingLoop {
public:
    static PaintingLoop& shared() {
        static PaintingLoop* loop = [] {
            auto* made = new PaintingLoop; // never destroyed: the pool may still hold its task
            // The pool waits for its tasks when the application ends: the loop leaves first.
            if (QCoreApplication::instance())
                qAddPostRoutine([] { PaintingLoop::shared().stop(); });
            return made;
        }();
        return *loop;
    }

    // Whether `work` was painted on the loop's thread; false once the application ends.
    bool run(const std::function<void()>& work) {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return job == nullptr; }); // one frame at a time
        if (stopped)
            return false;
        failure = nullptr;
        finished = false;
        job = &work;
        if (!looping) {
            looping = true;
            QThreadPool::globalInstance()->start([this] { loop(); });
        } else {
            wake.notify_all();
        }
        done.wait(lock, [&] { return finished; });
        job = nullptr;
        const std::exception_ptr thrown = std::exchange(failure, nullptr);
        idle.notify_all();
        lock.unlock();
        if (thrown)
            std::rethrow_exception(thrown);
        return true;
    }

    // Starts the loop's thread with `work` (unless it runs already) and returns at once;
    // a frame handed over meanwhile is painted after it.
    void begin(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (stopped || looping)
            return;
        looping = true;
        QThreadPool::globalInstance()->start([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // A failed preparation leaves the frames to load what they need themselves.
            }
            loop();
        });
    }

    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        wake.notify_all();
    }

private:
    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            // A pause in the frames gives the thread back to the pool.
            if (!wake.wait_for(lock, std::chrono::seconds(2), [&] { return (job && !finished) || stopped; }) ||
                (stopped && !(job && !finished))) {
                looping = false;
                return;
            }
            const std::function<void()>* work = job;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                (*work)();
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            failure = thrown;
            finished = true;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done, idle;
    const std::function<void()>* job = nullptr;
    bool finished = false, looping = false, stopped = false;
    std::exception_ptr failure;
};

} // namespace

void prepareForPainting() {
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        return;
    PaintingLoop::shared().begin([] {
        // Qt keeps its font engines per thread: the ones a first frame draws with are
        // matched and loaded here, while the caller builds that frame.
        QImage image(96, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        for (const Font& font : {Font::body(), Font::headline(), Font::caption(), Font::title3()}) {
            painter.setFont(qtFont(font));
            painter.drawText(QPointF(0, 18), QStringLiteral("0123456789:. Ag"));
        }
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
        painter.fillPath(rounded, QColor(0, 0, 0, 128));
    });
}

void onPaintingThread(const std::function<void()>& work) {
    // Qt's raster engine splits any fill of more than about a hundred spans (an antialiased
    // shape a few dozen rows high) across its global thread pool and waits for the pieces,
    // unless the painting thread is one of that pool's own. For a window's frame the
    // hand-offs cost several times the painting itself, so a frame is painted whole on one
    // pool thread while the caller waits: one hand-off a frame, and Qt fills inline.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    // The loop keeps a pool thread while frames come; a pool of one thread keeps it free
    // for Qt's own pieces, and each frame goes to it on its own.
    if (pool->maxThreadCount() > 1 && PaintingLoop::shared().run(work))
        return;
    QSemaphore done;
    std::exception_ptr failure;
    pool->start([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

QImage Renderer::newImage(QSize pixels) const {
    QImage image = memory.make ? memory.make(pixels) : QImage();
    if (image.isNull())
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

Renderer::~Renderer() { raster::dropKeptPixelsOf(this); }

void Renderer::release() {
    // The layers and pictures its frames were the last to ask for go with the image: a closed
    // launcher's shadows, filtered panes and backing blur are megabytes.
    raster::dropKeptPixelsOf(this);
    image_ = QImage();
    previous.reset();
    spareRecords.reset();
    changed_ = {};
}

void Renderer::setImageMemory(ImageMemory made) {
    memory = std::move(made);
    if (image_.isNull())
        return;
    QImage moved = newImage(image_.size());
    for (int y = 0; y < image_.height(); ++y)
        std::memcpy(moved.scanLine(y), image_.constScanLine(y), std::size_t(image_.width()) * 4);
    image_ = std::move(moved);
}

QRegion Renderer::render(const LayoutNode& root, Size size, double scale, const PaintState& state,
                         std::uint64_t unchangedSince) {
    const QSize pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    bool whole = false;
    if (image_.size() != pixels || scale != scale_) {
        image_ = newImage(pixels);
        scale_ = scale;
        whole = true;
    }
    beginImageFrame();
    ++raster::renderFrameNumber;
    raster::exactLayerBudget = raster::exactLayersPerFrame;
    // The same laid-out tree again, where only spinners follow the clock: the last frame's
    // records stand but for theirs, and only a spinner that stepped is painted again. Walking
    // and hashing a popup's whole tree twelve times a second cost more than the spinner.
    if (auto* kept = static_cast<raster::PaintRecords*>(std::const_pointer_cast<void>(previous).get());
        kept && !whole && unchangedSince != 0 && unchangedSince == collectedFor && &root == collectedRoot &&
        kept->onlySpinnersTurn && raster::sameFrameState(kept->state, state)) {
        QRegion changed = raster::spinnersStepped(*kept, state, lastCollected_);
        changed &= image_.rect();
        if (changed.isEmpty())
            return changed;
        return paintChanged(root, changed, kept, scale, state);
    }
    const std::shared_ptr<raster::PaintRecords> records = raster::recordsToFill(spareRecords);
    if (previous)
        records->reserve(static_cast<const raster::PaintRecords*>(previous.get())->size());
    const auto* before = static_cast<const raster::PaintRecords*>(previous.get());
    records->state = state;
    if (root.node)
        lastCollected_ =
            raster::collectRecords(root, QTransform::fromScale(scale, scale), image_.rect(), *records, before);
    collectedFor = unchangedSince;
    collectedRoot = &root;
    QRegion changed;
    if (whole || !before) {
        changed = image_.rect();
        lastCompared_ = 0;
    } else {
        changed = raster::changedArea(*records, *before, changed_);
        changed &= image_.rect();
        lastCompared_ = records->compared;
    }
    spareRecords = std::const_pointer_cast<void>(std::exchange(previous, records));
    if (changed.isEmpty())
        return changed;
    return paintChanged(root, changed, records.get(), scale, state);
}

QRegion Renderer::paintChanged(const LayoutNode& root, const QRegion& changed, const void* frameRecords, double scale,
                               const PaintState& state) {
    const auto* records = static_cast<const raster::PaintRecords*>(frameRecords);
    // Few rectangles paint one by one, many in a few clusters of neighbours (a growing bar's two ends
    // and the tiles under the pointer), a material's readback as one.
    const bool material =
        records->anyMaterial([&](const raster::PaintRecord& record) { return changed.intersects(record.bounds); });
    std::vector<QRect> areas;
    if (material)
        areas.push_back(changed.boundingRect());
    else if (changed.rectCount() <= 6)
        areas.assign(changed.begin(), changed.end());
    else
        areas = clustered(changed);
    if (memory.beforePainting)
        memory.beforePainting();
    const auto paintHere = [&] {
        const void* owner = std::exchange(raster::paintingFor, this);
        paintAreas(root, areas, records, scale, state);
        raster::paintingFor = owner;
    };
    // A few small areas (dots that step, a spinner) are filled by Qt on this thread anyway:
    // handing them to the painting thread and waiting cost more than painting them.
    constexpr qint64 smallArea = 64 * 64;
    qint64 pixelsChanged = 0;
    for (const QRect& area : areas)
        pixelsChanged += qint64(area.width()) * area.height();
    if (pixelsChanged <= smallArea &&
        std::all_of(areas.begin(), areas.end(), [](const QRect& area) { return area.height() <= 32; }))
        paintHere();
    else
        onPaintingThread(paintHere);
    ++framesPainted_;
    QRegion painted;
    for (const QRect& area : areas)
        painted |= area;
    return painted;
}

void Renderer::paintAreas(const LayoutNode& root, const std::vector<QRect>& areas, const void* frameRecords,
                          double scale, const PaintState& state) {
    auto* records = static_cast<const raster::PaintRecords*>(frameRecords);
    QPainter painter(&image_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The area is cleared when the first drawing that needs its pixels comes, and filled from
    // the strips of the bars drawn before that (the dock's glass beneath its tiles).
    const bool waits = image_.format() == QImage::Format_ARGB32_Premultiplied;
    raster::WaitingArea waiting;
    struct StopWaiting {
        ~StopWaiting() { raster::waitingArea = nullptr; }
    } stopWaiting; // a drawing that throws leaves no area waiting
    for (const QRect& area : areas) {
        painter.save();
        painter.setClipRect(area);
        if (waits) {
            waiting.image = &image_;
            waiting.area = area;
            waiting.alongX.reset();
            raster::waitingArea = &waiting;
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            forEachBand(area, [&](const QRect& band) { painter.fillRect(band, Qt::transparent); });
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.scale(scale, scale);
        raster::activeRecords = records;
        raster::activeFrame = this;
        raster::activeScale = scale;
        raster::activeCull = area;
        if (root.node)
            raster::paintNode(painter, root, state);
        raster::settleWaitingArea();
        raster::activeRecords = nullptr;
        raster::activeFrame = nullptr;
        raster::activeScale = 0;
        painter.restore();
    }
    painter.end();
}

QPainterPath shapeOutline(const ShapeProps& shape, const Rect& frame) { return raster::shapePath(shape, frame); }

QImage renderToImage(const View& view, Size size, double scale) {
    QImage image(QSize(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    const LayoutNode root = layout(view, size);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter, root);
    painter.end();
    return image;
}

Expected<std::vector<unsigned char>> renderToPng(const View& view, Size size, double scale) {
    if (size.width <= 0 || size.height <= 0 || scale <= 0)
        return makeError("The picture of a view needs a size and a scale above zero.");
    const QImage image = renderToImage(view, size, scale);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return makeError("The picture of a view could not be encoded as PNG.");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

Status writePng(const View& view, Size size, double scale, const std::string& path) {
    auto data = renderToPng(view, size, scale);
    if (!data)
        return data.error();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data->data()), qint64(data->size())) != qint64(data->size()))
        return makeError("The picture could not be written to " + path + ".");
    return {};
}

} // namespace harbex::ui
