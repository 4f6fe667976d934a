#pragma once
// The engine's one way to be asked to stop. Whoever may ask holds a StopSource; the work it may stop
// gets a StopToken (by value or by reference, cheap to copy) and asks it often: the batch run before
// each image, the analysis every row, the strip reader every strip, the encoders every part they
// compute. Work that sees the request gives up at once and reports that it did not finish; it never
// counts as a failure of its own.
//
// Not std::stop_token: it is missing from some of the standard libraries this program is built with,
// and its callbacks are more than a flag read in a loop needs.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace sc {

namespace stop_detail {

inline constexpr std::int64_t kUnarmed = std::numeric_limits<std::int64_t>::min();

struct State {
    std::atomic<bool> requested{false};
    // Tests only: the number of checks that still answer "go on" before the request comes by itself,
    // so that a run can be stopped at an exact moment without timing; once armed, every check counts
    // it down, also after the request. kUnarmed: not armed, and checks count nothing.
    std::atomic<std::int64_t> checks_left{kUnarmed};
    std::int64_t armed_with = 0;

    bool check() noexcept {
        if (checks_left.load(std::memory_order_relaxed) != kUnarmed &&
            checks_left.fetch_sub(1, std::memory_order_relaxed) <= 0) {
            requested.store(true, std::memory_order_relaxed);
        }
        return requested.load(std::memory_order_relaxed);
    }
};

}  // namespace stop_detail

class StopToken {
public:
    // A token that is never asked to stop.
    StopToken() = default;

    // Whether the holder of the source asked to stop. Cheap: a relaxed load or two, fine once a row.
    bool stop_requested() const noexcept { return state_ != nullptr && state_->check(); }
    // Whether anyone can ask: false for a default token.
    bool stop_possible() const noexcept { return state_ != nullptr; }

private:
    friend class StopSource;
    explicit StopToken(std::shared_ptr<stop_detail::State> state) : state_(std::move(state)) {}
    std::shared_ptr<stop_detail::State> state_;
};

class StopSource {
public:
    StopSource() : state_(std::make_shared<stop_detail::State>()) {}

    // Callable from any thread, any number of times, and from a signal-listening thread: only an
    // atomic store.
    void request_stop() noexcept { state_->requested.store(true, std::memory_order_relaxed); }
    // Whether a stop was asked for; does not count as a check.
    bool stop_requested() const noexcept { return state_->requested.load(std::memory_order_relaxed); }
    StopToken token() const noexcept { return StopToken(state_); }

    // Tests only: the request comes by itself at the check after the next `checks` ones, whichever
    // holder of a token makes them. Arm before handing out tokens.
    void request_stop_after_checks(std::int64_t checks) noexcept {
        state_->armed_with = checks;
        state_->checks_left.store(checks, std::memory_order_relaxed);
    }
    // Tests only: the checks made since the source was armed, those after the request included.
    std::int64_t checks_made() const noexcept {
        return state_->armed_with - state_->checks_left.load(std::memory_order_relaxed);
    }

private:
    std::shared_ptr<stop_detail::State> state_;
};

}  // namespace sc
