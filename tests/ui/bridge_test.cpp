// The hand-off into the UI thread: order across threads.

#include <QObject>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "ui/bridge_to_ui.h"

namespace sc::testing {
namespace {

class Receiver : public QObject {
public:
    Receiver() : bridge(this) {}
    UiBridge bridge;
};

TEST(UiBridge, CallsFromSeveralThreadsRunOnTheUiThreadInEachThreadsOrder) {
    Receiver receiver;
    constexpr int kThreads = 3;
    constexpr int kCalls = 400;
    // Needs no lock: the posted calls fill it on the receiver's thread, which is also the one that
    // reads it below.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> off_thread{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                receiver.bridge.post([&, t, i] {
                    if (QThread::currentThread() != receiver.thread()) ++off_thread;
                    seen[t].push_back(i);
                });
        });
    }
    // No events are processed while this waits, so a post that blocked until its call had run
    // would hang here.
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(process_events_until([&] {
        for (const auto& s : seen)
            if (s.size() != kCalls) return false;
        return true;
    }));
    EXPECT_EQ(off_thread, 0);
    // Order is promised within one thread only; calls of different threads may interleave freely.
    for (const auto& s : seen)
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(s[i], i);
}

}  // namespace
}  // namespace sc::testing
