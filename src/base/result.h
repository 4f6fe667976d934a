#pragma once
// How the engine libraries report a failure: a function that can fail returns Result<T> (the value
// or the failure) or Status (nothing or the failure). The failure is, unless a caller needs more, the
// text to show the user or to write into the log, already worded; callers pass it on unchanged.
//
//     Result<Rgb> parsed = hex_to_rgb(text);
//     if (!parsed) return fail(parsed.error());
//     use(parsed.value());

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sc {

// The failure side on its way into a Result; made by fail().
template <class E>
struct Failure {
    E error;
};

// fail("text") converts to any Result whose error can be made from the text.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    requires std::constructible_from<E, F> Result(Failure<F> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    // The failure; an empty E when ok().
    const E& error() const {
        static const E none{};
        return ok() ? none : std::get<1>(state_);
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
    requires std::constructible_from<E, F> Result(Failure<F> failure)
        : failed_(true), error_(std::move(failure.error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    // The failure; an empty E when ok().
    const E& error() const { return error_; }

private:
    bool failed_ = false;
    E error_{};
};

// Success or the failure's text.
using Status = Result<void>;

}  // namespace sc
