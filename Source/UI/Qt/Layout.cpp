#include "UI/Qt/Layout.h"

#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/TextEngine.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace harbex::ui {

namespace {

constexpr double unspecifiedShape = 10; // what a shape chooses when offered nothing

double clampTo(double value, std::optional<double> low, std::optional<double> high) {
    if (high)
        value = std::min(value, *high);
    if (low)
        value = std::max(value, *low);
    return value;
}

bool isEmpty(const View& view) { return view.node().kind == Kind::empty; }

bool changesEnvironment(const Node& node) {
    return node.font || node.foreground || node.scheme || node.disabled || node.reduceMotion;
}

Environment inherit(const Environment& parent, const Node& node) {
    Environment env = parent;
    if (node.font)
        env.font = *node.font;
    if (node.foreground)
        env.foreground = *node.foreground;
    if (node.scheme)
        env.scheme = *node.scheme;
    env.disabled = env.disabled || node.disabled;
    if (node.reduceMotion)
        env.reduceMotion = *node.reduceMotion;
    return env;
}

// std::stable_sort's order without its buffer: a stack has few children, and
// layout sorts them at every measurement that divides space.
template <class T, class Less>
void sortStably(std::vector<T>& items, Less less) {
    if (items.size() > 32) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    for (std::size_t i = 1; i < items.size(); ++i) {
        const T item = items[i];
        std::size_t j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// The measurements of one pass, keyed by node, proposal, the parent's font and the
// stack axis: open addressing with linear probing in one flat array. The array
// stays with the thread between passes, and a slot counts only when it carries the
// current pass's generation, so a pass neither allocates nor clears it (a fresh
// array each pass cost more in page faults than the lookups themselves).
class MeasureCache {
public:
    struct Key {
        const Node* node;
        double width, height;
        double fontSize, tracking;
        int fontStyle; // weight, design and monospaced digits
        int axis;
        bool operator==(const Key&) const = default;
    };

    MeasureCache() {
        Table& shared = threadTable();
        table = shared.inUse ? &own : &shared; // a pass inside a pass gets its own
        table->inUse = true;
        if (table->slots.empty())
            table->slots.resize(initialSlots);
        if (++table->generation == 0) {
            // Wrapped around: stamps of long-gone passes would look current.
            std::fill(table->slots.begin(), table->slots.end(), Slot{});
            table->generation = 1;
        }
    }
    ~MeasureCache() {
        // A pass over a huge tree should not pin its array for the thread's life.
        if (table->slots.size() > keptSlots) {
            table->slots = std::vector<Slot>(initialSlots);
            table->generation = 0;
        }
        table->inUse = false;
    }
    MeasureCache(const MeasureCache&) = delete;
    MeasureCache& operator=(const MeasureCache&) = delete;

    const Size* find(const Key& key) const {
        const std::vector<Slot>& slots = table->slots;
        for (std::size_t i = indexOf(key, slots.size());; i = (i + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[i];
            if (slot.generation != table->generation)
                return nullptr;
            if (slot.key == key)
                return &slot.size;
        }
    }

    void insert(const Key& key, Size size) {
        // Kept at most three quarters full, so that probes stay short.
        if ((count + 1) * 4 > table->slots.size() * 3)
            grow();
        place(table->slots, key, size);
        ++count;
    }

private:
    struct Slot {
        Key key{nullptr, 0, 0, 0, 0};
        Size size;
        std::uint32_t generation = 0; // the pass that filled it; 0 for none
    };
    struct Table {
        std::vector<Slot> slots; // a power of two of them
        std::uint32_t generation = 0;
        bool inUse = false;
    };
    static constexpr std::size_t initialSlots = 256;
    static constexpr std::size_t keptSlots = 16384; // a megabyte

    static Table& threadTable() {
        thread_local Table table;
        return table;
    }
    static std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
        h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= h >> 31;
        return h * 0xbf58476d1ce4e5b9ULL;
    }
    static std::uint64_t bits(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        return b;
    }
    static std::size_t indexOf(const Key& k, std::size_t slotCount) {
        std::uint64_t h = mix(0, reinterpret_cast<std::uintptr_t>(k.node));
        h = mix(h, bits(k.width));
        h = mix(h, bits(k.height));
        h = mix(h, bits(k.fontSize) + std::uint64_t(k.axis));
        h = mix(h, bits(k.tracking) + std::uint64_t(k.fontStyle));
        return std::size_t(h ^ (h >> 29)) & (slotCount - 1);
    }
    void place(std::vector<Slot>& slots, const Key& key, Size size) const {
        std::size_t i = indexOf(key, slots.size());
        while (slots[i].generation == table->generation)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = {key, size, table->generation};
    }
    void grow() {
        std::vector<Slot> larger(table->slots.size() * 2);
        for (const Slot& slot : table->slots)
            if (slot.generation == table->generation)
                place(larger, slot.key, slot.size);
        table->slots.swap(larger);
    }

    Table own;
    Table* table;
    std::size_t count = 0;
};

// One layout pass. Measurements are cached per node and proposal, so that
// stacks may ask a child several times without the cost multiplying with depth.
class Engine {
public:
    explicit Engine(const LayoutState& state) : state(state), pass(nextLayoutStamp()) {}

    Size measure(const Node& node, Proposal p, const Environment& parentEnv, Axis stackAxis);
    // `earlier`: the node with the same key in the earlier layout, if any.
    void place(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis, std::string key,
               LayoutNode& out, const LayoutNode* earlier) {
        if (earlier && copied(node, rect, parentEnv, stackAxis, *earlier, out))
            return;
        placeNode(node, rect, parentEnv, stackAxis, std::move(key), out, earlier);
        std::uint32_t kinds = kindBit(node.kind);
        // A scroll view's content is placed at the scroll offset, and a placed view where its
        // placer says: both change without their nodes.
        bool repeatable = node.kind != Kind::scroll && !node.placer;
        bool wherePlaced = node.kind != Kind::scroll;
        for (const LayoutNode& child : out.children) {
            kinds |= child.kindsWithin;
            repeatable = repeatable && child.repeatable;
            wherePlaced = wherePlaced && (child.repeatable || child.repeatableWherePlaced);
        }
        out.kindsWithin = kinds;
        out.stackAxis = stackAxis;
        out.repeatable = repeatable;
        out.repeatableWherePlaced = !repeatable && wherePlaced;
        if (earlier)
            keepWhatStayed(*earlier, out);
    }
    double baseline(const Node& node, Size size, const Environment& env);

private:
    void placeNode(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis, std::string key,
                   LayoutNode& out, const LayoutNode* earlier);
    bool copied(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                const LayoutNode& earlier, LayoutNode& out) const;
    void keepWhatStayed(const LayoutNode& earlier, LayoutNode& out) const;
    Size compute(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    std::vector<Size> stackSizes(const Node& node, Proposal p, const Environment& env, std::vector<const Node*>& kids);
    std::vector<double> gridColumns(const Node& node, double width) const;
    Size gridSize(const Node& node, Proposal p, const Environment& env, std::vector<double>* rowHeights);
    Proposal frameProposal(const Node& node, Proposal p) const;
    // Of a z-stack that shows one alternative, the one shown for the proposal `p`.
    const Node* fittingAlternative(const Node& node, Proposal p, const Environment& env);
    Size frameSize(const Node& node, Proposal p, Size child) const;

    const LayoutState& state;
    // This pass, for what earlier nodes note of it (`LayoutNode::placersAskedIn`).
    const std::uint64_t pass;
    MeasureCache cache;
};

const Node* Engine::fittingAlternative(const Node& node, Proposal p, const Environment& env) {
    const Node* last = nullptr;
    for (const View& child : node.children) {
        if (isEmpty(child))
            continue;
        last = &child.node();
        if (!p.width || measure(*last, Proposal{}, env, Axis::vertical).width <= *p.width + 0.001)
            return last;
    }
    return last;
}

Size Engine::measure(const Node& node, Proposal p, const Environment& parentEnv, Axis stackAxis) {
    // A node's own font is part of the node, so the parent's font is enough to tell environments apart.
    const Font& font = parentEnv.font;
    MeasureCache::Key key{&node,
                          p.width.value_or(-1),
                          p.height.value_or(-1),
                          font.size,
                          font.trackingPoints,
                          int(font.weight) | int(font.design) << 4 | int(font.monospacedDigitsOn) << 8,
                          int(stackAxis)};
    if (node.kind == Kind::text) {
        // Text answers to its width alone (an infinite one meaning none), so the other
        // proposals it gets share one entry.
        if (std::isinf(key.width))
            key.width = -1;
        key.height = -1;
        key.axis = 0;
    }
    if (const Size* found = cache.find(key))
        return *found;
    const Size size = changesEnvironment(node) ? compute(node, p, inherit(parentEnv, node), stackAxis)
                                               : compute(node, p, parentEnv, stackAxis);
    cache.insert(key, size);
    return size;
}

std::vector<Size> Engine::stackSizes(const Node& node, Proposal p, const Environment& env,
                                     std::vector<const Node*>& kids) {
    kids.reserve(node.children.size());
    for (const View& child : node.children)
        if (!isEmpty(child))
            kids.push_back(&child.node());
    std::vector<Size> sizes(kids.size());
    if (kids.empty())
        return sizes;
    const bool horizontal = node.kind == Kind::hstack;
    const Axis axis = horizontal ? Axis::horizontal : Axis::vertical;
    const std::optional<double> along = horizontal ? p.width : p.height;
    auto proposalAlong = [&](std::optional<double> length) {
        return horizontal ? Proposal{length, p.height} : Proposal{p.width, length};
    };
    auto lengthOf = [&](Size s) { return horizontal ? s.width : s.height; };
    const double spacing = node.spacing * double(kids.size() - 1);

    if (!along || std::isinf(*along)) {
        for (std::size_t i = 0; i < kids.size(); ++i)
            sizes[i] = measure(*kids[i], proposalAlong(along), env, axis);
        return sizes;
    }

    // Fixed children first, then the rest shares by priority, least flexible first.
    struct Entry {
        std::size_t index;
        double minimum, ideal, maximum, priority;
    };
    std::vector<Entry> entries;
    entries.reserve(kids.size());
    double idealTotal = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const double ideal = lengthOf(measure(*kids[i], proposalAlong(std::nullopt), env, axis));
        const double maximum = lengthOf(measure(*kids[i], proposalAlong(infinity), env, axis));
        entries.push_back({i, 0, ideal, maximum, kids[i]->layoutPriority});
        idealTotal += ideal;
    }
    const double available = *along - spacing;
    const bool idealsFit = idealTotal <= available;
    // Minimum sizes matter only when not everyone gets their ideal.
    if (!idealsFit)
        for (Entry& e : entries)
            e.minimum = lengthOf(measure(*kids[e.index], proposalAlong(0.0), env, axis));
    sortStably(entries, [&](const Entry& a, const Entry& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return idealsFit ? a.maximum - a.ideal < b.maximum - b.ideal : a.maximum - a.minimum < b.maximum - b.minimum;
    });
    if (idealsFit) {
        // Everyone gets their ideal; what is left goes to those that can grow, spacers last.
        double extra = available - idealTotal;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            std::size_t growing = 0;
            for (std::size_t j = k; j < entries.size(); ++j)
                if (entries[j].priority == e.priority && entries[j].maximum > entries[j].ideal)
                    ++growing;
            const double share = e.maximum > e.ideal && growing > 0 ? extra / double(growing) : 0;
            sizes[e.index] = measure(*kids[e.index], proposalAlong(e.ideal + share), env, axis);
            extra -= std::max(0.0, lengthOf(sizes[e.index]) - e.ideal);
        }
        return sizes;
    }
    double remaining = available;
    // A spacer yields: while others want more than there is, it keeps its minimum length and
    // takes no share, so that a text beside it keeps the room to show itself whole.
    auto isSpacer = [&](const Entry& e) { return kids[e.index]->kind == Kind::spacer; };
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const double priority = entries[k].priority;
        double reservedBelow = 0;
        std::size_t sameGroupLeft = 0;
        for (std::size_t j = k; j < entries.size(); ++j) {
            if (entries[j].priority == priority && (isSpacer(entries[k]) || !isSpacer(entries[j])))
                ++sameGroupLeft;
            else
                reservedBelow += entries[j].minimum;
        }
        const double share = std::max(0.0, (remaining - reservedBelow) / double(sameGroupLeft));
        const std::size_t i = entries[k].index;
        sizes[i] = measure(*kids[i], proposalAlong(share), env, axis);
        remaining -= lengthOf(sizes[i]);
    }
    return sizes;
}

std::vector<double> Engine::gridColumns(const Node& node, double width) const {
    std::vector<double> widths;
    double fixed = 0;
    int flexible = 0;
    for (const GridColumn& column : node.columns) {
        if (column.kind == GridColumn::Kind::fixed)
            fixed += column.size;
        else
            ++flexible;
    }
    const double spacingTotal = node.spacing * double(std::max<std::size_t>(node.columns.size(), 1) - 1);
    for (const GridColumn& column : node.columns) {
        if (column.kind == GridColumn::Kind::adaptive) {
            // An adaptive column turns into as many columns of at least its size as fit.
            const double share = std::max(0.0, width - fixed - spacingTotal) / std::max(flexible, 1);
            const int count = std::max(1, int((share + node.spacing) / (column.size + node.spacing)));
            const double each = std::min(column.maximum, (share - node.spacing * (count - 1)) / count);
            for (int i = 0; i < count; ++i)
                widths.push_back(each);
            continue;
        }
        if (column.kind == GridColumn::Kind::fixed) {
            widths.push_back(column.size);
            continue;
        }
        const double share = std::max(0.0, width - fixed - spacingTotal) / std::max(flexible, 1);
        widths.push_back(std::clamp(share, column.size, column.maximum));
    }
    if (widths.empty())
        widths.push_back(width);
    return widths;
}

Size Engine::gridSize(const Node& node, Proposal p, const Environment& env, std::vector<double>* rowHeights) {
    const double width = p.width && !std::isinf(*p.width) ? *p.width : 300;
    const std::vector<double> columns = gridColumns(node, width);
    std::vector<const Node*> kids;
    for (const View& child : node.children)
        if (!isEmpty(child))
            kids.push_back(&child.node());
    double height = 0;
    for (std::size_t row = 0; row * columns.size() < kids.size(); ++row) {
        double rowHeight = 0;
        for (std::size_t c = 0; c < columns.size() && row * columns.size() + c < kids.size(); ++c)
            rowHeight = std::max(
                rowHeight,
                measure(*kids[row * columns.size() + c], {columns[c], std::nullopt}, env, Axis::vertical).height);
        if (rowHeights)
            rowHeights->push_back(rowHeight);
        height += rowHeight + (row > 0 ? node.spacing : 0);
    }
    double total = node.spacing * double(columns.size() - 1);
    for (double w : columns)
        total += w;
    return {total, height};
}

Proposal Engine::frameProposal(const Node& node, Proposal p) const {
    const Frame& f = node.frame;
    Proposal child = p;
    if (node.widthFraction) {
        child.width =
            p.width && !std::isinf(*p.width) ? std::optional<double>(*p.width * *node.widthFraction) : std::nullopt;
        return child;
    }
    if (f.width)
        child.width = f.width;
    else if (f.minWidth || f.maxWidth || f.idealWidth)
        child.width = p.width ? std::optional<double>(clampTo(*p.width, f.minWidth, f.maxWidth)) : f.idealWidth;
    if (f.height)
        child.height = f.height;
    else if (f.minHeight || f.maxHeight || f.idealHeight)
        child.height = p.height ? std::optional<double>(clampTo(*p.height, f.minHeight, f.maxHeight)) : f.idealHeight;
    return child;
}

Size Engine::frameSize(const Node& node, Proposal p, Size child) const {
    const Frame& f = node.frame;
    if (node.widthFraction) {
        const double w = p.width && !std::isinf(*p.width) ? *p.width * *node.widthFraction : child.width;
        return {std::max(0.0, w), child.height};
    }
    auto dimension = [](std::optional<double> fixed, std::optional<double> minimum, std::optional<double> ideal,
                        std::optional<double> maximum, std::optional<double> proposed, double childLength) {
        if (fixed)
            return *fixed;
        if (!minimum && !maximum)
            return childLength;
        const double low = minimum.value_or(std::min(childLength, maximum.value_or(childLength)));
        const double high = std::max(low, maximum.value_or(childLength));
        const double wanted = proposed ? *proposed : ideal.value_or(childLength);
        return std::clamp(wanted, low, high);
    };
    return {dimension(f.width, f.minWidth, f.idealWidth, f.maxWidth, p.width, child.width),
            dimension(f.height, f.minHeight, f.idealHeight, f.maxHeight, p.height, child.height)};
}

Size Engine::compute(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    auto proposedOr = [](std::optional<double> length, double fallback) {
        return length && !std::isinf(*length) ? *length : fallback;
    };
    auto first = [&]() -> const Node& { return node.children.front().node(); };
    switch (node.kind) {
    case Kind::empty: return {};
    case Kind::spacer: {
        // Under an infinite proposal a spacer answers infinity: that is how stacks see it is flexible.
        if (stackAxis == Axis::horizontal)
            return {std::max(node.minLength, p.width.value_or(node.minLength)), 0};
        return {0, std::max(node.minLength, p.height.value_or(node.minLength))};
    }
    case Kind::divider:
        if (stackAxis == Axis::horizontal)
            return {1, proposedOr(p.height, 0)};
        return {proposedOr(p.width, 0), 1};
    case Kind::text: {
        std::optional<double> width = p.width;
        if (width && std::isinf(*width))
            width.reset();
        return measureText(node.text, env.font, width).size;
    }
    case Kind::image: {
        if (node.image.source == ImageProps::Source::symbol) {
            const double points = node.image.symbolPoints > 0 ? node.image.symbolPoints : env.font.size;
            return {std::ceil(points * 1.2), std::ceil(points * 1.2)};
        }
        const Size natural = imageNaturalSize(node.image);
        if (!node.image.resizable)
            return natural;
        return {proposedOr(p.width, natural.width), proposedOr(p.height, natural.height)};
    }
    case Kind::shape:
    case Kind::canvas: return {proposedOr(p.width, unspecifiedShape), proposedOr(p.height, unspecifiedShape)};
    case Kind::chart: return {proposedOr(p.width, 200), proposedOr(p.height, 100)};
    case Kind::progress: {
        const ControlProps& c = *node.control;
        if (c.progressStyle == ProgressStyle::bar)
            return {proposedOr(p.width, ProgressGeometry::barDefaultWidth), ProgressGeometry::barHeight};
        if (c.progressStyle == ProgressStyle::spinner)
            return {ProgressGeometry::spinnerSide, ProgressGeometry::spinnerSide};
        const double side = std::min(proposedOr(p.width, ProgressGeometry::ringDefaultSide),
                                     proposedOr(p.height, ProgressGeometry::ringDefaultSide));
        return {side, side};
    }
    case Kind::button: {
        const ControlProps& c = *node.control;
        const bool boxed = c.buttonStyle == ButtonStyle::bordered || c.buttonStyle == ButtonStyle::borderedProminent;
        const double dx = boxed ? 12 : 0, dy = boxed ? 4 : 0;
        Proposal inner{p.width ? std::optional<double>(std::max(0.0, *p.width - 2 * dx)) : std::nullopt,
                       p.height ? std::optional<double>(std::max(0.0, *p.height - 2 * dy)) : std::nullopt};
        const Size label = node.children.empty() ? Size{} : measure(first(), inner, env, Axis::vertical);
        return {label.width + 2 * dx, std::max(label.height + 2 * dy, boxed ? 24.0 : 0.0)};
    }
    case Kind::toggle: {
        const double title = node.control->text.empty()
                                 ? 0
                                 : measureText(TextProps{node.control->text}, env.font, std::nullopt).size.width +
                                       ToggleGeometry::titleGap;
        const double natural = title + ToggleGeometry::trackWidth;
        return {title > 0 ? std::max(natural, proposedOr(p.width, natural)) : natural, ToggleGeometry::trackHeight};
    }
    case Kind::slider: return {proposedOr(p.width, SliderGeometry::defaultWidth), SliderGeometry::height};
    case Kind::picker: {
        const ControlProps& c = *node.control;
        double width = 0;
        for (const std::string& option : c.options) {
            const double w = measureText(TextProps{option}, env.font, std::nullopt).size.width;
            width = c.pickerStyle == PickerStyle::segmented ? width + w + PickerGeometry::segmentOptionExtra
                                                            : std::max(width, w + PickerGeometry::menuOptionExtra);
        }
        return {std::max(width, PickerGeometry::minimumWidth), PickerGeometry::height};
    }
    case Kind::stepper: {
        const double title = node.control->text.empty()
                                 ? 0
                                 : measureText(TextProps{node.control->text}, env.font, std::nullopt).size.width +
                                       StepperGeometry::titleGap;
        return {title + StepperGeometry::buttonsSpace, StepperGeometry::height};
    }
    case Kind::textField:
        return {std::max(TextFieldGeometry::minimumWidth, proposedOr(p.width, TextFieldGeometry::fieldDefaultWidth)),
                TextFieldGeometry::fieldHeight};
    case Kind::textEditor:
        return {std::max(TextFieldGeometry::minimumWidth, proposedOr(p.width, TextFieldGeometry::editorDefaultWidth)),
                std::max(TextFieldGeometry::editorMinimumHeight,
                         proposedOr(p.height, TextFieldGeometry::editorDefaultHeight))};
    case Kind::scroll: {
        const bool vertical = node.axis == Axis::vertical;
        const Size content =
            measure(first(), vertical ? Proposal{p.width, std::nullopt} : Proposal{std::nullopt, p.height}, env,
                    Axis::vertical);
        if (vertical)
            return {content.width, proposedOr(p.height, content.height)};
        return {proposedOr(p.width, content.width), content.height};
    }
    case Kind::grid: return gridSize(node, p, env, nullptr);
    case Kind::vstack:
    case Kind::hstack: {
        std::vector<const Node*> kids;
        const std::vector<Size> sizes = stackSizes(node, p, env, kids);
        Size total;
        const bool horizontal = node.kind == Kind::hstack;
        for (const Size& s : sizes) {
            if (horizontal) {
                total.width += s.width;
                total.height = std::max(total.height, s.height);
            } else {
                total.height += s.height;
                total.width = std::max(total.width, s.width);
            }
        }
        const double spacing = kids.empty() ? 0 : node.spacing * double(kids.size() - 1);
        (horizontal ? total.width : total.height) += spacing;
        return total;
    }
    case Kind::zstack: {
        if (node.firstThatFits) {
            const Node* chosen = fittingAlternative(node, p, env);
            return chosen ? measure(*chosen, p, env, Axis::vertical) : Size{};
        }
        Size total;
        for (const View& child : node.children) {
            if (isEmpty(child))
                continue;
            const Size s = measure(child.node(), p, env, Axis::vertical);
            total = {std::max(total.width, s.width), std::max(total.height, s.height)};
        }
        return total;
    }
    case Kind::padding: {
        const EdgeInsets& e = node.insets;
        auto shrink = [](std::optional<double> length, double by) {
            return length ? std::optional<double>(std::max(0.0, *length - by)) : std::nullopt;
        };
        const Size child = measure(
            first(), {shrink(p.width, e.leading + e.trailing), shrink(p.height, e.top + e.bottom)}, env, stackAxis);
        return {child.width + e.leading + e.trailing, child.height + e.top + e.bottom};
    }
    case Kind::frame: {
        // A frame that scales its content takes the size it is offered, its content's otherwise.
        if (node.scalesContent)
            return {proposedOr(p.width, node.frame.width.value_or(0)),
                    proposedOr(p.height, node.frame.height.value_or(0))};
        // A frame of fixed width and height is that size whatever its content: a tile's content is
        // measured only when it is placed.
        if (node.frame.width && node.frame.height && !node.widthFraction)
            return {*node.frame.width, *node.frame.height};
        const Size child = measure(first(), frameProposal(node, p), env, stackAxis);
        return frameSize(node, p, child);
    }
    case Kind::fixedSize:
        return measure(first(),
                       {node.fixedHorizontal ? std::nullopt : p.width, node.fixedVertical ? std::nullopt : p.height},
                       env, stackAxis);
    case Kind::offset:
    case Kind::background:
    case Kind::overlay: return measure(first(), p, env, stackAxis);
    case Kind::position: return {proposedOr(p.width, 0), proposedOr(p.height, 0)};
    case Kind::aspectRatio: {
        const double w = proposedOr(p.width, infinity), h = proposedOr(p.height, infinity);
        if (std::isinf(w) && std::isinf(h))
            return measure(first(), p, env, stackAxis);
        const bool fit = node.contentMode == ContentMode::fit;
        double width = std::isinf(w) ? h * node.ratio : w;
        if (!std::isinf(h) && ((fit && width / node.ratio > h) || (!fit && width / node.ratio < h)))
            width = h * node.ratio;
        return {width, width / node.ratio};
    }
    }
    return {};
}

double Engine::baseline(const Node& node, Size size, const Environment& parentEnv) {
    const Environment env = inherit(parentEnv, node);
    switch (node.kind) {
    case Kind::text: return measureText(node.text, env.font, size.width).baseline;
    case Kind::padding: return node.insets.top + baseline(node.children.front().node(), size, env);
    case Kind::hstack:
    case Kind::vstack:
        for (const View& child : node.children)
            if (!isEmpty(child))
                return baseline(child.node(), measure(child.node(), {size.width, size.height}, env, Axis::vertical),
                                env);
        return size.height;
    case Kind::frame:
    case Kind::fixedSize:
    case Kind::background:
    case Kind::overlay:
    case Kind::offset:
    case Kind::button: {
        if (node.children.empty())
            return size.height;
        const Size child = measure(node.children.front().node(), {size.width, size.height}, env, Axis::vertical);
        const double top = node.kind == Kind::frame
                               ? (node.frame.alignment.vertical == VAlign::top      ? 0
                                  : node.frame.alignment.vertical == VAlign::bottom ? size.height - child.height
                                                                                    : (size.height - child.height) / 2)
                               : 0;
        return top + baseline(node.children.front().node(), child, env);
    }
    default: return size.height;
    }
}

double alignedX(HAlign align, double containerX, double containerWidth, double width) {
    switch (align) {
    case HAlign::leading: return containerX;
    case HAlign::trailing: return containerX + containerWidth - width;
    case HAlign::center: break;
    }
    return containerX + (containerWidth - width) / 2;
}

double alignedY(VAlign align, double containerY, double containerHeight, double height) {
    switch (align) {
    case VAlign::top: return containerY;
    case VAlign::bottom: return containerY + containerHeight - height;
    default: break;
    }
    return containerY + (containerHeight - height) / 2;
}

Rect aligned(Alignment alignment, const Rect& container, Size size) {
    return {alignedX(alignment.horizontal, container.minX(), container.width(), size.width),
            alignedY(alignment.vertical, container.minY(), container.height(), size.height), size.width, size.height};
}

// What a child adds to its parent's key: "/#" and its identity, or "/" and its place.
void appendChildPart(std::string& key, const Node& child, std::size_t index) {
    if (!child.identity.empty()) {
        key.append("/#");
        // "/" separates a key's parts, so an identity that holds one (a path)
        // is escaped; otherwise the node would seem to belong to another parent.
        if (child.identity.find_first_of("/%") == std::string::npos) {
            key.append(child.identity);
            return;
        }
        for (const char c : child.identity) {
            if (c == '/')
                key.append("%2F");
            else if (c == '%')
                key.append("%25");
            else
                key.push_back(c);
        }
        return;
    }
    char digits[24];
    const std::size_t length = std::size_t(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
    key.append(1, '/').append(digits, length);
}

bool samePaint(const Paint& a, const Paint& b) {
    if (a.isIdentical(b))
        return true;
    // Gradients are rare in an inherited colour: they count as changed.
    if (a.stops() || b.stops())
        return false;
    return a.opacityFactor() == b.opacityFactor() && a.resolved(ColorScheme::light) == b.resolved(ColorScheme::light) &&
           a.resolved(ColorScheme::dark) == b.resolved(ColorScheme::dark);
}

bool sameEnvironment(const Environment& a, const Environment& b) {
    return a.font == b.font && a.scheme == b.scheme && a.disabled == b.disabled && a.reduceMotion == b.reduceMotion &&
           samePaint(a.foreground, b.foreground);
}

// The earlier layout's child whose key is its parent's and `part`. Children are placed in
// the order they were placed before, so it is looked for a few places on from the last one
// found: an insertion or a removal costs a few comparisons, and a parent with thousands of
// new children no more. `earlier` has the key of the parent being placed, so each of its
// children's keys begins with that one: only the parts are compared.
const LayoutNode* earlierChild(const LayoutNode* earlier, std::string_view part, std::size_t& next) {
    if (!earlier)
        return nullptr;
    constexpr std::size_t lookahead = 8;
    const std::size_t parentLength = earlier->key.size();
    const std::vector<LayoutNode>& kids = earlier->children;
    for (std::size_t i = next; i < kids.size() && i < next + lookahead; ++i)
        if (const std::string& key = kids[i].key;
            key.size() == parentLength + part.size() && std::string_view(key).substr(parentLength) == part) {
            next = i + 1;
            return &kids[i];
        }
    return nullptr;
}

// Whether every placed view in `earlier` (one repeatable where placed) would be placed where it
// was, relative to its parent: then the subtree follows from its nodes again. Each placer is
// asked once a pass; a subtree's answer is noted on it for its ancestors' asking.
bool placersSayAgain(const LayoutNode& earlier, std::uint64_t pass) {
    if (earlier.placersAskedIn == pass)
        return earlier.placersSaidAgain;
    auto said = [&] {
        if (earlier.childrenTaken)
            return false;
        if (const auto& placer = earlier.node->placer) {
            if (earlier.children.size() != 1)
                return false;
            const Rect at = (*placer)();
            if (earlier.children.front().frame !=
                Rect{earlier.frame.minX() + at.minX(), earlier.frame.minY() + at.minY(), at.width(), at.height()})
                return false;
        }
        for (const LayoutNode& child : earlier.children)
            if (!child.repeatable && !placersSayAgain(child, pass))
                return false;
        return true;
    };
    earlier.placersSaidAgain = said();
    earlier.placersAskedIn = pass;
    return earlier.placersSaidAgain;
}

// Layout is a function of the node, its size, its environment and the stack it is in (and
// of the held button): a subtree that was laid out from the same ones is the earlier one
// moved. The nodes of the earlier layout are alive, so the same address is the same node.
bool Engine::copied(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                    const LayoutNode& earlier, LayoutNode& out) const {
    // A subtree already taken (by a sibling of the same key) is not there to copy.
    if (earlier.node != &node || !(earlier.repeatable || earlier.repeatableWherePlaced) || earlier.childrenTaken ||
        earlier.stackAxis != stackAxis || earlier.frame.size != rect.size)
        return false;
    if (state.pressedKey != state.earlierPressedKey && mayHold(earlier, Kind::button))
        return false;
    if (!sameEnvironment(changesEnvironment(node) ? inherit(parentEnv, node) : parentEnv, earlier.environment))
        return false;
    if (!earlier.repeatable && !placersSayAgain(earlier, pass))
        return false;
    if (state.takesEarlier) {
        // Copying a subtree and freeing the earlier one was most of what a kept subtree cost.
        auto& giving = const_cast<LayoutNode&>(earlier);
        std::vector<LayoutNode> children = std::move(giving.children);
        giving.children.clear();
        giving.childrenTaken = true;
        out = earlier;
        out.children = std::move(children);
        out.childrenTaken = false;
    } else {
        out = earlier;
    }
    const double dx = rect.minX() - earlier.frame.minX(), dy = rect.minY() - earlier.frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : out.children)
            shiftFrames(child, dx, dy);
    // Where it was, it is the very subtree the earlier layout had; moved, it is one of its own.
    if (dx != 0 || dy != 0 || earlier.stamp == 0)
        out.stamp = nextLayoutStamp();
    if (dx != 0 || dy != 0)
        out.hitBoundsKnown = false;
    out.frame = rect;
    return true;
}

// A node laid out again (a placed view's parents are, at every layout) that is the same node in the
// same environment as the earlier one keeps what the renderer made of its content and decoration,
// which follow from those alone; where its frame and every child are also what they were, it is the
// earlier subtree and keeps its stamp.
void Engine::keepWhatStayed(const LayoutNode& earlier, LayoutNode& out) const {
    if (earlier.node != out.node || !sameEnvironment(out.environment, earlier.environment))
        return;
    out.contentLook = earlier.contentLook;
    out.decorationLook = earlier.decorationLook;
    if (out.frame != earlier.frame || out.children.size() != earlier.children.size() ||
        out.contentOffset != earlier.contentOffset || out.contentSize != earlier.contentSize ||
        (state.pressedKey != state.earlierPressedKey && mayHold(out, Kind::button)))
        return;
    for (std::size_t i = 0; i < out.children.size(); ++i) {
        const LayoutNode &child = out.children[i], &was = earlier.children[i];
        if (child.stamp == 0 || child.stamp != was.stamp)
            return;
    }
    out.stamp = earlier.stamp != 0 ? earlier.stamp : nextLayoutStamp();
}

void Engine::placeNode(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                       std::string key, LayoutNode& out, const LayoutNode* earlier) {
    out.node = &node;
    if (earlier) {
        // The same place as in the earlier layout (`earlier` was found by this key): its text
        // is shared rather than made again, and lookups of one tree's keys in the other's
        // then meet the very same text.
        out.key = earlier->key;
        out.keyHash = earlier->keyHash ? earlier->keyHash : std::hash<std::string>{}(out.key);
    } else {
        out.key = std::move(key);
        out.keyHash = std::hash<std::string>{}(out.key);
    }
    out.frame = rect;
    out.environment = changesEnvironment(node) ? inherit(parentEnv, node) : parentEnv;
    const Environment& env = out.environment;
    out.children.reserve(node.children.size());
    const Proposal here{rect.width(), rect.height()};
    std::size_t nextEarlier = 0;
    auto addChild = [&](const Node& child, const Rect& frame, std::size_t index, Axis axis = Axis::vertical) {
        std::string part;
        appendChildPart(part, child, index);
        const LayoutNode* before = earlierChild(earlier, part, nextEarlier);
        out.children.emplace_back();
        // A child met in the earlier layout takes that one's key: its text is not made again.
        place(child, frame, env, axis, before ? std::string() : out.key + part, out.children.back(), before);
    };

    switch (node.kind) {
    case Kind::vstack:
    case Kind::hstack: {
        std::vector<const Node*> kids;
        const std::vector<Size> sizes = stackSizes(node, here, env, kids);
        const bool horizontal = node.kind == Kind::hstack;
        std::vector<double> baselines;
        double maxBaseline = 0;
        if (horizontal && node.alignment.vertical == VAlign::firstTextBaseline) {
            for (std::size_t i = 0; i < kids.size(); ++i) {
                baselines.push_back(baseline(*kids[i], sizes[i], env));
                maxBaseline = std::max(maxBaseline, baselines.back());
            }
        }
        double cursor = horizontal ? rect.minX() : rect.minY();
        std::size_t childIndex = 0, kidIndex = 0;
        for (const View& child : node.children) {
            const std::size_t index = childIndex++;
            if (isEmpty(child))
                continue;
            const Size s = sizes[kidIndex];
            Rect frame;
            if (horizontal) {
                const double y = baselines.empty()
                                     ? alignedY(node.alignment.vertical, rect.minY(), rect.height(), s.height)
                                     : rect.minY() + (maxBaseline - baselines[kidIndex]);
                frame = {cursor, y, s.width, s.height};
                cursor += s.width + node.spacing;
            } else {
                frame = {alignedX(node.alignment.horizontal, rect.minX(), rect.width(), s.width), cursor, s.width,
                         s.height};
                cursor += s.height + node.spacing;
            }
            ++kidIndex;
            addChild(child.node(), frame, index, horizontal ? Axis::horizontal : Axis::vertical);
        }
        return;
    }
    case Kind::zstack: {
        const Node* chosen = node.firstThatFits ? fittingAlternative(node, here, env) : nullptr;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const Node& child = node.children[i].node();
            if (child.kind == Kind::empty || (node.firstThatFits && &child != chosen))
                continue;
            addChild(child, aligned(node.alignment, rect, measure(child, here, env, Axis::vertical)), i);
        }
        return;
    }
    case Kind::grid: {
        std::vector<double> rowHeights;
        gridSize(node, here, env, &rowHeights);
        const std::vector<double> columns = gridColumns(node, rect.width());
        double y = rect.minY();
        std::size_t k = 0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const Node& child = node.children[i].node();
            if (child.kind == Kind::empty)
                continue;
            const std::size_t row = k / columns.size(), column = k % columns.size();
            if (column == 0 && row > 0)
                y += rowHeights[row - 1] + node.spacing;
            double x = rect.minX();
            for (std::size_t c = 0; c < column; ++c)
                x += columns[c] + node.spacing;
            const Size s = measure(child, {columns[column], std::nullopt}, env, Axis::vertical);
            addChild(child, aligned(Alignment::center, {x, y, columns[column], rowHeights[row]}, s), i);
            ++k;
        }
        return;
    }
    case Kind::scroll: {
        const bool vertical = node.axis == Axis::vertical;
        const Node& content = node.children.front().node();
        const Size s =
            measure(content, vertical ? Proposal{rect.width(), std::nullopt} : Proposal{std::nullopt, rect.height()},
                    env, Axis::vertical);
        out.contentSize = s;
        Point offset = state.scrollOffset ? state.scrollOffset(out.key) : Point{};
        const double maxX = std::max(0.0, s.width - rect.width()), maxY = std::max(0.0, s.height - rect.height());
        offset = {vertical ? 0 : std::clamp(offset.x, 0.0, maxX), vertical ? std::clamp(offset.y, 0.0, maxY) : 0};
        out.contentOffset = offset;
        addChild(content,
                 {rect.minX() - offset.x, rect.minY() - offset.y, vertical ? rect.width() : s.width,
                  vertical ? s.height : rect.height()},
                 0);
        return;
    }
    case Kind::button:
        if (!node.children.empty()) {
            const ControlProps& c = *node.control;
            const bool boxed =
                c.buttonStyle == ButtonStyle::bordered || c.buttonStyle == ButtonStyle::borderedProminent;
            const Rect inner = boxed ? rect.insetBy(12, 4) : rect;
            // Held down, a view's own style shows its pressed look in the place of the look at rest.
            const Node& look = c.pressedLook && !state.pressedKey.empty() && state.pressedKey == out.key
                                   ? *c.pressedLook
                                   : node.children.front().node();
            addChild(
                look,
                aligned(Alignment::center, inner, measure(look, {inner.width(), inner.height()}, env, Axis::vertical)),
                0);
        }
        return;
    case Kind::padding: {
        const EdgeInsets& e = node.insets;
        addChild(node.children.front().node(),
                 {rect.minX() + e.leading, rect.minY() + e.top, std::max(0.0, rect.width() - e.leading - e.trailing),
                  std::max(0.0, rect.height() - e.top - e.bottom)},
                 0, stackAxis);
        return;
    }
    case Kind::frame: {
        const Node& child = node.children.front().node();
        if (node.scalesContent) {
            const Size design{node.frame.width.value_or(0), node.frame.height.value_or(0)};
            addChild(child, aligned(Alignment::center, rect, design), 0, stackAxis);
            const double scale = design.width > 0 && design.height > 0
                                     ? std::min(rect.width() / design.width, rect.height() / design.height)
                                     : 1;
            LayoutNode& content = out.children.back();
            content.placedScale = scale;
            // The same content at another scale is not the subtree it was.
            const LayoutNode* was = earlier && !earlier->children.empty() ? &earlier->children.front() : nullptr;
            if (!was || was->placedScale != scale) {
                content.stamp = 0;
                content.hitBoundsKnown = false;
            }
            return;
        }
        const Proposal proposal = frameProposal(node, here);
        Size s = measure(child, proposal, env, stackAxis);
        if (node.widthFraction)
            s.width = rect.width();
        addChild(child, aligned(node.frame.alignment, rect, s), 0, stackAxis);
        return;
    }
    case Kind::fixedSize: {
        const Node& child = node.children.front().node();
        const Size s = measure(
            child, {node.fixedHorizontal ? std::nullopt : here.width, node.fixedVertical ? std::nullopt : here.height},
            env, stackAxis);
        addChild(child, aligned(Alignment::center, rect, s), 0, stackAxis);
        return;
    }
    case Kind::offset:
        addChild(node.children.front().node(), rect.offsetBy(node.point.x, node.point.y), 0, stackAxis);
        return;
    case Kind::position: {
        const Node& child = node.children.front().node();
        if (node.placer) {
            const Rect at = (*node.placer)();
            addChild(child, {rect.minX() + at.minX(), rect.minY() + at.minY(), at.width(), at.height()}, 0);
            return;
        }
        const Size s = measure(child, here, env, Axis::vertical);
        addChild(
            child,
            {rect.minX() + node.point.x - s.width / 2, rect.minY() + node.point.y - s.height / 2, s.width, s.height},
            0);
        return;
    }
    case Kind::aspectRatio: {
        const Node& child = node.children.front().node();
        addChild(child, aligned(Alignment::center, rect, rect.size), 0, stackAxis);
        return;
    }
    case Kind::background:
    case Kind::overlay: {
        // The modified view takes the whole rectangle; the secondary view is offered its size.
        const Node& primary = node.children[0].node();
        const Node& secondary = node.children[1].node();
        const Rect secondaryFrame = aligned(node.alignment, rect, measure(secondary, here, env, Axis::vertical));
        if (node.kind == Kind::background)
            addChild(secondary, secondaryFrame, 1);
        addChild(primary, rect, 0, stackAxis);
        if (node.kind == Kind::overlay)
            addChild(secondary, secondaryFrame, 1);
        return;
    }
    default: return;
    }
}

} // namespace

namespace {
std::atomic<ColorScheme>& currentAppearance() {
    static std::atomic<ColorScheme> scheme{ColorScheme::light};
    return scheme;
}
} // namespace

ColorScheme appearanceScheme() { return currentAppearance().load(); }
void setAppearanceScheme(ColorScheme scheme) { currentAppearance() = scheme; }

LayoutNode layout(const View& view, Size size, const LayoutState& state) {
    Engine engine(state);
    LayoutNode root;
    Environment env;
    env.scheme = appearanceScheme();
    const Node& node = view.node();
    // The root takes the space it chooses inside the container, centred, as a window's content does.
    const Size chosen = engine.measure(node, {size.width, size.height}, env, Axis::vertical);
    const Rect frame{(size.width - chosen.width) / 2, (size.height - chosen.height) / 2, chosen.width, chosen.height};
    engine.place(node, frame, env, Axis::vertical, "", root, state.earlier);
    return root;
}

bool layoutInPlace(const View& view, LayoutNode& standing, const Environment& parentEnvironment,
                   const LayoutState& state) {
    Engine engine(state);
    const Node& node = view.node();
    const Rect frame = standing.frame;
    if (engine.measure(node, {frame.width(), frame.height()}, parentEnvironment, standing.stackAxis) != frame.size)
        return false;
    LayoutNode placed;
    engine.place(node, frame, parentEnvironment, standing.stackAxis, standing.key.str(), placed, nullptr);
    standing = std::move(placed);
    return true;
}

Size sizeThatFits(const View& view, Proposal proposal, const Environment& environment) {
    LayoutState state;
    Engine engine(state);
    return engine.measure(view.node(), proposal, environment, Axis::vertical);
}

void giveBackTaken(LayoutNode& earlier, const LayoutNode& later) {
    if (!earlier.childrenTaken) {
        for (LayoutNode& child : earlier.children)
            giveBackTaken(child, later);
        return;
    }
    earlier.childrenTaken = false;
    const LayoutNode* taker = findByKey(later, earlier.key);
    if (!taker)
        return;
    earlier.children = taker->children;
    earlier.childLayers = 0;
    earlier.hitBoundsKnown = false;
    const double dx = earlier.frame.minX() - taker->frame.minX(), dy = earlier.frame.minY() - taker->frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : earlier.children)
            shiftFrames(child, dx, dy);
}

std::uint64_t nextLayoutStamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void forgetKept(LayoutNode& node) {
    node.stamp = 0;
    node.hitBoundsKnown = false;
    for (LayoutNode& child : node.children)
        forgetKept(child);
}

void shiftFrames(LayoutNode& node, double dx, double dy) {
    node.frame = node.frame.offsetBy(dx, dy);
    node.stamp = 0;
    node.hitBoundsKnown = false;
    for (LayoutNode& child : node.children)
        shiftFrames(child, dx, dy);
}

void visit(const LayoutNode& root, const std::function<bool(const LayoutNode&)>& visitor) {
    if (!visitor(root))
        return;
    for (const LayoutNode& child : root.children)
        visit(child, visitor);
}

const LayoutNode* findByKey(const LayoutNode& root, const std::string& key) {
    if (root.key == key)
        return &root;
    for (const LayoutNode& child : root.children) {
        if (key.compare(0, child.key.size(), child.key) != 0)
            continue;
        if (const LayoutNode* found = findByKey(child, key))
            return found;
    }
    return nullptr;
}

} // namespace harbex::ui
