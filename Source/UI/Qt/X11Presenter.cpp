#include "UI/Qt/X11Presenter.h"

#include <QWindow>

#ifdef HARBEX_HAVE_XCB_SHM
#include "UI/Qt/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <xcb/shm.h>
#endif

namespace harbex::ui::x11 {

namespace {
int presentedFrames = 0;
} // namespace

int WindowPresenter::framesPresented() { return presentedFrames; }

#ifdef HARBEX_HAVE_XCB_SHM

namespace {

// What the server can do, asked once a connection.
struct ServerShm {
    xcb_connection_t* c = nullptr;
    bool usable = false;
    std::uint8_t completionEvent = 0;
};
ServerShm server;

// Memory the X server reads pictures from, attached to it as one segment.
class Segment {
public:
    Segment(xcb_connection_t* c, xcb_shm_seg_t id, std::uint8_t* data, std::size_t bytes, QSize size)
        : c(c), id(id), data(data), bytes(bytes), size(size) {
        all().push_back(this);
    }
    ~Segment() {
        all().erase(std::remove(all().begin(), all().end(), this), all().end());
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

    static std::vector<Segment*>& all() {
        static std::vector<Segment*> segments;
        return segments;
    }
    static Segment* withId(xcb_shm_seg_t id) {
        for (Segment* segment : all())
            if (segment->id == id)
                return segment;
        return nullptr;
    }

    // A frame sent from it, whose completion the server reports.
    void sent() { ++outstanding; }
    void completed() {
        if (stale > 0)
            --stale;
        else if (outstanding > 0)
            --outstanding;
    }
    // Everything sent before is read once the server answers a request sent after it;
    // the completions of those frames still come, and count for nothing.
    void waitUntilRead() {
        if (outstanding == 0)
            return;
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        stale += outstanding;
        outstanding = 0;
    }

    xcb_connection_t* const c;
    const xcb_shm_seg_t id;
    std::uint8_t* const data;
    const std::size_t bytes;
    const QSize size;

private:
    int outstanding = 0; // frames sent whose completion has not come
    int stale = 0;       // completions still to come of frames known to be read
};

// Hands the server's reports that it read a segment to that segment.
class CompletionFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!server.usable || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != server.completionEvent)
            return false;
        Segment* segment = Segment::withId(reinterpret_cast<const xcb_shm_completion_event_t*>(event)->shmseg);
        if (!segment)
            return false;
        segment->completed();
        return true;
    }
};

bool serverShares(xcb_connection_t* c) {
    if (server.c == c)
        return server.usable;
    server = {c, false, 0};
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
    server.completionEvent = std::uint8_t(extension->first_event + XCB_SHM_COMPLETION);
    server.usable = true;
    static CompletionFilter filter;
    static bool installed = false;
    if (!installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        installed = true;
    }
    return true;
}

std::shared_ptr<Segment> makeSegment(xcb_connection_t* c, QSize size) {
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    if (bytes == 0)
        return nullptr;
    const int fd = memfd_create("harbex-window", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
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

bool WindowPresenter::present(QWindow& window, const QImage& image, const QRegion& pixels) {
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
    const bool inPlace = from && from->c == c && from->data == image.constBits() && from->size == image.size() &&
                         image.bytesPerLine() == image.width() * 4;
    if (!inPlace) {
        if (!s.copies || s.copies->size != image.size())
            s.copies = makeSegment(c, image.size());
        if (!s.copies)
            return false;
        from = s.copies;
        from->waitUntilRead();
        for (const QRect& r : shown)
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(from->data + (std::size_t(y) * image.width() + r.x()) * 4,
                            image.constScanLine(y) + std::size_t(r.x()) * 4, std::size_t(r.width()) * 4);
    }
    const auto rectCount = std::distance(shown.begin(), shown.end());
    std::ptrdiff_t sent = 0;
    for (const QRect& r : shown) {
        // Only the last of a frame's rectangles asks for a completion: the server reads in order.
        const bool last = ++sent == rectCount;
        xcb_shm_put_image(c, id, s.gc, std::uint16_t(image.width()), std::uint16_t(image.height()),
                          std::uint16_t(r.x()), std::uint16_t(r.y()), std::uint16_t(r.width()),
                          std::uint16_t(r.height()), std::int16_t(r.x()), std::int16_t(r.y()), s.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, from->id, 0);
    }
    if (sent > 0) {
        from->sent();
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
bool WindowPresenter::present(QWindow&, const QImage&, const QRegion&) { return false; }
QImage WindowPresenter::sharedImage(QSize) { return {}; }
void WindowPresenter::waitUntilRead() {}

#endif

} // namespace harbex::ui::x11
