// Heap allocations of the whole process counted between start() and stop(): the benchmark's own
// malloc family (and operator new through it), so what SDL, the font and artwork libraries
// allocate in C counts as well as the game's own. Only this executable replaces them; the game
// itself is unchanged.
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
/// What was allocated since startCounting(), counting on.
AllocCount countSoFar();
/// Bytes of heap blocks live now (as the allocator sized them), counted at all times.
std::int64_t liveBytes();

}  // namespace bench
