#pragma once

// What a renderer learns of each frame: every drawn node's signature and the pixels it
// may touch, kept until the next frame to find the area that changed between them.
// Only the renderer's own sources (UI/Qt) include this header.

#include "UI/Qt/HashedTable.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"

#include <QRect>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex::ui::raster {

// ---- Change tracking ---------------------------------------------------------
// Each frame every drawn node gets a signature (what it draws, where, through which
// effects) and the device pixels it can touch. Comparing them with the last frame's
// gives the area to repaint; the same bounds cull what lies outside it.

struct PaintRecord {
    std::uint64_t signature = 0;
    QRect bounds;     // the pixels this node's own drawing (and effects) may touch
    QRect treeBounds; // the pixels its whole subtree may touch: culling
    // Its flat fill (`PaintRecords::flatFill`), counted from 1; 0 for a node that draws none.
    std::uint32_t flat = 0;
    bool material = false; // a material over something drawn earlier: it blurs what lies beneath
    // Taken as it was from the last frame's record of the same key (a kept subtree's): the
    // comparison with that frame has nothing to find in it.
    bool taken = false;
};

// A flat fill: the same colour on every pixel of `interior` whatever its frame, so that a
// change of frame alone repaints only the edges (a bar growing with its tiles). Few nodes
// draw one: kept beside the records, it leaves every other record smaller.
struct FlatFill {
    QRect interior;
    std::uint64_t flatLook = 0; // what it draws apart from its frame
};

// A material a frame recorded: whether anything drawn before it lay under `area` (pixels),
// asked when `drawnBefore` pixel rectangles had been drawn (`PaintRecords::drawn`).
struct MaterialCheck {
    QRect area;
    std::uint32_t drawnBefore = 0;
    bool readsBack = false;
};

// What a frame learnt of a stamped subtree (`LayoutNode::stamp`) drawn under one transform,
// effects and clip: its records, added one after another, and what it drew, pushed one
// after another. A later frame that meets the same stamp there takes them as they are.
struct SubtreeMemo {
    std::uint64_t key = 0; // the subtree's root's record key
    std::uint64_t stamp = 0;
    QTransform parent;
    std::uint64_t inherited = 0;
    QRect clip;
    std::uint32_t recordsBegin = 0, recordsEnd = 0, drawnBegin = 0, drawnEnd = 0;
    std::uint32_t materialsBegin = 0, materialsEnd = 0; // its materials' checks (`PaintRecords::materials`)
    QRect tree;
    std::uint64_t signature = 0;
};

// A spinner a frame recorded: what its signature is made of besides the clock.
struct ClockedNode {
    const LayoutNode* node = nullptr;
    std::uint64_t key = 0;
    std::uint64_t effects = 0;
};

// By a hash of the node's key: a frame records every drawn node, and copying a
// thousand keys into a map each frame costs more than drawing what changed.
class PaintRecords {
public:
    void reserve(std::size_t count) { table.reserve(count); }
    void clear() {
        table.clear();
        memos.clear();
        drawn.clear();
        materials.clear();
        spinners.clear();
        materialAt.clear();
        flats.clear();
        onlySpinnersTurn = false;
        compared = 0;
    }
    std::size_t size() const { return table.size(); }
    // The record added `index`th, and its key.
    std::uint64_t keyAt(std::size_t index) const { return table.at(index).key; }
    const PaintRecord& recordAt(std::size_t index) const { return table.at(index).record; }

    const SubtreeMemo* memo(std::uint64_t key) const {
        return memos.find(key, [&](const SubtreeMemo& memo) { return memo.key == key; });
    }
    void remember(const SubtreeMemo& memo) {
        memos.findOrAdd(
            memo.key, [&](const SubtreeMemo& kept) { return kept.key == memo.key; }, [] { return SubtreeMemo{}; }) =
            memo;
    }
    // In paint order, the pixels everything painted may touch (`collectLayout`).
    std::vector<QRect> drawn;
    // In paint order, whether each material drawn lay over something drawn before it.
    std::vector<MaterialCheck> materials;
    // The frame's state the records were made in: a control's look and the shadows follow it.
    PaintState state;
    // The spinners drawn, and whether nothing else drawn follows the clock (no canvas, no
    // gliding progress view, no shadow or blur made from a spinner).
    std::vector<ClockedNode> spinners;
    bool onlySpinnersTurn = false;
    // The records `changedArea` looked up in the frame before's to compare them.
    std::size_t compared = 0;
    const PaintRecord* find(std::uint64_t key) const {
        const Entry* found = table.find(key, [&](const Entry& entry) { return entry.key == key; });
        return found ? &found->record : nullptr;
    }
    bool contains(std::uint64_t key) const { return find(key) != nullptr; }
    PaintRecord* findToChange(std::uint64_t key) { return const_cast<PaintRecord*>(find(key)); }
    PaintRecord& operator[](std::uint64_t key) {
        return table
            .findOrAdd(
                key, [&](const Entry& entry) { return entry.key == key; },
                [&] {
                    return Entry{key, {}};
                })
            .record;
    }
    // Takes the records `from` added `begin`th to `end`th as they are, marked taken, in their
    // order (one already here of the same key is replaced). Returns how many it added.
    std::size_t take(const PaintRecords& from, std::size_t begin, std::size_t end) {
        if (begin >= end)
            return 0;
        return table.addCopies(
            &from.table.at(begin), &from.table.at(begin) + (end - begin), [](const Entry& entry) { return entry.key; },
            [](const Entry& kept, const Entry& copy) { return kept.key == copy.key; },
            [&](Entry& copy) {
                copy.record.taken = true;
                if (copy.record.flat) {
                    flats.push_back(from.flats[copy.record.flat - 1]);
                    copy.record.flat = std::uint32_t(flats.size());
                }
                if (copy.record.material)
                    materialAt.push_back(std::uint32_t(table.indexOf(copy)));
            });
    }
    // The flat fill `record` (one of these records) draws; none for most.
    const FlatFill* flatFill(const PaintRecord& record) const {
        return record.flat ? &flats[record.flat - 1] : nullptr;
    }
    void setFlatFill(PaintRecord& record, const FlatFill& fill) {
        flats.push_back(fill);
        record.flat = std::uint32_t(flats.size());
    }
    // Notes that the record of `key` was written with its `material` set (`forEachMaterial`).
    void noteMaterial(std::uint64_t key) {
        if (const Entry* entry = table.find(key, [&](const Entry& kept) { return kept.key == key; }))
            materialAt.push_back(std::uint32_t(table.indexOf(*entry)));
    }
    // Every record with its `material` set, in the order they were added: a frame's passes over
    // its materials walk these few instead of every record.
    template <class F>
    void forEachMaterial(F&& each) {
        std::sort(materialAt.begin(), materialAt.end());
        materialAt.erase(std::unique(materialAt.begin(), materialAt.end()), materialAt.end());
        for (const std::uint32_t index : materialAt)
            if (const PaintRecord& record = table.at(index).record; record.material)
                each(record);
    }
    template <class F>
    bool anyMaterial(F&& test) const {
        return std::any_of(materialAt.begin(), materialAt.end(), [&](std::uint32_t index) {
            const PaintRecord& record = table.at(index).record;
            return record.material && test(record);
        });
    }
    // Asks for where a record of `key` goes ahead of writing or finding it.
    void prefetch(std::uint64_t key) const { table.prefetch(key); }
    // Every record, in no particular order.
    template <class F>
    void forEach(F&& each) const {
        table.forEach([&](const Entry& entry) { each(entry.key, entry.record); });
    }

private:
    struct Entry {
        std::uint64_t key = 0;
        PaintRecord record;
    };
    HashedTable<Entry> table;
    HashedTable<SubtreeMemo> memos;
    std::vector<std::uint32_t> materialAt; // where records with `material` set lie in `table`
    std::vector<FlatFill> flats;
};

inline std::uint64_t recordKey(const LayoutNode& ln) {
    return ln.keyHash ? ln.keyHash : std::hash<std::string>{}(ln.key);
}

// Whether a control's look and the shadows are the same in frames of these two states.
inline bool sameFrameState(const PaintState& a, const PaintState& b) {
    return a.pressedKey == b.pressedKey && a.focusedKey == b.focusedKey && a.nativeEditors == b.nativeEditors &&
           a.shadows == b.shadows;
}

// The records of the frame before last to be filled again, emptied, or new ones. A new table each
// frame was a few hundred kilobytes allocated, cleared and freed again.
std::shared_ptr<PaintRecords> recordsToFill(std::shared_ptr<void>& spare);

// Records the tree under `root` drawn through `transform` and within `clip` (pixels) into `out`,
// taking the subtrees that did not change from `before` (the last frame's records; none to
// take nothing). Returns how many nodes it recorded.
std::size_t collectRecords(const LayoutNode& root, const QTransform& transform, const QRect& clip, PaintRecords& out,
                           const PaintRecords* before);

// For the same tree again, where only spinners follow the clock: brings the spinners' records
// up to date and returns the area that changed, with any material over it. `collected` counts
// the spinners hashed.
QRegion spinnersStepped(PaintRecords& kept, const PaintState& state, std::size_t& collected);

// The area (pixels) that changed between the frame recorded in `before` and the one in
// `records` (whose taken records were taken from `before`); `rects` is kept by the caller for
// the next frame.
QRegion changedArea(PaintRecords& records, const PaintRecords& before, std::vector<QRect>& rects);

} // namespace harbex::ui::raster
