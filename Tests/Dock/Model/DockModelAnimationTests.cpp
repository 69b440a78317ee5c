/*
 * Checks which animation is current at the moment the dock model publishes each kind of change. A
 * case names the published value to watch, an optional preparation, the action under test and the
 * spring expected around it. The test starts the model, lets the preparation settle, subscribes,
 * acts, settles again and compares every recorded animation with that spring. Subscribing has to
 * come after the preparation has settled, or its own changes would be recorded as well. The
 * recording is done inside the observer, since the animation belongs to the change being published
 * and must be gone afterwards.
 */
#include "DockModelTestWorld.h"
#include "UI/View.h"

#include <functional>
#include <gtest/gtest.h>

namespace harbex::testing {

// Breaks a cycle: AnimationCase stores functions that take the fixture, and the fixture derives
// from an interface over AnimationCase. It stands outside the unnamed namespace so that it names
// the same class as the definition below.
class DockModelAnimationTests;

namespace {

// The response is compared with the animation's duration and the damping with its dampingFraction.
struct Spring {
    double response;
    double damping;
};

// What the model publishes a change into: the published value the views read.
enum class Watched { items, widgets, entries, activeProfile, folderTarget, folderRevision };

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct AnimationCase {
    const char* name;
    Watched watched;
    // None: the change is published without animation.
    std::optional<Spring> expected;
    // Runs once the model has started, before the watching begins.
    std::function<void(DockModelAnimationTests&)> arrange;
    // The actions are lambdas outside the fixture, which is why the fixture makes the inherited
    // helpers they use public. Whatever the watched value publishes during the action or the
    // settling after it must match expected.
    std::function<void(DockModelAnimationTests&)> act;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes. It has to be in the namespace of AnimationCase to be found.
std::ostream& operator<<(std::ostream& out, const AnimationCase& c) { return out << c.name; }

} // namespace

// Every change is recorded with the animation current while it is published,
// which is what a host reads to animate its next rebuild.
class DockModelAnimationTests : public DockModelWorld, public ::testing::WithParamInterface<AnimationCase> {
public:
    using DockModelWorld::app;
    using DockModelWorld::defaults;
    using DockModelWorld::entries;
    using DockModelWorld::home;
    using DockModelWorld::makeApp;
    using DockModelWorld::model;
    using DockModelWorld::setEntries;
    using DockModelWorld::settle;
    using DockModelWorld::workspace;

    // One entry for each publication, in order. An empty optional stands for a change published
    // without animation, while an empty list means that nothing was published.
    std::vector<std::optional<ui::Animation>> seen;

    template <class T>
    Subscription record(const Published<T>& published) {
        // The animation is read within the callback, while the change is being published; read
        // after the action it would already be gone. The callback keeps a pointer to the fixture,
        // so the subscription must not outlive it.
        return published.observeDidChange([this](const T&) { seen.push_back(ui::currentTransactionAnimation()); });
    }
    // Entries and the active profile are published by the shared profile store and the other
    // values by the model, so the model must have been started before this is called.
    Subscription watch(Watched watched) {
        auto& profiles = DockProfileStore::shared();
        switch (watched) {
        case Watched::items: return record(model->items);
        case Watched::widgets: return record(model->widgets);
        case Watched::entries: return record(profiles.profiles);
        case Watched::activeProfile: return record(profiles.activeID);
        case Watched::folderTarget: return record(model->folderTargetID);
        case Watched::folderRevision: return record(model->folderRevision);
        }
        // Each enumerator returns above, so this only gives the function a result for a value
        // outside the enum.
        return {};
    }

    // A two-app folder made from A dropped onto B, with C pinned behind it.
    std::string makeFolder(int apps = 2) {
        const std::string a = app("A"), b = app("B"), c = app("C");
        model->combine(a, b);
        // A and B were the first two entries, so the folder made from them stands first. Reading
        // it here relies on combine having updated the entries by the time it returns.
        const std::string token = entries()[0];
        // The count decides what taking an app out does. From three apps, removing C leaves two
        // and the folder stays; from two, removing A leaves one and the folder dissolves. Each has
        // its own expected spring. A value other than 3 gives two apps.
        if (apps == 3)
            model->combine(c, token);
        settle(1);
        return token;
    }
};

TEST_P(DockModelAnimationTests, PublishesInsideTheSpringOfItsKindOfChange) {
    const AnimationCase& c = GetParam();
    // The cases depend on this order: after a separator is added at A it is expected at index 1,
    // and a folder made of A and B at index 0.
    setEntries({makeApp("A"), makeApp("B"), makeApp("C"), "item:trash"});
    start();
    // A case given {} holds an empty function, and calling that would throw.
    if (c.arrange)
        c.arrange(*this);
    settle(1);
    // Held in a local so that the subscription lasts through the action and the settling after it.
    auto subscription = watch(c.watched);
    c.act(*this);
    settle(1);

    // Without this the loop would have nothing to look at, and a change that never reached the
    // watched value would pass.
    ASSERT_FALSE(seen.empty()) << "nothing was published";
    for (const auto& animation : seen) {
        // For a case without a spring each publication must be free of animation. The rest of the
        // loop body is skipped, as there is no spring to compare with.
        if (!c.expected) {
            EXPECT_FALSE(animation) << "published inside a spring of " << animation->duration;
            continue;
        }
        // Ends the test on an empty optional, because the lines below dereference it.
        ASSERT_TRUE(animation) << "published without animation";
        EXPECT_EQ(animation->curve, ui::Curve::spring);
        EXPECT_DOUBLE_EQ(animation->duration, c.expected->response);
        EXPECT_DOUBLE_EQ(animation->dampingFraction, c.expected->damping);
        EXPECT_DOUBLE_EQ(animation->delay, 0);
    }
    EXPECT_FALSE(ui::currentTransactionAnimation()); // nothing leaks past the change
}

// The springs go by the kind of change. Making, shrinking or removing a folder expects 0.4 and
// 0.88, while dissolving one into its apps expects 0.45 and 0.85. Setting a folder target expects
// a damping of 0.8, and clearing or leaving it 1.0 with the same response of 0.25. A change of
// running state alone expects none.
INSTANTIATE_TEST_SUITE_P(Changes, DockModelAnimationTests,
                         ::testing::
                             Values(AnimationCase{"RebuildWithNewTile",
                                                  Watched::items,
                                                  Spring{0.45, 0.86},
                                                  {},
                                                  [](auto& t) {
                                                      // Adds D, drops C and keeps A and B, so the tiles
                                                      // themselves change and not just the state of one. D
                                                      // has to be made here, as the test sets up only A, B
                                                      // and C.
                                                      t.setEntries({t.app("A"), t.makeApp("D"), t.app("B")});
                                                  }},
                                    AnimationCase{"RebuildOfRunningStateOnly",
                                                  Watched::items,
                                                  std::nullopt,
                                                  {},
                                                  [](auto& t) { t.workspace->addSimulatedApplication(t.app("A")); }},
                                    AnimationCase{"Separator",
                                                  Watched::entries,
                                                  Spring{0.45, 0.88},
                                                  {},
                                                  [](auto& t) { t.model->addSeparator(t.app("A")); }},
                                    AnimationCase{"SeparatorRemoved", Watched::entries, Spring{0.45, 0.88},
                                                  [](auto& t) { t.model->addSeparator(t.app("A")); },
                                                  [](auto& t) { t.model->removeSeparator(t.entries()[1]); }},
                                    AnimationCase{"ProfileSwitch",
                                                  Watched::activeProfile,
                                                  Spring{0.45, 0.88},
                                                  {},
                                                  [](auto& t) {
                                                      // Adding the profile changes the list of profiles,
                                                      // but this case watches only the active id, so what
                                                      // gets recorded comes from the switch below.
                                                      auto other = DockProfileStore::shared().add(
                                                          "Work", "briefcase", ProfileColor::blue, {});
                                                      t.model->switchProfile(other.id, false);
                                                  }},
                                    AnimationCase{"WidgetAdded",
                                                  Watched::widgets,
                                                  Spring{0.35, 0.9},
                                                  {},
                                                  [](auto& t) { t.model->addWidget(DockWidgetKind::clock); }},
                                    AnimationCase{"WidgetsStoredElsewhere",
                                                  Watched::widgets,
                                                  Spring{0.35, 0.9},
                                                  {},
                                                  [](auto& t) {
                                                      // Works on a copy, so the model's own list stays as
                                                      // it is until the stored value changes.
                                                      auto list = t.model->widgets.get();
                                                      // Guards pop_back, which is undefined on an empty
                                                      // list. A failure here leaves just this lambda, but
                                                      // the test is still marked as failed.
                                                      ASSERT_FALSE(list.empty());
                                                      list.pop_back();
                                                      const std::string data = WidgetConfiguration::encodeList(list);
                                                      // Writes the shortened list straight to the defaults
                                                      // and not through the model, so the model has to
                                                      // pick up a change made elsewhere and still publish
                                                      // it inside the widgets' spring.
                                                      t.defaults->set(WidgetSettings::dockWidgets.name,
                                                                      PlistValue::Data(data.begin(), data.end()));
                                                  }},
                                    AnimationCase{"DragReorder",
                                                  Watched::entries,
                                                  Spring{0.3, 0.9},
                                                  {},
                                                  [](auto& t) { t.model->reorderOnce(t.app("A"), t.app("C")); }},
                                    AnimationCase{"FolderTargetSet",
                                                  Watched::folderTarget,
                                                  Spring{0.25, 0.8},
                                                  {},
                                                  [](auto& t) {
                                                      // hoverForFolder is told only which tile lies
                                                      // underneath, so the dragged one has to be set
                                                      // beforehand.
                                                      t.model->draggingID = t.app("A");
                                                      t.model->hoverForFolder(t.app("B"));
                                                  }},
                                    AnimationCase{"FolderTargetCleared", Watched::folderTarget, Spring{0.25, 1.0},
                                                  [](auto& t) {
                                                      // Runs as preparation: the target is set and settled
                                                      // before the watching begins, so only the clearing
                                                      // is recorded and its damping of 1.0 is not mixed
                                                      // with the 0.8 of setting.
                                                      t.model->draggingID = t.app("A");
                                                      t.model->hoverForFolder(t.app("B"));
                                                  },
                                                  [](auto& t) { t.model->disarmFolder(); }},
                                    AnimationCase{"FolderTargetLeft", Watched::folderTarget, Spring{0.25, 1.0},
                                                  [](auto& t) {
                                                      // The same start as the case above, but the action
                                                      // ends the hover over B itself instead of disarming
                                                      // the folder.
                                                      t.model->draggingID = t.app("A");
                                                      t.model->hoverForFolder(t.app("B"));
                                                  },
                                                  [](auto& t) { t.model->endFolderHover(t.app("B")); }},
                                    AnimationCase{"FolderMade",
                                                  Watched::entries,
                                                  Spring{0.4, 0.88},
                                                  {},
                                                  [](auto& t) { t.model->combine(t.app("A"), t.app("B")); }},
                                    AnimationCase{"FolderWithOneApp",
                                                  Watched::entries,
                                                  Spring{0.4, 0.88},
                                                  {},
                                                  [](auto& t) { t.model->newFolder(*t.model->items->begin()); }},
                                    AnimationCase{"AppTakenOutOfAFolderThatStays", Watched::entries, Spring{0.4, 0.88},
                                                  [](auto& t) { t.makeFolder(3); },
                                                  [](auto& t) { t.model->takeOut(t.app("C"), t.entries()[0]); }},
                                    AnimationCase{"FolderDissolvedByTakingOut", Watched::entries, Spring{0.45, 0.85},
                                                  [](auto& t) { t.makeFolder(); },
                                                  [](auto& t) { t.model->takeOut(t.app("A"), t.entries()[0]); }},
                                    AnimationCase{"FolderUngrouped", Watched::entries,
                                                  Spring{0.45, 0.85}, [](auto& t) { t.makeFolder(); },
                                                  [](auto& t) { t.model->ungroupFolder(t.entries()[0]); }},
                                    AnimationCase{"FolderRemoved", Watched::entries, Spring{0.4, 0.88},
                                                  [](auto& t) { t.makeFolder(); },
                                                  [](auto& t) { t.model->removeFromDock(t.entries()[0]); }},
                                    AnimationCase{"FinderFolderAdded",
                                                  Watched::entries,
                                                  Spring{0.4, 0.88},
                                                  {},
                                                  [](auto& t) {
                                                      // The directory is made first, so that the model is
                                                      // handed a folder that exists on disk.
                                                      EXPECT_TRUE(FileSystem::createDirectories(t.home + "/Projects"));
                                                      t.model->addFinderFolder(t.home + "/Projects", std::nullopt);
                                                  }},
                                    AnimationCase{"FolderRecordChanged", Watched::folderRevision, Spring{0.45, 0.86},
                                                  [](auto& t) { t.makeFolder(); },
                                                  [](auto& t) { t.model->renameFolder(t.entries()[0], "Tools"); }}),
                         [](const ::testing::TestParamInfo<AnimationCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace harbex::testing
