// Slots shared among companies: one company cannot hold them all, and a slot that comes free
// goes to the company served longest ago, not to the one that keeps asking.
#include "serverslots.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace survey;
using namespace std::chrono_literals;

namespace {

// A waiter on its own thread; `lease` is set once it got a slot (or gave up).
struct TWaiting
{
    TFairSlots::TLease lease;
    std::atomic<bool> done{false};
    std::thread thread;

    TWaiting(TFairSlots &pool, const QString &owner, std::chrono::milliseconds wait)
        : thread([this, &pool, owner, wait] {
              lease = pool.acquire(owner, wait);
              done = true;
          })
    {}
    ~TWaiting()
    {
        if (thread.joinable())
            thread.join();
    }
    bool got()
    {
        thread.join();
        return lease != nullptr;
    }
};

// Until `cond` holds or two seconds pass.
template<typename F>
bool within2s(F cond)
{
    for (int i = 0; i < 200 && !cond(); ++i)
        std::this_thread::sleep_for(10ms);
    return cond();
}

} // namespace

TEST(FairSlots, OneCompanyHoldsAtMostItsShare)
{
    TFairSlots pool(4, 2);
    const auto a1 = pool.acquire("A", 0ms);
    const auto a2 = pool.acquire("A", 0ms);
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(pool.acquire("A", 100ms)) << "a third slot for the same company";
    const auto b1 = pool.acquire("B", 0ms);
    const auto b2 = pool.acquire("B", 0ms);
    EXPECT_TRUE(b1 && b2) << "the other company finds the pool A cannot take";
    EXPECT_FALSE(pool.acquire("C", 50ms)) << "all four are held";
}

TEST(FairSlots, AFreedSlotGoesToTheCompanyServedLongestAgo)
{
    // Two companies hold both pool; the first of them asks again before a third company.
    TFairSlots pool(2, 1);
    auto a = pool.acquire("A", 0ms);
    auto b = pool.acquire("B", 0ms);
    ASSERT_TRUE(a && b);
    TWaiting aAgain(pool, "A", 5000ms);
    std::this_thread::sleep_for(50ms);
    TWaiting c(pool, "C", 5000ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(aAgain.done || c.done);

    a.reset();
    EXPECT_TRUE(within2s([&] { return c.done.load(); })) << "C was never served";
    EXPECT_TRUE(c.got());
    EXPECT_FALSE(aAgain.done) << "A was served again before C";

    b.reset();
    EXPECT_TRUE(aAgain.got()) << "A is served once a slot is free again";
}

TEST(FairSlots, AWaitThatEndsGivesNothingAway)
{
    std::optional<TFairSlots> pool(std::in_place, 1, 1);
    auto held = pool->acquire("A", 0ms);
    ASSERT_TRUE(held);
    {
        // Waits that time out leave the number of pool as it was.
        std::vector<std::unique_ptr<TWaiting>> gaveUp;
        for (int i = 0; i < 8; ++i)
            gaveUp.push_back(std::make_unique<TWaiting>(*pool, i % 2 ? "B" : "A", 30ms));
        for (auto &w : gaveUp)
            EXPECT_FALSE(w->got());
    }
    held.reset();
    auto again = pool->acquire("B", 0ms);
    ASSERT_TRUE(again);
    EXPECT_FALSE(pool->acquire("C", 0ms));
    // A lease may outlive the pool it came from.
    pool.reset();
    again.reset();
}
