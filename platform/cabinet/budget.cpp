#include "platform/cabinet/budget.h"

#include <algorithm>
#include <iterator>

namespace cab {

std::uint64_t DecodeBudget::cover(std::uint64_t start, std::uint64_t end)
{
    if (end <= start)
        return 0;
    std::uint64_t fresh = end - start;
    std::uint64_t mergedStart = start, mergedEnd = end;
    // The ranges that overlap or touch [start, end) are merged into one.
    auto it = covered_.upper_bound(start);
    if (it != covered_.begin() && std::prev(it)->second >= start)
        --it;
    while (it != covered_.end() && it->first <= end) {
        const std::uint64_t lo = std::max(it->first, start), hi = std::min(it->second, end);
        if (hi > lo)
            fresh -= hi - lo;
        mergedStart = std::min(mergedStart, it->first);
        mergedEnd = std::max(mergedEnd, it->second);
        it = covered_.erase(it);
    }
    covered_.emplace(mergedStart, mergedEnd);
    return fresh;
}

bool DecodeBudget::charge(std::uint64_t start, std::uint64_t end, std::uint64_t cbUncomp)
{
    const std::uint64_t fresh = cover(start, end);
    const std::uint64_t cost = std::max(cbUncomp, kBlockCost);
    // A block read for the first time is paid for whole; one that overlaps
    // bytes read before earns 1032 bytes of output for each new byte.
    const std::uint64_t paid = fresh == end - start ? cost : std::min(cost, fresh * kMaxRatio);
    decoded_ += cbUncomp;
    repeated_ += cost - paid;
    return repeated_ <= kAllowance + 2 * delivered_;
}

} // namespace cab
