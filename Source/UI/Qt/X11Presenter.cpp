#include "UI/Qt/X11Presenter.h"

#include "UI/Qt/SharedMemory.h"

#include <QWindow>

#ifdef HARBEX_HAVE_XCB_SHM
#include "UI/Qt/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#endif

namespace harbex::ui::x11 {

namespace {
int presentedFrames = 0;
int serverAsked = 0;
} // namespace

int WindowPresenter::framesPresented() { return presentedFrames; }
int WindowPresenter::roundTrips() { return serverAsked; }

#ifdef HARBEX_HAVE_XCB_SHM

namespace {

// What the server can do, asked once a connection, and how far it has come.
struct ServerShm {
    xcb_connection_t* c = nullptr;
    bool usable = false;
    // Every event carries the number of the last request the server had handled when it sent
    // the event: past that number, a picture put from shared memory has been read.
    std::optional<std::uint32_t> handled;
};
ServerShm server;

// Whether request `sent` was handled by the time request `handled` was; the numbers wrap.
bool handledBy(std::uint32_t handled, std::uint32_t sent) { return std::int32_t(handled - sent) >= 0; }

void noteHandled(std::uint32_t sequence) {
    if (!server.handled || handledBy(sequence, *server.handled))
        server.handled = sequence;
}

// Memory the X server reads pictures from, attached to it as one segment.
class Segment {
public:
    Segment(xcb_connection_t* c, xcb_shm_seg_t id, std::uint8_t* data, std::size_t bytes, QSize size)
        : c(c), id(id), data(data), bytes(bytes), size(size) {}
    ~Segment() {
        // Off a connection that is gone the server has let go of the segment already.
        if (c == connection()) {
            waitUntilRead();
            xcb_shm_detach(c, id);
            xcb_flush(c);
        }
        munmap(data, bytes);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // A frame sent from it, by the number of its last request.
    void sent(std::uint32_t sequence) {
        lastSent = sequence;
        unread = true;
    }
    // A frame is read once the server has handled its requests. While the pointer moves its
    // events say so between frames, for nothing; else the server is asked, a round trip. A
    // completion event asked for with each frame woke the event thread and the main loop once
    // more a frame.
    void waitUntilRead() {
        if (!unread)
            return;
        unread = false;
        if (c == server.c && server.handled && handledBy(*server.handled, lastSent))
            return;
        ++serverAsked;
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
        free(xcb_get_input_focus_reply(c, cookie, nullptr));
        if (c == server.c)
            noteHandled(cookie.sequence);
    }

    xcb_connection_t* const c;
    const xcb_shm_seg_t id;
    std::uint8_t* const data;
    const std::size_t bytes;
    const QSize size;

private:
    std::uint32_t lastSent = 0;
    bool unread = false; // sent, and not yet known to be read
};

// Notes how far the server had come by each event Qt takes from it; takes none.
class HandledFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (server.usable && type == "xcb_generic_event_t")
            noteHandled(static_cast<const xcb_generic_event_t*>(message)->full_sequence);
        return false;
    }
};

bool serverShares(xcb_connection_t* c) {
    if (server.c == c)
        return server.usable;
    server = {c, false, std::nullopt};
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    // Segments passed as file descriptors came with 1.2.
    const bool passesFds =
        version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
    free(version);
    if (!passesFds)
        return false;
    server.usable = true;
    static HandledFilter filter;
    static bool installed = false;
    if (!installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        installed = true;
    }
    return true;
}

std::shared_ptr<Segment> makeSegment(xcb_connection_t* c, QSize size) {
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    const SharedMemory memory = mapSharedMemory("harbex-window", bytes);
    if (!memory.data)
        return nullptr;
    const int fd = memory.fd;
    void* data = memory.data;
    const xcb_shm_seg_t id = xcb_generate_id(c);
    // libxcb sends the descriptor and closes it.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, fd, 0));
    if (error) {
        free(error);
        munmap(data, bytes);
        // A server that cannot map our memory (another machine's) never will.
        server.usable = false;
        return nullptr;
    }
    return std::make_shared<Segment>(c, id, static_cast<std::uint8_t*>(data), bytes, size);
}

} // namespace

struct WindowPresenter::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    // The last shared picture's memory, and the memory other pictures are copied into.
    std::weak_ptr<Segment> shared;
    std::shared_ptr<Segment> copies;

    void releaseWindow() {
        if (gc && c == connection())
            xcb_free_gc(c, gc);
        gc = 0;
        window = 0;
    }
};

WindowPresenter::WindowPresenter() : state(std::make_unique<State>()) {}

WindowPresenter::~WindowPresenter() {
    state->releaseWindow();
    state->copies.reset();
}

bool WindowPresenter::available() {
    xcb_connection_t* c = connection();
    return c && serverShares(c);
}

QImage WindowPresenter::sharedImage(QSize pixels) {
    xcb_connection_t* c = connection();
    if (!c || !serverShares(c) || pixels.isEmpty())
        return {};
    std::shared_ptr<Segment> segment = makeSegment(c, pixels);
    if (!segment)
        return {};
    state->shared = segment;
    // The picture keeps the memory: the segment goes when the last copy of the picture does.
    auto* keeper = new std::shared_ptr<Segment>(segment);
    return QImage(
        segment->data, pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* kept) { delete static_cast<std::shared_ptr<Segment>*>(kept); },
        keeper);
}

void WindowPresenter::waitUntilRead() {
    if (const std::shared_ptr<Segment> segment = state->shared.lock())
        segment->waitUntilRead();
}

bool WindowPresenter::present(QWindow& window, const QImage& image, const QRegion& pixels,
                              std::optional<QColor> backdrop) {
    xcb_connection_t* c = connection();
    if (!c || !serverShares(c) || !window.handle() || image.depth() != 32 || image.isNull())
        return false;
    State& s = *state;
    if (s.c != c) {
        s.releaseWindow();
        s.copies.reset();
        s.c = c;
    }
    const auto id = xcb_window_t(window.winId());
    if (id != s.window) {
        s.releaseWindow();
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        if (!geometry)
            return false;
        s.depth = geometry->depth;
        free(geometry);
        s.gc = xcb_generate_id(c);
        xcb_create_gc(c, s.gc, id, 0, nullptr);
        s.window = id;
    }
    const QRegion shown = pixels.intersected(image.rect());
    // A shared picture is read where it is; any other is copied into memory of our own first.
    std::shared_ptr<Segment> from = s.shared.lock();
    const bool inPlace = !backdrop && from && from->c == c && from->data == image.constBits() &&
                         from->size == image.size() && image.bytesPerLine() == image.width() * 4;
    if (!inPlace) {
        if (!s.copies || s.copies->size != image.size())
            s.copies = makeSegment(c, image.size());
        if (!s.copies)
            return false;
        from = s.copies;
        from->waitUntilRead();
        if (backdrop) {
            // Laid over the backdrop as Qt's own paint would lay it, in the memory the server reads.
            QImage copy(from->data, image.width(), image.height(), qsizetype(image.width()) * 4,
                        QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&copy);
            for (const QRect& r : shown) {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(r, *backdrop);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.drawImage(r.topLeft(), image, r);
            }
        } else {
            for (const QRect& r : shown)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::memcpy(from->data + (std::size_t(y) * image.width() + r.x()) * 4,
                                image.constScanLine(y) + std::size_t(r.x()) * 4, std::size_t(r.width()) * 4);
        }
    }
    std::optional<std::uint32_t> last;
    for (const QRect& r : shown)
        last = xcb_shm_put_image(c, id, s.gc, std::uint16_t(image.width()), std::uint16_t(image.height()),
                                 std::uint16_t(r.x()), std::uint16_t(r.y()), std::uint16_t(r.width()),
                                 std::uint16_t(r.height()), std::int16_t(r.x()), std::int16_t(r.y()), s.depth,
                                 XCB_IMAGE_FORMAT_Z_PIXMAP, 0, from->id, 0)
                   .sequence;
    if (last) {
        // The server handles requests in order: the last rectangle read is the frame read.
        from->sent(*last);
        ++presentedFrames;
    }
    xcb_flush(c);
    return true;
}

#else

struct WindowPresenter::State {};

WindowPresenter::WindowPresenter() = default;
WindowPresenter::~WindowPresenter() = default;
bool WindowPresenter::available() { return false; }
bool WindowPresenter::present(QWindow&, const QImage&, const QRegion&, std::optional<QColor>) { return false; }
QImage WindowPresenter::sharedImage(QSize) { return {}; }
void WindowPresenter::waitUntilRead() {}

#endif

} // namespace harbex::ui::x11
