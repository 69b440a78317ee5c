#pragma once

#include "Look/DockGlassStyle.h"
#include "Widgets/Framework/WidgetPopupController.h"

#include <functional>
#include <memory>

namespace harbex {

// The widget popup's panel on Qt: a borderless panel one level above the dock
// that can take keyboard focus, closes on Escape, and reports mouse-downs in
// this application's other windows and the application losing focus (a click
// in another program) while the popup shows.
//
// Frames are in screen points with y upwards, as the placement rules use them;
// the host flips them with the height of the screen `screenFrame` returns.
class QtWidgetPopupHost final : public WidgetPopupHost {
public:
    struct Options {
        std::function<DockGlassStyle()> glass;
        std::function<Rect()> screenFrame; // the whole screen, y upwards (default: primary screen)
        std::function<void()> openActivityMonitor;
        std::function<bool(const void* window)> keepsPopupsOpen; // the settings window's exemption (a QWidget*)
    };

    explicit QtWidgetPopupHost(Options options);
    ~QtWidgetPopupHost() override;

    std::shared_ptr<PopupContentView> makeView(std::shared_ptr<WidgetEditor> editor, PopupPresence& presence) override;
    bool isVisible() const override;
    std::shared_ptr<PopupContentView> contentView() const override;
    void setContentView(std::shared_ptr<PopupContentView> view) override;
    void startContentAfresh() override;
    Rect frame() const override;
    void setFrame(Rect frame) override;
    void showAndMakeKey() override;
    void orderOut() override;
    std::shared_ptr<PresenceWindow> presenceWindow() override { return nullptr; }
    void setOnClose(std::function<void()> onClose) override;
    void installMouseDownMonitors(MouseDown handler) override;
    void removeMouseDownMonitors() override;

    // Converts between the window system's rectangles (y downwards) and ours.
    static Rect flipped(Rect rect, double screenHeight);
    // The primary screen's available area, y upwards.
    static Rect primaryVisibleFrame();

    // The panel, for tests (a ui::Panel).
    void* panelForTesting() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace harbex
