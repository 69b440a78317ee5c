#include "SetupFixture.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

const Date january(1767225600); // 2026-01-01 UTC
const Date june(1780272000);    // 2026-06-01 UTC

class PriceEditorTest : public ::testing::Test, protected SetupHome {
protected:
    void SetUp() override {
        auto database = ClaudeUsageDatabase::open(paths.database());
        ASSERT_TRUE(database);
        ASSERT_TRUE((*database)->replacePrices({opus, sonnet}));
        load();
    }

    void load() {
        bool loaded = false;
        model.loadPrices([&] { loaded = true; });
        ASSERT_TRUE(pump([&] { return loaded; }));
    }

    // What the database holds now, read apart from the model.
    std::vector<ClaudePrice> stored() const {
        auto database = ClaudeUsageDatabase::open(paths.database());
        return database ? (*database)->prices().valueOr({}) : std::vector<ClaudePrice>{};
    }

    void saveAndWait() {
        model.saveEditing();
        ASSERT_TRUE(pump([&] { return !model.editing() || !model.editing()->busy; }));
    }

    ClaudePrice opus{"claude-opus-4", january, 15, 75, 18.75, 30, 1.5};
    ClaudePrice sonnet{"claude-sonnet-4", january, 3, 15, 3.75, 6, 0.3};
    AIUsageAdvancedModel model{*store};
};

} // namespace

TEST_F(PriceEditorTest, AChangedPrefixOrDateReplacesTheOldRow) {
    EXPECT_EQ(model.prices(), (std::vector<ClaudePrice>{opus, sonnet}));
    model.edit(opus);
    ASSERT_TRUE(model.editing());
    EXPECT_FALSE(model.editing()->isNew);
    ClaudePrice moved = opus;
    moved.model = "claude-opus-4-1";
    moved.effectiveFrom = june;
    model.updateDraft(moved);
    saveAndWait();
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(stored(), (std::vector<ClaudePrice>{moved, sonnet}));
    EXPECT_EQ(model.prices(), stored());
}

TEST_F(PriceEditorTest, TheSameKeyIsUpdatedInPlaceAndARateFieldFollowsItsText) {
    model.edit(sonnet);
    model.updateField(1, "16.5");
    model.updateField(4, "not a number"); // kept as typed; the rate stays
    EXPECT_EQ(model.editing()->fields[4], "not a number");
    EXPECT_EQ(model.editing()->draft.cacheRead, 0.3);
    saveAndWait();
    ClaudePrice updated = sonnet;
    updated.output = 16.5;
    EXPECT_EQ(stored(), (std::vector<ClaudePrice>{opus, updated}));
}

TEST_F(PriceEditorTest, ANewRowOverAnExistingKeyReplacesItsRatesAndThePrefixIsTrimmed) {
    model.addPrice();
    ASSERT_TRUE(model.editing());
    EXPECT_TRUE(model.editing()->isNew);
    EXPECT_EQ(model.editing()->draft.model, "claude-");
    ClaudePrice draft = opus;
    draft.model = "  claude-opus-4\t";
    draft.input = 5;
    model.updateDraft(draft);
    saveAndWait();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].model, "claude-opus-4");
    EXPECT_EQ(rows[0].input, 5);
}

TEST_F(PriceEditorTest, DeleteRemovesTheOpenedRowAndCancelStillReloads) {
    model.edit(opus);
    ClaudePrice edited = opus;
    edited.model = "claude-other"; // the opened row is deleted, not the edited one
    model.updateDraft(edited);
    model.deleteEditing();
    ASSERT_TRUE(pump([&] { return !model.editing(); }));
    EXPECT_EQ(stored(), std::vector<ClaudePrice>{sonnet});

    // Someone else changes the table; Cancel shows what the database holds.
    auto database = ClaudeUsageDatabase::open(paths.database());
    ASSERT_TRUE((*database)->insertPrice(opus, true));
    model.edit(sonnet);
    bool reloaded = false;
    auto subscription = model.prices.observeDidChange([&](const auto&) { reloaded = true; });
    model.cancelEditing();
    EXPECT_FALSE(model.editing());
    ASSERT_TRUE(pump([&] { return reloaded; }));
    EXPECT_EQ(model.prices(), (std::vector<ClaudePrice>{opus, sonnet}));
}

TEST_F(PriceEditorTest, AFailedSaveIsRolledBackShownAndKeepsTheSheet) {
    // The insert fails inside the transaction: the delete of the old row goes back too.
    auto database = ClaudeUsageDatabase::open(paths.database());
    ASSERT_TRUE((*database)->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON prices BEGIN SELECT RAISE(ABORT, 'prices are locked'); END"));
    model.edit(opus);
    ClaudePrice moved = opus;
    moved.effectiveFrom = june;
    model.updateDraft(moved);
    saveAndWait();
    ASSERT_TRUE(model.editing());
    ASSERT_TRUE(model.editing()->error);
    EXPECT_NE(model.editing()->error->find("prices are locked"), std::string::npos) << *model.editing()->error;
    EXPECT_EQ(model.editing()->draft, moved);
    // Read back without it: no history of ours holds a trigger, so none opens with one.
    ASSERT_TRUE((*database)->execute("DROP TRIGGER refuse"));
    EXPECT_EQ(stored(), (std::vector<ClaudePrice>{opus, sonnet}));
}

TEST(PriceEditorDown, WithTheDatabaseDownTheBuiltInListAndTheErrorShow) {
    SetupHome down;
    // A folder where the history file goes: it can't be opened.
    EXPECT_TRUE(FileSystem::createDirectories(down.paths.database()));
    AIUsageAdvancedModel model(*down.store);
    bool loaded = false;
    model.loadPrices([&] { loaded = true; });
    ASSERT_TRUE(down.pump([&] { return loaded; }));
    EXPECT_EQ(model.prices(), ClaudePricing::defaults());
    ASSERT_TRUE(model.pricesProblem());

    model.edit(model.prices().front());
    ClaudePrice changed = model.prices().front();
    changed.input += 1;
    model.updateDraft(changed);
    model.saveEditing();
    ASSERT_TRUE(down.pump([&] { return model.editing() && model.editing()->error; }));
    EXPECT_EQ(*model.editing()->error, "The price wasn't saved: the usage history can't be opened.");
    EXPECT_EQ(model.prices(), ClaudePricing::defaults());
}
