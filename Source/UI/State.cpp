/*
 * Keeps per-scene states alive between builds by marking: starting a build clears each entry's
 * mark and makes the store current, claims set the marks again, and ending it drops the entries
 * left unmarked.
 */
#include "UI/State.h"

#include <algorithm>

namespace harbex::ui {

namespace {

thread_local StateStore* building = nullptr;

} // namespace

void StateCellBase::changed() const {
    if (auto owner = store.lock())
        owner->changed();
}

StateStore* StateStore::current() { return building; }

StateStore::Building::Building(StateStore* store) : store(store), previous(building) {
    for (Entry& entry : store->cells)
        entry.asked = false;
    building = store;
}

StateStore::Building::~Building() {
    building = previous;
    store->dropUnasked();
}

// The type must match too, because cell() casts the result without a check.
std::shared_ptr<StateCellBase> StateStore::claim(const std::string& identity, std::type_index type) {
    for (Entry& entry : cells)
        if (entry.identity == identity && entry.type == type) {
            entry.asked = true;
            return entry.cell;
        }
    return nullptr;
}

void StateStore::dropUnasked() {
    std::erase_if(cells, [](const Entry& entry) { return !entry.asked; });
}

} // namespace harbex::ui
