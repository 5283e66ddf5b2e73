#pragma once

#include <cstdint>
#include <functional>

namespace bookkeeping {

// Told now and then during long work how much of how much is done (total 0 while that is not
// known), so that the caller can show it and repaint; false asks the work to stop. Work that can
// stop undoes what it did; work that cannot (saving a book file, a snapshot, a restore, building
// indexes) goes on whatever the answer.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

}  // namespace bookkeeping
