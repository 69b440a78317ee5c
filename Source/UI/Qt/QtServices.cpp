// The Qt implementations of the window-system services.

#include "UI/Qt/Host.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/SymbolGlyphs.h"
#include "UI/Qt/WaylandShell.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11.h"
#include "UI/Services.h"
#include "UI/Symbols.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace harbex::ui {

namespace {

// Paints the symbol at twice the size with a pixel ratio of 2, so the painter still works in
// points. An empty name, or one for which no glyph is drawn, gives a null icon: menu items then
// have no picture, and a status item stays hidden. The colour is the palette's at the time of the
// call.
QIcon symbolIcon(const std::string& name, int size = 16) {
    if (name.empty())
        return {};
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A symbol's em is 1.2 times its points: fill the icon's square.
    if (!drawSymbolGlyph(painter, QRectF(0, 0, size, size), name, size / 1.2, Weight::regular,
                         QApplication::palette().color(QPalette::WindowText)))
        return {};
    // Painting ends before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// A title as Qt shows it: an "&" of ours ("Currency & Markets") is the sign
// itself, not the mark of a mnemonic.
QString shownTitle(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Appends to the menu and calls itself for submenus; it clears nothing, so a menu that is filled
// again must be emptied first, as QtStatusItem does.
void fill(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        // An item with a submenu just opens it: its own action, state and key equivalent are not
        // used.
        if (!item.submenu.empty()) {
            QMenu* sub = menu.addMenu(symbolIcon(item.image), shownTitle(item.title));
            sub->setEnabled(item.enabled);
            fill(*sub, item.submenu);
            continue;
        }
        QAction* action = menu.addAction(symbolIcon(item.image), shownTitle(item.title));
        action->setEnabled(item.enabled);
        // Each state but off shows as a check. Qt flips the check on a click, but that never
        // shows, since the menus here are filled anew for each opening.
        if (item.state != MenuItemState::off) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item.keyEquivalent.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.keyEquivalentText())));
        // The action is copied into the closure because the items may be gone by the time of the
        // click: QtStatusItem fills its menu from a temporary list.
        auto run = item.action;
        QObject::connect(action, &QAction::triggered, action, [run] {
            if (run)
                run();
        });
    }
}

class QtMenuPresenter final : public MenuPresenter {
public:
    void popUp(const std::vector<MenuItem>& items, Point location) override {
        QMenu menu;
        fill(menu, items);
        // Blocks in an event loop of its own until the menu closes, so the menu can live on the
        // stack and a chosen item's action runs before popUp returns. The location is in screen
        // coordinates, cut to whole numbers.
        menu.exec(QPoint(int(location.x), int(location.y)));
    }
};

// Puts `view` under the message box's texts, in their column and above the
// buttons: a host at least the view's ideal size that widens with the texts,
// on the box's own background (the host paints its pixels as they are).
void addAccessory(QMessageBox& box, const std::function<View()>& build) {
    // The places are found through the grid and the object names QMessageBox gives its parts. If
    // one is not found the box is left as it is, and the alert runs without its accessory.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttonBox = box.findChild<QDialogButtonBox*>();
    // This label exists only when the box has an informative text; without one, the main text
    // gives the column.
    auto* texts = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!texts)
        texts = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !buttonBox || !texts)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(texts), &row, &column, &rows, &columns);
    int buttonRow = 0;
    grid->getItemPosition(grid->indexOf(buttonBox), &buttonRow, &column, &rows, &columns);
    // getItemPosition fills all four numbers, so the call for the button box has overwritten
    // `column`; the texts are asked again to get theirs back.
    grid->getItemPosition(grid->indexOf(texts), &row, &column, &rows, &columns);

    const QColor window = box.palette().color(QPalette::Window);
    const Color background(window.redF(), window.greenF(), window.blueF());
    // The box is the host's parent and deletes it. The host keeps its own copy of the builder,
    // while the view built for the measurement below is thrown away.
    auto* host = new Host([build, background] { return build().background(background); }, &box);
    const Size ideal = sizeThatFits(build(), Proposal::unspecified());
    // Rounded up so that no fraction of the view is cut off: 120.2 becomes 121.
    const QSize minimum(int(std::ceil(ideal.width)), int(std::ceil(ideal.height)));
    host->resize(minimum);
    host->setMinimumSize(minimum);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The host takes the row of the buttons, and they go one row down across all columns: from row
    // 3, the host is in 3 and the buttons in 4. removeWidget only takes the button box out of the
    // grid; it stays a child of the message box.
    grid->removeWidget(buttonBox);
    grid->addWidget(host, buttonRow, column, 1, 1);
    grid->addWidget(buttonBox, buttonRow + 1, 0, 1, grid->columnCount());
}

class QtAlertPresenter final : public AlertPresenter {
public:
    // Shows the alert and waits for the answer, which is given as an index into the alert's own
    // list of buttons. Qt arranges buttons by role and platform, so their order on screen may
    // differ; `buttons` keeps the order of the titles.
    AlertResponse runModal(const Alert& alert) override {
        // A sheet of ours is a window-modal box over its window.
        QMessageBox box(alert.sheetWindow);
        // Set before exec, which makes a box without a modality of its own block the whole
        // application.
        if (alert.sheetWindow)
            box.setWindowModality(Qt::WindowModal);
        box.setText(QString::fromStdString(alert.messageText));
        box.setInformativeText(QString::fromStdString(alert.informativeText));
        box.setIcon(alert.style == AlertStyle::critical  ? QMessageBox::Critical
                    : alert.style == AlertStyle::warning ? QMessageBox::Warning
                                                         : QMessageBox::Information);
        std::vector<QPushButton*> buttons;
        // An alert that names no buttons gets a single "OK", answered as button 0.
        const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // Being destructive goes before position: for "Delete" and "Cancel" with 0 marked
            // destructive, the roles are destructive and reject. Unmarked, the first would be
            // accept.
            const bool destructive = std::find(alert.destructiveButtons.begin(), alert.destructiveButtons.end(),
                                               int(i)) != alert.destructiveButtons.end();
            const auto role = destructive ? QMessageBox::DestructiveRole
                              : i == 0    ? QMessageBox::AcceptRole
                                          : QMessageBox::RejectRole;
            buttons.push_back(box.addButton(shownTitle(titles[i]), role));
        }
        // An auto-default button takes Return while it has the focus. With that off, Return stays
        // with the default button chosen below.
        for (QPushButton* button : buttons)
            button->setAutoDefault(false);
        // An index outside the list, such as -1 or 2 for two buttons, chooses none here and leaves
        // the default to Qt.
        if (alert.returnButton >= 0 && std::size_t(alert.returnButton) < buttons.size())
            box.setDefaultButton(buttons[std::size_t(alert.returnButton)]);
        QCheckBox* suppression = nullptr;
        if (alert.showsSuppressionButton) {
            suppression = new QCheckBox(shownTitle(alert.suppressionTitle));
            // The box takes ownership of the check box, so its state must be read while the box
            // still lives.
            box.setCheckBox(suppression);
        }
        // The accessory goes in last: QMessageBox lays out its grid afresh when parts such as the
        // informative text or the check box are set, and the rows moved by addAccessory would be
        // lost.
        if (alert.accessoryView)
            addAccessory(box, alert.accessoryView);
        box.exec();
        AlertResponse response;
        // If the box closes without one of these buttons, the response keeps the button it was
        // constructed with.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                response.button = int(i);
        response.suppressed = suppression && suppression->isChecked();
        return response;
    }
};

// Makes one filter of all the extensions, so files of each kind are listed together: "png" and
// "jpg" give "*.png *.jpg". No extensions give an empty filter, which hides nothing.
QString filterOf(const std::vector<std::string>& extensions) {
    if (extensions.empty())
        return {};
    QStringList patterns;
    for (const std::string& ext : extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    return patterns.join(QLatin1Char(' '));
}

// A panel given no folder opens in the home: not in the folder the program
// happened to start from, nor ("/" and the name) at the top of the disk.
QString startFolder(const std::string& directory) {
    return directory.empty() ? QDir::homePath() : QString::fromStdString(directory);
}

class QtFilePanelPresenter final : public FilePanelPresenter {
public:
    std::vector<std::string> runOpenPanel(const OpenPanelOptions& options) override {
        QFileDialog dialog(nullptr, QString::fromStdString(options.title), startFolder(options.directory),
                           filterOf(options.allowedExtensions));
        // QFileDialog has no mode that takes both files and folders: folders are chosen only when
        // files are not allowed, and then one at a time. Where both are allowed, the panel picks
        // files.
        dialog.setFileMode(options.canChooseDirectories && !options.canChooseFiles ? QFileDialog::Directory
                           : options.allowsMultipleSelection                       ? QFileDialog::ExistingFiles
                                                                                   : QFileDialog::ExistingFile);
        if (!options.prompt.empty())
            dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
        // Cancelling gives an empty list, not an error.
        if (dialog.exec() != QDialog::Accepted)
            return {};
        std::vector<std::string> paths;
        for (const QString& file : dialog.selectedFiles())
            paths.push_back(file.toStdString());
        return paths;
    }

    std::optional<std::string> runSavePanel(const SavePanelOptions& options) override {
        // Qt takes the last part of the start path as the proposed name and the rest as the
        // folder: "/tmp" and "a.png" open in /tmp with a.png filled in.
        const QString start =
            startFolder(options.directory) + QLatin1Char('/') + QString::fromStdString(options.suggestedName);
        const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(options.title), start,
                                                          filterOf(options.allowedExtensions));
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    }
};

// Each setter goes through begin, stores its piece and then publishes all the pieces held. The
// readers ask the system clipboard each time and not `pieces`, so they also see what other
// programs put there.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard() {
        // The count follows the clipboard's signal, not the calls made here. The clipboard is the
        // connection's context and can outlive this object, whose `this` the closure holds; hence
        // the disconnect in the destructor.
        counting = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                    QGuiApplication::clipboard(), [this] { ++changes; });
    }
    ~QtPasteboard() override { QObject::disconnect(counting); }
    // What is written after a clear, until the event loop turns, is offered
    // together, one item in each of its formats (a file's URL and its picture),
    // as the Mac's pasteboard holds several types of one item; a write without
    // a clear before it replaces the clipboard.
    void clearContents() override {
        QGuiApplication::clipboard()->clear();
        pieces = {};
        composing = true;
        // A zero timer fires when the event loop next turns. A clear, setFileUrls and setImage in
        // one go offer both formats; a setText in a later turn stands alone.
        QTimer::singleShot(0, &context, [this] { composing = false; });
    }
    void setText(const std::string& text) override {
        begin();
        pieces.text = QString::fromStdString(text);
        publish();
    }
    std::optional<std::string> text() const override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime || !mime->hasText())
            return std::nullopt;
        return mime->text().toStdString();
    }
    void setFileUrls(const std::vector<std::string>& paths) override {
        begin();
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        pieces.urls = urls;
        publish();
    }
    // URLs that are not local files are left out, so a copied web link gives an empty list.
    std::vector<std::string> fileUrls() const override {
        std::vector<std::string> paths;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (mime && mime->hasUrls())
            for (const QUrl& url : mime->urls())
                if (url.isLocalFile())
                    paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }
    void setImage(const std::vector<unsigned char>& png) override {
        QImage image;
        // Decoded before begin, so bytes that are no PNG leave both the clipboard and the
        // collected pieces untouched.
        if (!image.loadFromData(png.data(), int(png.size()), "PNG"))
            return;
        begin();
        pieces.image = image;
        publish();
    }
    // The picture is encoded as PNG anew whatever format it was offered in, so the bytes need not
    // equal those given to setImage.
    std::optional<std::vector<unsigned char>> image() const override {
        const QImage image = QGuiApplication::clipboard()->image();
        if (image.isNull())
            return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }
    long changeCount() const override { return changes; }
    std::vector<std::string> formats() const override {
        std::vector<std::string> result;
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : mime->formats())
                result.push_back(format.toStdString());
        return result;
    }
    std::optional<std::vector<unsigned char>> data(const std::string& format) const override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        const QString name = QString::fromStdString(format);
        // A format that is not offered gives nothing, while one offered without content gives an
        // empty vector.
        if (!mime || !mime->hasFormat(name))
            return std::nullopt;
        const QByteArray bytes = mime->data(name);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

private:
    struct Pieces {
        std::optional<QString> text;
        std::optional<QList<QUrl>> urls;
        std::optional<QImage> image;
    };
    // Must run before a piece is stored: outside a composing turn it drops the earlier pieces, and
    // would drop the new one too.
    void begin() {
        if (!composing)
            pieces = {};
    }
    void publish() {
        // setMimeData replaces the whole content and takes ownership of the object, so each write
        // makes a new one and puts in all pieces again; adding just the latest would lose those
        // before it.
        auto* mime = new QMimeData;
        if (pieces.text)
            mime->setText(*pieces.text);
        if (pieces.urls)
            mime->setUrls(*pieces.urls);
        if (pieces.image)
            mime->setImageData(*pieces.image);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    QMetaObject::Connection counting;
    long changes = 0;
    Pieces pieces;
    bool composing = false;
    QObject context; // ends the composing turn; gone with the pasteboard
};

// The menu is attached once and filled each time it is about to open, so it shows the state of
// that moment. setMenu only stores the builder, and calls nothing until then.
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem() {
        tray.setContextMenu(&menu);
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this] {
            // Emptied first, since fill only appends: the entries of the last opening would
            // otherwise pile up.
            menu.clear();
            if (build)
                fill(menu, build());
        });
    }
    void setSymbol(const std::string& symbol) override {
        // The icon must be set before show looks at it. A symbol that gives a null icon hides the
        // item.
        tray.setIcon(symbolIcon(symbol, 22));
        show();
    }
    void setToolTip(const std::string& text) override { tray.setToolTip(QString::fromStdString(text)); }
    void setMenu(std::function<std::vector<MenuItem>()> menuBuilder) override { build = std::move(menuBuilder); }
    void setVisible(bool visible) override {
        // Only the wish is kept while there is no symbol; setSymbol applies it later.
        wanted = visible;
        show();
    }
    bool isInStatusArea() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    // Shown once it has its symbol: an item without a picture would be an empty spot in the tray.
    void show() { tray.setVisible(wanted && !tray.icon().isNull()); }

    bool wanted = true;
    QSystemTrayIcon tray;
    QMenu menu;
    std::function<std::vector<MenuItem>()> build;
};

// The pointer as the X server reports it: the position anywhere on the desktop
// (QCursor asks the server, in points) and the buttons held whichever window
// they were pressed in (Qt's own button state only knows our windows).
class X11Pointer final : public PointerSource {
public:
    Point location() const override {
        const QPoint at = QCursor::pos();
        return {double(at.x()), double(at.y())};
    }
    unsigned pressedButtons() const override {
        // Each reading is a round trip to the server, and one look at the pointer
        // (the dock's poll while it follows the pointer) asks several times within
        // a moment: a reading serves every question asked within a millisecond.
        const auto now = std::chrono::steady_clock::now();
        // The millisecond runs from the last query to the server, and answers from the cache do
        // not extend it: questions at 0, 0.3 and 1.2 ms make two round trips.
        if (lastButtons && now - lastAsked < std::chrono::milliseconds(1))
            return *lastButtons;
        if (const auto reading = x11::queryPointer()) {
            lastButtons = reading->buttons;
            lastAsked = now;
            return reading->buttons;
        }
        // With no answer from the server the old reading is dropped, so it cannot be served later,
        // and Qt's own state stands in, which covers presses in our windows.
        lastButtons.reset();
        const Qt::MouseButtons held = QGuiApplication::mouseButtons();
        unsigned buttons = noButton;
        if (held & Qt::LeftButton)
            buttons |= leftButton;
        if (held & Qt::RightButton)
            buttons |= rightButton;
        // Middle, back, forward and further buttons all count as the one otherButton.
        if (held & ~(Qt::LeftButton | Qt::RightButton))
            buttons |= otherButton;
        return buttons;
    }

private:
    // Mutable because the cache is written from a const method. `lastAsked` means something only
    // while `lastButtons` holds a reading.
    mutable std::optional<unsigned> lastButtons;
    mutable std::chrono::steady_clock::time_point lastAsked;
};

} // namespace

// Puts the Qt implementations in place. QApplication must exist by then, as QtPasteboard connects
// to the clipboard in its constructor.
void Services::useQt() {
    menus_ = std::make_unique<QtMenuPresenter>();
    alerts_ = std::make_unique<QtAlertPresenter>();
    filePanels_ = std::make_unique<QtFilePanelPresenter>();
    pasteboard_ = std::make_unique<QtPasteboard>();
    statusItemFactory = [] { return std::make_unique<QtStatusItem>(); };
    cursorSetter = [](Cursor cursor) {
        // Qt keeps override cursors on a stack. Taking the last one off first keeps at most one of
        // ours there, however often the cursor is set; for the arrow none is put back, and the
        // widgets' own cursors show.
        QApplication::restoreOverrideCursor();
        if (cursor != Cursor::arrow)
            QApplication::setOverrideCursor(cursor == Cursor::pointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    // Wayland is asked first, as an X server can be running beside it (Xwayland). With neither,
    // the pointer is a simulated one.
    if (wayland::running())
        pointer_ = wayland::makePointer();
    else if (x11::available())
        pointer_ = std::make_unique<X11Pointer>();
    else
        pointer_ = std::make_unique<SimulatedPointer>();
}

} // namespace harbex::ui
