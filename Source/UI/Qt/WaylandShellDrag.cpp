/*
 * Carries drags between the Wayland data device and our Qt widgets, in both directions. Incoming
 * offers gather their types and actions in the shell's offers map; the device's enter, motion and
 * drop events then become Qt drag events for the window under the drag, and the window's reply
 * goes back as the accepted type and action. Outgoing drags keep their data, source and icon in
 * the shell until the compositor reports an end, serving bytes whenever a receiver asks. An offer
 * has to stay in the map until its drag is over, and dragLeft is the common way of clearing up.
 */
#include "UI/Qt/WaylandShellParts.h"

#ifdef HARBEX_HAVE_WAYLAND

namespace harbex::ui::wayland {

// ---- Drag and drop -------------------------------------------------------------------------

namespace {

// Others may copy what we hand them (as on X11, where they may also link to it: the
// protocol has no link), never move it away from where it lies; what they hand us we copy.
constexpr std::uint32_t copyOnly = WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY;

// Only the copy bit is carried over: copy and move together (1 | 2) give CopyAction, move alone
// gives no action at all.
Qt::DropActions qtActions(std::uint32_t actions) {
    Qt::DropActions qt;
    qt.setFlag(Qt::CopyAction, (actions & WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY) != 0);
    return qt;
}

// Fills in an offer's entry as the compositor describes it. Each handler looks the offer up first,
// so an event for one already erased from the map changes nothing.
const wl_data_offer_listener offerListener = {
    .offer =
        [](void* data, wl_data_offer* offer, const char* type) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.types.emplace_back(type);
        },
    .source_actions =
        [](void* data, wl_data_offer* offer, std::uint32_t actions) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.sourceActions = actions;
        },
    .action =
        [](void* data, wl_data_offer* offer, std::uint32_t action) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.action = action;
        },
};

} // namespace

const wl_data_device_listener dataDeviceListener = {
    .data_offer =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            // An offer is announced before it is known whether a drag or the clipboard will use
            // it, and its types follow at once. The entry and the listener must therefore be in
            // place here, or those types would be lost.
            auto& s = *static_cast<Shell*>(data);
            s.offers[offer] = {};
            wl_data_offer_add_listener(offer, &offerListener, &s);
        },
    .enter =
        [](void* data, wl_data_device*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
           wl_data_offer* offer) {
            static_cast<Shell*>(data)->dragEntered(serial, surface,
                                                   QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)), offer);
        },
    .leave = [](void* data, wl_data_device*) { static_cast<Shell*>(data)->dragLeft(); },
    .motion =
        [](void* data, wl_data_device*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            static_cast<Shell*>(data)->dragMoved(QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)));
        },
    .drop = [](void* data, wl_data_device*) { static_cast<Shell*>(data)->dragDropped(); },
    .selection =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            // The clipboard is Qt's, on XWayland: this offer is nobody's business here.
            auto& s = *static_cast<Shell*>(data);
            // erase tells whether the offer was still ours to destroy, so one already taken out of
            // the map is not destroyed twice.
            if (offer && s.offers.erase(offer))
                wl_data_offer_destroy(offer);
        },
};

// Gives the dragged data as Qt's mime data, or null for an offer not in the map. Types that cannot
// be read completely are left out, so the result may also be empty.
std::unique_ptr<QMimeData> Shell::readOffer(wl_data_offer* offer) {
    // A drag of our own coming back over our surfaces: its data are at hand (asking the
    // compositor would wait for ourselves to answer).
    if (outSource && outData) {
        // A copy, because dragLeft deletes dragData while outData has to live on for the receiver.
        auto copy = std::make_unique<QMimeData>();
        for (const QString& format : outData->formats())
            copy->setData(format, outData->data(format));
        return copy;
    }
    const auto found = offers.find(offer);
    if (found == offers.end())
        return nullptr;
    auto mime = std::make_unique<QMimeData>();
    const auto& types = found->second.types;
    auto has = [&](const char* type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    // Files come as a list of URIs; text as text. Read while the drag enters: the window
    // decides from what is dragged where it may land.
    for (const char* type : {"text/uri-list", "text/plain;charset=utf-8", "text/plain"}) {
        if (!has(type))
            continue;
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            continue;
        // The request carries the pipe's writing end to the other program. Our own copy of that
        // end must be closed, or read would never see the end of the data, and the request must be
        // flushed, or the other program would not hear of it while we wait.
        wl_data_offer_receive(offer, type, pipe[1]);
        close(pipe[1]);
        flush();
        QByteArray bytes;
        // The other program writes it and closes its end; one that takes too long gives nothing.
        QElapsedTimer waited;
        waited.start();
        bool complete = false;
        while (waited.elapsed() < 2000) {
            pollfd ready{pipe[0], POLLIN, 0};
            // Waits only for what is left of the two seconds: after 1500 ms, for 500 more. At
            // least 1, since poll takes a negative timeout as forever.
            if (poll(&ready, 1, int(std::max<qint64>(1, 2000 - waited.elapsed()))) <= 0)
                break;
            char chunk[4096];
            const ssize_t got = read(pipe[0], chunk, sizeof chunk);
            if (got <= 0) {
                // Zero bytes means the writer closed its end and all has come; a negative result
                // is an error, and what was read so far is dropped.
                complete = got == 0;
                break;
            }
            bytes.append(chunk, qsizetype(got));
        }
        close(pipe[0]);
        if (!complete)
            continue;
        // The UTF-8 type is tried before the plain one, and text already held is not overwritten
        // by the later type.
        if (std::string_view(type) == "text/uri-list")
            mime->setData(QStringLiteral("text/uri-list"), bytes);
        else if (!mime->hasText())
            mime->setText(QString::fromUtf8(bytes));
    }
    return mime;
}

void Shell::dragEntered(std::uint32_t serial, wl_surface* surface, QPointF at, wl_data_offer* offer) {
    // Whatever drag was here before is ended first, so its window gets its leave and its offer is
    // destroyed.
    dragLeft();
    dragSerial = serial;
    dragOffer = offer;
    dragOver = surfaceOf(surface);
    // Not over a window of ours, or a drag without an offer. A null type refuses it; dragOffer
    // stays set so that the next dragLeft destroys the offer.
    if (!dragOver || !offer) {
        if (offer)
            wl_data_offer_accept(offer, serial, nullptr);
        return;
    }
    // From the surface's coordinates to the window's: with an offset of (10, 10), the point (25,
    // 40) is (15, 30) in the window.
    dragAt = at - QPointF(dragOver->offset);
    followDrag();
    dragData = readOffer(offer);
    if (!dragData) {
        wl_data_offer_accept(offer, serial, nullptr);
        dragOver = nullptr;
        return;
    }
    QWidget& window = dragOver->window;
    // Qt wants an enter before any move. Whether it is accepted is not read here: the compositor's
    // answer comes from the move that answerDrag sends straight after.
    QDragEnterEvent enter(dragAt.toPoint(), qtActions(copyOnly), dragData.get(), heldButtons(), modifiers);
    QCoreApplication::sendEvent(&window, &enter);
    answerDrag();
}

void Shell::dragMoved(QPointF at) {
    if (!dragOver)
        return;
    dragAt = at - QPointF(dragOver->offset);
    followDrag();
    answerDrag();
}

void Shell::followDrag() {
    // While another program drags over us the compositor sends the pointer's moves to the
    // drag alone: the pointer is where the drag is (a drop is played out from there).
    if (dragOver)
        pointerState.global = QPointF(dragOver->window.pos()) + dragAt;
}

// Asks the window, by a drag move at dragAt, whether it would take the data there, and tells the
// compositor. Asked again on every motion, since the answer may differ from place to place.
void Shell::answerDrag() {
    if (!dragOver || !dragOffer || !dragData)
        return;
    const auto found = offers.find(dragOffer);
    // Before version 3 the protocol has no actions, so a copy is assumed. From then on a source
    // that allows only moving leaves 0 here, and the drag is refused whatever the window says.
    const std::uint32_t offered =
        found == offers.end() || dataDevicesVersion < 3 ? copyOnly : found->second.sourceActions & copyOnly;
    QDragMoveEvent move(dragAt.toPoint(), qtActions(offered), dragData.get(), heldButtons(), modifiers);
    QCoreApplication::sendEvent(&dragOver->window, &move);
    const bool takes = move.isAccepted() && offered != 0;
    // A list of files goes first if the data has one, otherwise the first type the source named;
    // null refuses.
    const char* type = !takes                                                  ? nullptr
                       : dragData->hasFormat("text/uri-list")                  ? "text/uri-list"
                       : found != offers.end() && !found->second.types.empty() ? found->second.types.front().c_str()
                                                                               : nullptr;
    wl_data_offer_accept(dragOffer, dragSerial, type);
    if (dataDevicesVersion >= 3)
        wl_data_offer_set_actions(dragOffer, takes ? offered : 0, takes ? offered : 0);
}

// Also serves as the clean-up when no window is involved: with dragOver null no event is sent and
// only the data and the offer go. Calling it again does nothing.
void Shell::dragLeft() {
    if (dragOver) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&dragOver->window, &leave);
    }
    dragOver = nullptr;
    dragData.reset();
    if (dragOffer && offers.erase(dragOffer))
        wl_data_offer_destroy(dragOffer);
    dragOffer = nullptr;
}

void Shell::dragDropped() {
    if (!dragOver || !dragOffer || !dragData) {
        dragLeft();
        return;
    }
    const auto found = offers.find(dragOffer);
    // The action the compositor settled on; where it named none (0), the drop counts as a copy.
    const std::uint32_t chosen = found == offers.end() ? copyOnly : found->second.action;
    const Qt::DropActions actions = qtActions(chosen ? chosen : copyOnly);
    QDropEvent drop(dragAt, actions, dragData.get(), heldButtons(), modifiers);
    drop.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(&dragOver->window, &drop);
    // Tells the source that the data were taken. It must come before dragLeft destroys the offer,
    // and only an accepted drop may say it.
    if (drop.isAccepted() && dataDevicesVersion >= 3)
        wl_data_offer_finish(dragOffer);
    // Dropped: no leave goes to the window after it.
    dragOver = nullptr;
    dragLeft();
    flush();
}

namespace {

// Serves a drag of ours: send is called for each type a receiver asks for, and both cancelled and
// dnd_finished let go of everything through endOwnDrag.
const wl_data_source_listener sourceListener = {
    .target = [](void*, wl_data_source*, const char*) {},
    .send =
        [](void* data, wl_data_source*, const char* type, std::int32_t fd) {
            auto& s = *static_cast<Shell*>(data);
            QByteArray bytes;
            if (s.outData) {
                const QString format = QString::fromUtf8(type);
                // startDrag also offers text under the name with a charset, which the mime data
                // may not list as a format; such a request is answered from text() in UTF-8.
                bytes = format.startsWith(QLatin1String("text/plain")) && !s.outData->hasFormat(format)
                            ? s.outData->text().toUtf8()
                            : s.outData->data(format);
            }
            // Small (a list of paths): written whole, the other end reading as it comes.
            qsizetype written = 0;
            // A pipe may take less than it is given, so this goes on from where the last write
            // stopped. Closing the descriptor afterwards is what tells the reader that the data
            // are complete, also when there are none.
            while (written < bytes.size()) {
                const ssize_t n = write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            close(fd);
        },
    .cancelled = [](void* data, wl_data_source*) { static_cast<Shell*>(data)->endOwnDrag(); },
    .dnd_drop_performed = [](void*, wl_data_source*) {},
    .dnd_finished = [](void* data, wl_data_source*) { static_cast<Shell*>(data)->endOwnDrag(); },
    .action = [](void*, wl_data_source*, std::uint32_t) {},
};

} // namespace

// Takes ownership of data only when it returns true; after a false the caller still has it. It
// needs a press seen earlier, whose serial justifies the drag to the compositor, and a surface for
// the host.
bool Shell::startDrag(Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot, Qt::DropActions) {
    const auto found = surfaces.find(&from);
    if (!dataDevice || !data || lastPressSerial == 0 || found == surfaces.end())
        return false;
    // Ends a drag still held, which also leaves outIcon null: without a preview the drag then
    // starts with no icon.
    endOwnDrag();
    outData.reset(data);
    outSource = wl_data_device_manager_create_data_source(dataDevices);
    wl_data_source_add_listener(outSource, &sourceListener, this);
    for (const QString& format : data->formats())
        wl_data_source_offer(outSource, format.toUtf8().constData());
    if (data->hasText())
        wl_data_source_offer(outSource, "text/plain;charset=utf-8");
    if (dataDevicesVersion >= 3)
        wl_data_source_set_actions(outSource, copyOnly);
    if (!preview.isNull()) {
        // The preview under the pointer, at the scale it was drawn at.
        const int scale = std::max(1, int(std::lround(preview.devicePixelRatio())));
        outIconBuffer = makeBuffer(shm, preview.size());
        if (outIconBuffer) {
            const QImage pixels = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Row by row into the buffer, whose rows lie width * 4 bytes apart: 200 bytes for 50
            // pixels.
            for (int y = 0; y < pixels.height(); ++y)
                std::memcpy(outIconBuffer->data + std::size_t(y) * std::size_t(pixels.width()) * 4,
                            pixels.constScanLine(y), std::size_t(pixels.width()) * 4);
            outIcon = wl_compositor_create_surface(compositor);
            wl_surface_set_buffer_scale(outIcon, scale);
            wl_surface_attach(outIcon, outIconBuffer->buffer, -hotSpot.x(), -hotSpot.y());
            wl_surface_damage_buffer(outIcon, 0, 0, pixels.width(), pixels.height());
            wl_surface_commit(outIcon);
        }
    }
    wl_data_device_start_drag(dataDevice, outSource, found->second->surface, outIcon, lastPressSerial);
    flush();
    return true;
}

// May be called with no drag under way. outSource must become null here, since readOffer takes a
// source that is set to mean that the drag over us is our own.
void Shell::endOwnDrag() {
    if (outSource)
        wl_data_source_destroy(outSource);
    outSource = nullptr;
    if (outIcon)
        wl_surface_destroy(outIcon);
    outIcon = nullptr;
    outIconBuffer.reset();
    outData.reset();
}

} // namespace harbex::ui::wayland

#endif
