#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace harbex {

// An error as a value: a full sentence that can be shown or logged.
struct Error {
    std::string message;

    explicit Error(std::string text = {}) : message(std::move(text)) {}
    bool operator==(const Error&) const = default;
};

// The result of work that can fail: a value or an Error.
template <class T, class E = Error>
class [[nodiscard]] Expected {
public:
    Expected(T value) : storage(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : storage(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return storage.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & {
        assert(hasValue());
        return std::get<0>(storage);
    }
    const T& value() const& {
        assert(hasValue());
        return std::get<0>(storage);
    }
    T&& value() && {
        assert(hasValue());
        return std::get<0>(std::move(storage));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const {
        assert(!hasValue());
        return std::get<1>(storage);
    }

    T valueOr(T fallback) const& { return hasValue() ? value() : std::move(fallback); }

private:
    std::variant<T, E> storage;
};

// Work that can fail and returns nothing on success.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(E error) : failure(std::move(error)), failed(true) {}

    bool hasValue() const { return !failed; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const {
        assert(failed);
        return failure;
    }

private:
    E failure{};
    bool failed = false;
};

using Status = Expected<void>;

inline Error makeError(std::string message) { return Error(std::move(message)); }

} // namespace harbex
