#include "AssembledApp.h"
#include "Dock/Widgets/WidgetConfiguration.h"

#include <QLineEdit>

#include <stdexcept>

namespace harbex::testing {

namespace {

WidgetConfiguration smallWidget(DockWidgetKind kind) {
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = kind;
    configuration.size = WidgetSize::small;
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    return configuration;
}

const std::vector<WidgetConfiguration>& roomWidgets() {
    static const std::vector<WidgetConfiguration> list = {
        smallWidget(DockWidgetKind::network),
        smallWidget(DockWidgetKind::currency),
        smallWidget(DockWidgetKind::system),
    };
    return list;
}

const WidgetConfiguration& onTheDock(DockWidgetKind kind) {
    for (const auto& configuration : roomWidgets())
        if (configuration.kind == kind)
            return configuration;
    throw std::logic_error("no such widget on the test dock");
}

} // namespace

// Widget popups opened from their tiles, looked at for the room they take:
// what their fields show, and where their windows lie against the dock.
class PopupRoom : public AssembledApp {
public:
    PlistValue::Dictionary initialSettings() override {
        const std::string json = WidgetConfiguration::encodeList(roomWidgets());
        return {{"onboardingCompleted", true},
                {WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end()))}};
    }

    void open(const WidgetConfiguration& configuration) {
        click(slotPoint(configuration.id.uuidString()));
        settle(0.5);
        ASSERT_NE(popupWindow(), nullptr) << "the tile's click opens its popup";
        // The popup grows in on the frame clock: clicks land where it stands once grown.
        popupSettles();
    }

    void clickInPopup(const std::string& text) {
        auto* window = popupWindow();
        ASSERT_NE(window, nullptr);
        ui::Inspector inspector(window->scene());
        const auto element = inspector.find(text);
        ASSERT_TRUE(element) << "the popup shows no \"" << text << "\"";
        const Rect frame = inspector.frame(*element);
        click(window->mapToGlobal(QPoint(int(frame.midX()), int(frame.midY()))));
    }

    // The tile's frame on the screen (Qt's coordinates, y down).
    QRect tileRect(const WidgetConfiguration& configuration) {
        const auto anchor = dock().popupAnchor(configuration.id.uuidString());
        EXPECT_TRUE(anchor);
        const Rect tile = dock().flipped(anchor.value_or(Rect()));
        return QRectF(tile.minX(), tile.minY(), tile.width(), tile.height()).toAlignedRect();
    }
};

// The add field of the markets popup shows its whole prompt.
TEST_F(PopupRoom, TheMarketsAddFieldShowsItsWholePrompt) {
    open(onTheDock(DockWidgetKind::currency));
    auto* window = popupWindow();
    ASSERT_NE(window, nullptr);
    QLineEdit* field = nullptr;
    for (QLineEdit* editor : window->findChildren<QLineEdit*>())
        if (editor->placeholderText() == QStringLiteral("Add: AAPL, EUR/USD, BTC"))
            field = editor;
    ASSERT_NE(field, nullptr) << "the popup has the add field";
    const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
    EXPECT_LE(needed, field->contentsRect().width() - 8) << "the prompt is cut";
}

// A popup grown tall (the network popup with its speed-test card) stands above
// the dock: its window lies over none of the tiles, and the tiles' tops still
// take the pointer.
TEST_F(PopupRoom, ATallNetworkPopupLeavesTheTilesToTheDock) {
    open(onTheDock(DockWidgetKind::network));
    clickInPopup("Speed Test");
    settle(1);
    auto* window = popupWindow();
    ASSERT_NE(window, nullptr);
    const QRect popup = window->geometry();
    for (const auto& configuration : roomWidgets()) {
        const QRect tile = tileRect(configuration);
        EXPECT_FALSE(popup.intersects(tile))
            << "the popup's window lies over a tile: popup bottom " << popup.bottom() << ", tile top " << tile.top();
        const QPoint top(tile.center().x(), tile.top() + 3);
        EXPECT_EQ(windowAt(top), static_cast<QWidget*>(&dock().panel())) << "the tile's top takes the pointer";
    }
}

} // namespace harbex::testing
