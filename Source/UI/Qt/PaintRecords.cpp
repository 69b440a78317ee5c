#include "UI/Qt/PaintRecords.h"

#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace harbex::ui::raster {

namespace {

// QRect's own tests are calls into Qt, hundreds of them a frame over the drawn pixels and the
// changed rectangles; for null and valid rectangles (all but none of them) the same answers inline.
[[gnu::always_inline]] inline bool overlap(const QRect& a, const QRect& b) {
    if (a.isNull() || b.isNull())
        return false;
    if (!a.isValid() || !b.isValid())
        return a.intersects(b);
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}
[[gnu::always_inline]] inline bool within(const QRect& inner, const QRect& outer) {
    if (inner.isNull() || outer.isNull())
        return false;
    if (!inner.isValid() || !outer.isValid())
        return outer.contains(inner);
    return outer.left() <= inner.left() && inner.right() <= outer.right() && outer.top() <= inner.top() &&
           inner.bottom() <= outer.bottom();
}

// How far a node's effects reach beyond its frame. A shadow the window does not
// draw reaches nowhere: counted, it would lie under a glass card as something to
// blur, and every change on the card would repaint the card whole.
double effectOverhang(const Decoration& d, const PaintState& state) {
    double margin = d.blurRadius * 2;
    if (d.shadow && state.shadows)
        margin = std::max(margin, d.shadow->radius * 2 + std::abs(d.shadow->x) + std::abs(d.shadow->y));
    return margin;
}

bool isPlainColour(const std::optional<Paint>& paint) { return paint && !paint->stops(); }

// The pixels a node fills with one colour whatever its size: a plain rectangle-like fill (or
// a material with nothing beneath, which is its tint), inset by its rounded corners. Empty
// for anything else.
QRect flatInterior(const LayoutNode& ln, const QTransform& t, bool materialReadsBack) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    if (n.kind != Kind::shape || !ln.children.empty() || t.type() > QTransform::TxScale || d.shadow ||
        d.blurRadius > 0 || n.drawing.blendMode != BlendMode::normal || n.drawing.filters.any() || n.drawing.mask ||
        materialReadsBack)
        return {};
    const ShapeProps& shape = *n.shape;
    if (shape.shape != ShapeKind::rectangle && shape.shape != ShapeKind::roundedRectangle)
        return {};
    if (!isPlainColour(shape.fill) || (shape.stroke && !isPlainColour(shape.stroke)) ||
        (d.material && !isPlainColour(d.material)))
        return {};
    double corner =
        shape.shape == ShapeKind::roundedRectangle ? shape.cornerRadius * 1.6 : 0; // continuous corners reach further
    if (d.clipShape) {
        const ShapeProps& clipShape = *d.clipShape->shape;
        if (clipShape.shape == ShapeKind::roundedRectangle)
            corner = std::max(corner, clipShape.cornerRadius * 1.6);
        else if (clipShape.shape != ShapeKind::rectangle)
            return {};
    }
    // The band between two opposite corners, across the whole of the other side: the wider of the two.
    const double edge = (shape.stroke ? shape.lineWidth : 0) + 1, inset = corner + edge;
    const QRectF r = qrect(ln.frame);
    const QRectF across = r.adjusted(inset, edge, -inset, -edge), down = r.adjusted(edge, inset, -edge, -inset);
    auto area = [](const QRectF& b) { return b.width() > 0 && b.height() > 0 ? b.width() * b.height() : 0.0; };
    const QRectF inner = area(across) >= area(down) ? across : down;
    if (area(inner) <= 0)
        return {};
    const QRectF device = t.mapRect(inner);
    // Whole pixels only, each fully inside.
    const QRect pixels(QPoint(int(std::ceil(device.left())), int(std::ceil(device.top()))),
                       QPoint(int(std::floor(device.right())) - 1, int(std::floor(device.bottom())) - 1));
    return pixels.isValid() ? pixels : QRect();
}

// Whether the collection takes `ln` as a container that paints only its children without
// reading its view node: a copy of a node collected before (its looks kept), with no scale of
// its own from the laid-out node. It adds its kept hashes and its frame, nothing else.
bool collectsThrough(const LayoutNode& ln) {
    return ln.paintsThrough == 1 && ln.animatedScale == 1 && ln.placedScale == 1 && ln.decorationLook != 0 &&
           ln.contentLook != 0;
}

// Asks for the first lines of the view nodes of the children a collection reads them of: all
// but those it takes through (`collectsThrough`).
void prefetchUnknownChildNodes(const LayoutNode& ln) {
    for (const LayoutNode& child : ln.children)
        if (!collectsThrough(child)) {
            __builtin_prefetch(child.node);
            __builtin_prefetch(reinterpret_cast<const char*>(child.node) + 64);
        }
}

// Calls `each` with the children in the order they are painted: a higher z-index later.
template <class F>
void inPaintOrder(const LayoutNode& ln, F&& each) {
    if (!layersChildren(ln)) {
        for (const LayoutNode& child : ln.children)
            each(child);
        return;
    }
    std::vector<const LayoutNode*> order;
    order.reserve(ln.children.size());
    for (const LayoutNode& child : ln.children)
        order.push_back(&child);
    std::stable_sort(order.begin(), order.end(), [](const LayoutNode* a, const LayoutNode* b) {
        return a->node->drawing.zIndex < b->node->drawing.zIndex;
    });
    for (const LayoutNode* child : order)
        each(*child);
}

// A frame's collection of records: where they go, and the last frame's to take kept subtrees from.
struct Collecting {
    const PaintState& state;
    PaintRecords& out;
    // `out`'s drawn pixels: a material with nothing of ours beneath it blurs nothing and is a plain tint.
    std::vector<QRect>& drawn;
    const PaintRecords* before = nullptr; // made in the same state; none to take nothing
    std::size_t writes = 0;               // records written, one per node that has one
    // Nodes whose records follow from the clock as well as their subtree: a canvas or progress
    // view. (A material's follows from what lies beneath it too: its check says what it found.)
    std::size_t unrepeatable = 0;
    // The spinners drawn, which alone change with the clock where `otherClockDrawing` stays false.
    std::vector<ClockedNode>* spinners = nullptr;
    bool otherClockDrawing = false;
};

bool sameTransform(const QTransform& a, const QTransform& b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() &&
           a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33();
}

QRect collectLayout(const LayoutNode& ln, const QTransform& parent, std::uint64_t inherited, const QRect& clip,
                    Collecting& c, std::uint64_t& subtreeSignature);

// Counts a node whose records follow from the clock too (`Collecting::unrepeatable`,
// `Collecting::otherClockDrawing`); true for a spinner.
bool noteClockedDrawing(const LayoutNode& ln, Collecting& c) {
    if (ln.node->kind == Kind::canvas || ln.node->kind == Kind::progress)
        ++c.unrepeatable;
    const bool spinner = ln.node->kind == Kind::progress && ln.node->control &&
                         ln.node->control->progressStyle == ProgressStyle::spinner;
    if (ln.node->kind == Kind::canvas || (ln.node->kind == Kind::progress && !spinner))
        c.otherClockDrawing = true;
    return spinner;
}

// Notes the pixels this node paints beneath its children; returns whether its material (if
// it has one) lies over anything drawn before it in this frame.
bool noteDrawnBeneath(const LayoutNode& ln, const QTransform& t, const QRect& clip, Collecting& c) {
    const PaintState& state = c.state;
    std::vector<QRect>& drawn = c.drawn;
    const Decoration& d = ln.node->decoration;
    bool materialReadsBack = false;
    if (d.material) {
        const QRect area = t.mapRect(qrect(ln.frame)).toAlignedRect() & clip;
        materialReadsBack = std::any_of(drawn.begin(), drawn.end(), [&](const QRect& r) { return overlap(r, area); });
        c.out.materials.push_back({area, std::uint32_t(drawn.size()), materialReadsBack});
    }
    {
        // What this node paints before its children (its content, its shadow) lies beneath them.
        const double early = std::max(drawsOwnContent(*ln.node) ? ownOverhang(ln) : 0.0, effectOverhang(d, state));
        if (drawsOwnContent(*ln.node) || early > 0 || d.material)
            drawn.push_back(t.mapRect(qrect(ln.frame).adjusted(-early, -early, early, early)).toAlignedRect() & clip);
    }
    return materialReadsBack;
}

// What `collectNode` learnt of a node, for its record.
struct CollectedNode {
    std::uint64_t signature = 0; // what it draws, where and through which effects
    std::uint64_t effects = 0;   // the effects it draws through
    QRect bounds, tree;
    bool materialReadsBack = false;
    bool spinner = false;
    bool spreads = false; // a shadow, blur or material made from its whole subtree
};

// Writes the node's record, and notes a spinner whose record alone follows the clock.
void writeRecord(const LayoutNode& ln, const QTransform& t, std::uint64_t inherited, const QRect& clip,
                 const CollectedNode& n, Collecting& c) {
    const PaintState& state = c.state;
    PaintRecords& out = c.out;
    if (!n.bounds.isEmpty()) {
        ++c.writes;
        PaintRecord& record = out[recordKey(ln)];
        record = {.signature = n.signature, .bounds = n.bounds, .treeBounds = n.tree, .material = n.materialReadsBack};
        if (n.materialReadsBack)
            out.noteMaterial(recordKey(ln));
        if (n.spinner && c.spinners) {
            if (n.spreads)
                c.otherClockDrawing = true;
            else
                c.spinners->push_back({&ln, recordKey(ln), n.effects});
        }
        if (const QRect interior = flatInterior(ln, t, n.materialReadsBack) & clip; !interior.isEmpty()) {
            Hasher flat; // as `own`, without the frame (a clip adds it to `effects`)
            flat.add(std::uint64_t(inherited));
            hashDecoration(flat, ln);
            hashOwnContent(flat, ln, state);
            out.setFlatFill(record, {interior, flat.value()});
        }
    } else if (!n.tree.isEmpty()) {
        ++c.writes;
        out[recordKey(ln)] = {.signature = n.signature, .treeBounds = n.tree};
    }
}

// Records every drawn node's signature and bounds; returns the subtree's bounds and look.
QRect collectNode(const LayoutNode& ln, const QTransform& parent, std::uint64_t inherited, const QRect& clip,
                  Collecting& c, std::uint64_t& subtreeSignature) {
    // A container known to paint only its children sets nothing and draws nothing of its own:
    // its view node is not read.
    const bool through = collectsThrough(ln);
    if (through ? ln.animatedOpacity <= 0.001 : drawsNothing(ln))
        return {};
    if (!through)
        ln.paintsThrough = paintsOnlyChildren(*ln.node) ? 1 : 2;
    // Its record is written once its children are collected: its slot comes meanwhile.
    if (ln.keyHash)
        c.out.prefetch(ln.keyHash);
    const PaintState& state = c.state;
    const Decoration& d = ln.node->decoration;
    CollectedNode n;
    n.spinner = !through && noteClockedDrawing(ln, c);
    const std::size_t spinnersBefore = c.spinners ? c.spinners->size() : 0;
    const QTransform t = through ? parent : decorationTransform(ln, parent);
    n.materialReadsBack = !through && noteDrawnBeneath(ln, t, clip, c);
    const bool clips = !through && (d.clips || d.clipShape);
    const bool material = !through && d.material;
    Hasher effects;
    effects.add(std::uint64_t(inherited));
    hashDecoration(effects, ln);
    if (clips)
        effects.add(ln.frame);
    QRect childClip = clip;
    if (clips)
        childClip = clip.intersected(t.mapRect(qrect(ln.frame)).toAlignedRect().adjusted(-1, -1, 1, 1));
    Hasher children;
    QRect tree;
    prefetchUnknownChildNodes(ln);
    inPaintOrder(ln, [&](const LayoutNode& child) {
        std::uint64_t childSignature = 0;
        tree |= collectLayout(child, t, effects.value(), childClip, c, childSignature);
        children.add(childSignature);
    });
    Hasher own;
    own.add(effects.value());
    own.add(ln.frame);
    if (through)
        own.add(ln.contentLook); // as `hashOwnContent` adds it for a node that is no control
    else
        hashOwnContent(own, ln, state);
    // Stacks, frames and paddings draw nothing of their own: their children's records cover them.
    QRect bounds;
    if (!through && drawsOwnContent(*ln.node)) {
        const double reach = ownOverhang(ln);
        bounds = t.mapRect(qrect(ln.frame).adjusted(-reach, -reach, reach, reach)).toAlignedRect();
    }
    const double effect = through ? 0 : effectOverhang(d, state);
    if (effect > 0 || material) {
        // Shadows and blurs come from the whole subtree: any change inside changes them.
        own.add(children.value());
        if (c.spinners && c.spinners->size() != spinnersBefore)
            c.otherClockDrawing = true;
        const QRect reachOfEffect =
            t.mapRect(qrect(ln.frame).adjusted(-effect, -effect, effect, effect)).toAlignedRect();
        bounds |= tree.isEmpty() ? reachOfEffect
                                 : tree.adjusted(-int(effect * t.m11()) - 1, -int(effect * t.m22()) - 1,
                                                 int(effect * t.m11()) + 1, int(effect * t.m22()) + 1) |
                                       reachOfEffect;
    }
    bounds &= clip;
    tree |= bounds;
    subtreeSignature = own.value() ^ (children.value() * 31);
    n.signature = own.value(), n.effects = effects.value(), n.bounds = bounds, n.tree = tree;
    n.spreads = effect > 0 || material;
    writeRecord(ln, t, inherited, clip, n, c);
    return tree;
}

// Whether each material of a subtree the last frame drew finds what it found then beneath it:
// anything drawn before it in this frame, or in the subtree before it (drawn as it was then).
bool materialsFindTheSame(const SubtreeMemo& was, const Collecting& c) {
    for (std::uint32_t i = was.materialsBegin; i < was.materialsEnd; ++i) {
        const MaterialCheck& check = c.before->materials[i];
        auto under = [&](const QRect& r) { return overlap(r, check.area); };
        const auto inside = c.before->drawn.begin() + was.drawnBegin;
        const bool readsBack = std::any_of(c.drawn.begin(), c.drawn.end(), under) ||
                               std::any_of(inside, inside + (check.drawnBefore - was.drawnBegin), under);
        if (readsBack != check.readsBack)
            return false;
    }
    return true;
}

// A stamped subtree the last frame drew under the same transform, effects and clip is the
// same drawing: its records and drawn pixels are taken from that frame instead of being made
// again from its nodes, which lie scattered in memory (most of a frame's collection, as the
// layout keeps most subtrees where they were).
QRect collectLayout(const LayoutNode& ln, const QTransform& parent, std::uint64_t inherited, const QRect& clip,
                    Collecting& c, std::uint64_t& subtreeSignature) {
    if (ln.stamp == 0)
        return collectNode(ln, parent, inherited, clip, c, subtreeSignature);
    const std::uint64_t key = recordKey(ln);
    SubtreeMemo memo;
    memo.recordsBegin = std::uint32_t(c.out.size());
    memo.drawnBegin = std::uint32_t(c.drawn.size());
    memo.materialsBegin = std::uint32_t(c.out.materials.size());
    const SubtreeMemo* was = c.before ? c.before->memo(key) : nullptr;
    if (was && was->stamp == ln.stamp && was->inherited == inherited && was->clip == clip &&
        sameTransform(was->parent, parent) && materialsFindTheSame(*was, c)) {
        const std::size_t added = c.out.take(*c.before, was->recordsBegin, was->recordsEnd);
        c.writes += was->recordsEnd - was->recordsBegin;
        for (std::uint32_t i = was->materialsBegin; i < was->materialsEnd; ++i) {
            MaterialCheck check = c.before->materials[i];
            check.drawnBefore = check.drawnBefore - was->drawnBegin + std::uint32_t(c.drawn.size());
            c.out.materials.push_back(check);
        }
        c.drawn.insert(c.drawn.end(), c.before->drawn.begin() + was->drawnBegin,
                       c.before->drawn.begin() + was->drawnEnd);
        memo = *was;
        memo.materialsBegin = std::uint32_t(c.out.materials.size()) - (was->materialsEnd - was->materialsBegin);
        memo.materialsEnd = std::uint32_t(c.out.materials.size());
        memo.recordsBegin = std::uint32_t(c.out.size()) - (was->recordsEnd - was->recordsBegin);
        memo.recordsEnd = std::uint32_t(c.out.size());
        memo.drawnBegin = std::uint32_t(c.drawn.size()) - (was->drawnEnd - was->drawnBegin);
        memo.drawnEnd = std::uint32_t(c.drawn.size());
        // A key met twice in one frame overwrote a record instead of adding one: the range no longer holds the subtree.
        if (added == was->recordsEnd - was->recordsBegin)
            c.out.remember(memo);
        subtreeSignature = was->signature;
        return was->tree;
    }
    const std::size_t writes = c.writes, unrepeatable = c.unrepeatable;
    const QRect tree = collectNode(ln, parent, inherited, clip, c, subtreeSignature);
    if (c.unrepeatable == unrepeatable && c.out.size() - memo.recordsBegin == c.writes - writes) {
        memo.key = key;
        memo.stamp = ln.stamp;
        memo.parent = parent;
        memo.inherited = inherited;
        memo.clip = clip;
        memo.recordsEnd = std::uint32_t(c.out.size());
        memo.drawnEnd = std::uint32_t(c.drawn.size());
        memo.materialsEnd = std::uint32_t(c.out.materials.size());
        memo.tree = tree;
        memo.signature = subtreeSignature;
        c.out.remember(memo);
    }
    return tree;
}

} // namespace

std::shared_ptr<PaintRecords> recordsToFill(std::shared_ptr<void>& spare) {
    std::shared_ptr<PaintRecords> records;
    if (spare && spare.use_count() == 1) {
        records = std::static_pointer_cast<PaintRecords>(std::move(spare));
        records->clear();
    } else {
        records = std::make_shared<PaintRecords>();
    }
    spare.reset();
    return records;
}

std::size_t collectRecords(const LayoutNode& root, const QTransform& transform, const QRect& clip, PaintRecords& out,
                           const PaintRecords* before) {
    std::uint64_t signature = 0;
    // A control's look follows the frame's state: only a frame in the same state is taken from.
    const bool sameState = before && sameFrameState(before->state, out.state);
    Collecting collecting{out.state, out, out.drawn, sameState ? before : nullptr};
    collecting.spinners = &out.spinners;
    collectLayout(root, transform, 0, clip, collecting, signature);
    out.onlySpinnersTurn = !collecting.otherClockDrawing;
    return collecting.writes;
}

QRegion spinnersStepped(PaintRecords& kept, const PaintState& state, std::size_t& collected) {
    collected = 0;
    QRegion changed;
    for (const ClockedNode& spinner : kept.spinners) {
        PaintRecord* record = kept.findToChange(spinner.key);
        if (!record)
            continue;
        Hasher own;
        own.add(spinner.effects);
        own.add(spinner.node->frame);
        hashOwnContent(own, *spinner.node, state);
        ++collected;
        if (own.value() != record->signature) {
            record->signature = own.value();
            changed |= record->bounds;
        }
    }
    kept.forEachMaterial([&](const PaintRecord& record) {
        if (changed.intersects(record.bounds))
            changed |= record.bounds;
    });
    return changed;
}

namespace {

// A tile's nodes change together, and their rectangles nest: the largest first, and a
// rectangle inside one already taken adds nothing. Each union costs a region of bands.
void keepOutermost(std::vector<QRect>& rects) {
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    std::size_t taken = 0;
    for (const QRect& r : rects)
        if (std::none_of(rects.begin(), rects.begin() + std::ptrdiff_t(taken),
                         [&](const QRect& kept) { return within(r, kept); }))
            rects[taken++] = r;
    rects.resize(taken);
}

} // namespace

QRegion changedArea(PaintRecords& records, const PaintRecords& before, std::vector<QRect>& rects) {
    QRegion changed;
    rects.clear();
    // Most of a frame's records are taken from the frame before as they were: only the rest are
    // looked up there, and where every record of that frame is met again none of them went.
    std::size_t met = 0;
    records.compared = 0;
    // Each record made afresh waited for its slot in `before`: those a few records on are asked for first.
    constexpr std::size_t ahead = 4;
    auto askFor = [&](std::size_t i) {
        if (i < records.size() && !records.recordAt(i).taken)
            before.prefetch(records.keyAt(i));
    };
    for (std::size_t i = 0; i < ahead; ++i)
        askFor(i);
    for (std::size_t i = 0; i < records.size(); ++i) {
        askFor(i + ahead);
        const std::uint64_t key = records.keyAt(i);
        const PaintRecord& record = records.recordAt(i);
        if (record.taken) {
            ++met;
            continue;
        }
        ++records.compared;
        const PaintRecord* old = before.find(key);
        met += old != nullptr;
        if (!old) {
            rects.push_back(record.bounds);
        } else if (old->signature != record.signature || old->bounds != record.bounds ||
                   old->material != record.material) {
            // Its look, its place or its glass changed: over something glass blurs it, over nothing it is a tint.
            const PaintRecord& was = *old;
            const FlatFill *wasFlat = before.flatFill(was), *nowFlat = records.flatFill(record);
            const QRect kept = wasFlat && nowFlat ? wasFlat->interior & nowFlat->interior : QRect();
            if (!kept.isEmpty() && wasFlat->flatLook == nowFlat->flatLook) {
                // A flat fill that only moved its edges: its middle is the same colour as before.
                for (const QRect& edge : (QRegion(record.bounds) | was.bounds).subtracted(kept))
                    rects.push_back(edge);
            } else {
                rects.push_back(record.bounds);
                rects.push_back(was.bounds);
            }
        }
    }
    if (met != before.size())
        before.forEach([&](std::uint64_t key, const PaintRecord& record) {
            if (!records.contains(key))
                rects.push_back(record.bounds);
        });
    keepOutermost(rects);
    for (const QRect& r : rects) {
        if (changed.rectCount() > 24)
            changed = changed.boundingRect() | r;
        else
            changed = changed.united(r); // a rectangle's own union: no region made of it first
    }
    // A material blurs what lies beneath it: repaint it whole when any of it changes.
    records.forEachMaterial([&](const PaintRecord& record) {
        if (changed.intersects(record.bounds))
            changed = changed.united(record.bounds);
    });
    return changed;
}

} // namespace harbex::ui::raster
