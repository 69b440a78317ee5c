#pragma once

// A host's scene as assistive technology sees it through Qt (AT-SPI on
// Linux): the host widget's accessible interface lists the scene's elements,
// and every element is a virtual child with an interface of its own, kept for
// as long as its node keeps its identity. The host reports each new frame;
// while a screen reader listens, the differences go out as Qt accessibility
// events (created, destroyed, name, value, state, focus).

#include "UI/Qt/AccessibilityTree.h"

#include <QAccessible>

#include <functional>
#include <map>
#include <string>

class QAccessibleInterface;

namespace harbex::ui {

class Host;

class AccessibleScene {
public:
    explicit AccessibleScene(Host& host);
    ~AccessibleScene();
    AccessibleScene(const AccessibleScene&) = delete;
    AccessibleScene& operator=(const AccessibleScene&) = delete;

    // Makes Qt ask us for the interface of every host. Once per process.
    static void installFactory();
    // The scene of a host that has one (none once the host is going away).
    static AccessibleScene* of(const QObject* host);

    Host& host() const { return host_; }
    // The elements as they stand now (built again after a change).
    const AccessibleElement& tree();
    const AccessibleElement* element(const std::string& key);
    // The key of an element's parent; the tree's own (empty) key for the top elements.
    std::string parentKey(const std::string& key);
    // The interface of the element with `key`, made on first use; the host's own for the empty key.
    QAccessibleInterface* interfaceOf(const std::string& key);

    // The scene drew a new frame: what is shown may have changed.
    void sceneChanged();

    // Changes go to Qt's accessibility (and so to the desktop's bus) while a screen reader listens.
    // With a listener set (a test's), every change goes to it instead.
    static void setListener(std::function<void(QAccessibleEvent*)> listener);

private:
    static bool listening();
    static void send(QAccessibleEvent& event);
    void rebuild();
    void report(const AccessibleElement& before, const AccessibleElement& after);
    void forget(const std::string& key);

    Host& host_;
    AccessibleElement tree_;
    std::map<std::string, std::string> parents;
    std::map<std::string, QAccessible::Id> interfaces;
    bool stale = true;
};

} // namespace harbex::ui
