/*
 * Turns the current AI usage into a shareable picture. share() takes one snapshot from the shared
 * store, configuration() wraps it with a file name, the options and a render function, and the
 * preview window is opened on the result. The render function draws that same snapshot again for
 * whichever option ids are enabled.
 */
#include "App/Dock/AppAIUsageShare.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Layout.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/AIUsage/Views/AIUsageShareCard.h"
#include "Widgets/Share/Views/ShareImageRendering.h"
#include "Widgets/Share/Views/SharePreviewWindow.h"

namespace harbex::AppAIUsageShare {

ShareImage::Configuration configuration(const AIUsageShareContent& content, const UserDefaults& defaults, Png png) {
    ShareImage::Configuration c;
    c.title = "AI Usage";
    c.selection = &WidgetSettings::shareOptionsAIUsage;
    c.fileName = [date = content.date] { return AIUsageShareImage::fileName(date); };
    for (const auto& option : AIUsageShareImage::options(defaults))
        c.options.push_back({option.id, option.title, option.group, option.isOnByDefault});
    // The function owns copies of the content and of the drawing callback, so it can run after
    // configuration() has returned and its arguments are gone.
    c.render = [content,
                png = std::move(png)](const std::set<std::string>& enabled) -> std::optional<ShareImage::Bytes> {
        // Calling an empty std::function would throw, so a missing callback gives no image
        // instead.
        if (!png)
            return std::nullopt;
        return png(AIUsageShareCard::body(content, AIUsageShareSelection(enabled)), Size{ShareCardStyle::width, 0},
                   scale);
    };
    return c;
}

void share() {
    AIUsageStore& store = AIUsageStore::shared();
    const AIUsageShareContent content =
        AIUsageShareImage::makeContent(MainQueue::shared().now(), store.values(), store.defaults());
    SharePreviewWindow::present(configuration(content, store.defaults(), [](const ui::View& card, Size size, double s) {
        // The card is as tall as its content at the fixed width.
        return ShareImageRendering::png(card, ui::sizeThatFits(card, {size.width, std::nullopt}), s);
    }));
}

} // namespace harbex::AppAIUsageShare
