// Heap allocations counted by the benchmark's own global operator new, between start() and
// stop(). Only this executable replaces the operators; the game itself is unchanged.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCount {
    std::int64_t allocations = 0;
    std::int64_t bytes = 0;
};

/// Begins counting from zero.
void startCounting();
/// Stops counting and returns what was allocated since startCounting().
AllocCount stopCounting();

}  // namespace bench
