#include "serverslots.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

namespace survey {

namespace {

struct TOwner
{
    int held = 0;
    int waiting = 0;
    quint64 lastServed = 0; // 0: not served since it was last forgotten
};

struct TWaiter
{
    QString owner;
    bool granted = false;
};

// Companies remembered beyond those holding or waiting: enough that a company cannot
// come back as never served by making others' entries be forgotten, bounded all the same.
constexpr size_t kOwnersKept = 4096;

} // namespace

struct TFairSlots::TState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::list<TWaiter *> waiters;
    QHash<QString, TOwner> owners; // every waiter's company is here
    int free = 0;
    int perOwner = 1;
    quint64 served = 0;

    // Hands free slots to the waiters next in turn. Called with the mutex held.
    void grant()
    {
        bool any = false;
        while (free > 0) {
            auto best = waiters.end();
            TOwner bestOwner;
            for (auto it = waiters.begin(); it != waiters.end(); ++it) {
                const TOwner o = owners.value((*it)->owner);
                if (o.held >= perOwner)
                    continue;
                // Waiters are in arrival order: the first one seen of a company is its oldest.
                if (best == waiters.end() || o.held < bestOwner.held
                    || (o.held == bestOwner.held && o.lastServed < bestOwner.lastServed)) {
                    best = it;
                    bestOwner = o;
                }
            }
            if (best == waiters.end())
                break;
            TOwner &o = owners[(*best)->owner];
            ++o.held;
            --o.waiting;
            o.lastServed = ++served;
            --free;
            (*best)->granted = true;
            waiters.erase(best);
            any = true;
        }
        if (any)
            changed.notify_all();
    }

    void release(const QString &owner)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++free;
        --owners[owner].held;
        forgetIdle();
        grant();
    }

    void forgetIdle()
    {
        if (size_t(owners.size()) <= kOwnersKept)
            return;
        for (auto it = owners.begin(); it != owners.end();)
            if (it->held == 0 && it->waiting == 0)
                it = owners.erase(it);
            else
                ++it;
    }
};

TFairSlots::TFairSlots(int count, int perOwner) : mState(std::make_shared<TState>())
{
    mState->free = std::max(1, count);
    mState->perOwner = std::clamp(perOwner, 1, mState->free);
}

bool TFairSlots::contended() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return !mState->waiters.empty();
}

TFairSlots::TLease TFairSlots::acquire(const QString &owner, std::chrono::milliseconds wait)
{
    TState &s = *mState;
    TWaiter me{owner, false};
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.owners[owner].waiting;
        s.waiters.push_back(&me);
        s.grant();
        if (!s.changed.wait_for(lock, wait, [&] { return me.granted; })) {
            s.waiters.remove(&me);
            --s.owners[owner].waiting;
            return nullptr;
        }
    }
    std::shared_ptr<TState> state = mState;
    return TLease(static_cast<void *>(state.get()),
                  [state, owner](void *) { state->release(owner); });
}

} // namespace survey
