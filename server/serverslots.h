#pragma once
// Slots for costly work (large bodies received, large answers sent) shared fairly among
// companies.
#include <QString>

#include <chrono>
#include <memory>

namespace survey {

// A fixed number (`count`) of slots. One company holds at most `perOwner` of them at once; a slot
// that comes free goes to a waiter of the company holding fewest, among those to the
// company served longest ago, and within a company to its oldest waiter. So a company
// that keeps asking (or keeps its slots busy) slows only itself.
class TFairSlots
{
public:
    TFairSlots(int count, int perOwner);
    // A held slot, given back when its last copy goes (it may outlive this object); null
    // when none came within `wait`.
    using TLease = std::shared_ptr<void>;
    TLease acquire(const QString &owner, std::chrono::milliseconds wait);
    // Whether anyone waits for a slot now.
    bool contended() const;

private:
    struct TState;
    std::shared_ptr<TState> mState;
};

} // namespace survey
