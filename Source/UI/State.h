#pragma once

// Local view state: the few bits a view keeps for itself (hover, focus, a
// draft). The scene that builds the view keeps the value per identity across
// rebuilds, rebuilds when it changes, and forgets it after a rebuild in which
// no view asked for that identity, that is once the view has left the tree.
// Free of Qt, like View.h.

#include "UI/View.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace harbex::ui {

class StateStore;

struct StateCellBase {
    virtual ~StateCellBase() = default;
    std::weak_ptr<StateStore> store;
    void changed() const;
};

template <class T>
struct StateCell : StateCellBase {
    explicit StateCell(T initial) : value(std::move(initial)) {}
    T value;
};

// The states of one scene, by identity.
class StateStore : public std::enable_shared_from_this<StateStore> {
public:
    explicit StateStore(std::function<void()> invalidate) : invalidate_(std::move(invalidate)) {}

    // The store of the scene whose body is being built right now, if any.
    static StateStore* current();
    // Makes `store` current while it lives (a scene's rebuild); at its end the
    // states nobody asked for are dropped.
    class Building {
    public:
        explicit Building(StateStore* store);
        ~Building();
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;

    private:
        StateStore* store;
        StateStore* previous;
    };

    template <class T>
    std::shared_ptr<StateCell<T>> cell(const std::string& identity, T initial) {
        ++claims_;
        if (auto existing = claim(identity, typeid(T)))
            return std::static_pointer_cast<StateCell<T>>(existing);
        auto made = std::make_shared<StateCell<T>>(std::move(initial));
        made->store = weak_from_this();
        cells.push_back({identity, typeid(T), made, true});
        return made;
    }

    std::size_t count() const { return cells.size(); }
    // How many times a build asked for a state, ever: a part of a build that asked
    // for none can be kept and shown again without losing any.
    std::uint64_t claims() const { return claims_; }
    void changed() const {
        if (invalidate_)
            invalidate_();
    }

private:
    struct Entry {
        std::string identity;
        std::type_index type; // one identity may keep a flag and a draft side by side
        std::shared_ptr<StateCellBase> cell;
        bool asked = false; // during the current build
    };
    std::shared_ptr<StateCellBase> claim(const std::string& identity, std::type_index type);
    void dropUnasked();

    std::function<void()> invalidate_;
    std::vector<Entry> cells; // few per scene: a vector beats a map
    std::uint64_t claims_ = 0;
};

// A handle to one value kept by the scene. Copies share the value, so handlers
// can capture it by value and set it later.
template <class T>
class State {
public:
    // The state of `identity` in the scene being built; `initial` when it is new.
    // Built outside a scene (a bare view), the value lives in the handle alone.
    static State at(const std::string& identity, T initial) {
        if (StateStore* store = StateStore::current())
            return State(store->cell<T>(identity, std::move(initial)));
        return State(std::make_shared<StateCell<T>>(std::move(initial)));
    }

    const T& value() const { return cell->value; }
    const T& operator*() const { return cell->value; }
    const T* operator->() const { return &cell->value; }

    // Stores the value and rebuilds the scene (animated inside withAnimation);
    // setting an equal value changes nothing.
    void set(T value) const {
        if constexpr (std::equality_comparable<T>)
            if (cell->value == value)
                return;
        cell->value = std::move(value);
        cell->changed();
    }
    // A setter for handlers: `.onHover(hovered.setter())`.
    std::function<void(T)> setter() const {
        return [cell = cell](T value) { State(cell).set(std::move(value)); };
    }

private:
    explicit State(std::shared_ptr<StateCell<T>> cell) : cell(std::move(cell)) {}
    std::shared_ptr<StateCell<T>> cell;
};

// Builds a view with a state of its own and gives the view that identity (an
// outer `.id` still wins), so the state lives as long as the view is built.
template <class T, class Build>
View Stateful(const std::string& identity, T initial, Build build) {
    return build(State<T>::at(identity, std::move(initial))).id(identity);
}

} // namespace harbex::ui
