// The bounded cache behind the window's texts, outlines and artwork: it keeps at most its
// capacity, gives the least recently used value over first, and reuses its storage.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/lru_cache.h"
#define RD_ALLOC_WATCH_ELSEWHERE
#include "support/alloc_watch.h"

namespace rd {
namespace {

TEST(LruCache, KeepsItsCapacityAndGivesTheLeastRecentlyUsedOver) {
    LruCache<std::vector<int>> cache(3);
    std::vector<int> dropped;
    auto drop = [&](std::vector<int>& v) { dropped.push_back(v.empty() ? -1 : v.front()); };
    for (int k : {1, 2, 3}) cache.put(static_cast<std::uint64_t>(k), drop).assign(100, k);
    ASSERT_NE(cache.find(1), nullptr);  // 1 is now the most recently used: 2 goes first
    std::vector<int>& fourth = cache.put(4, drop);
    EXPECT_EQ(dropped, std::vector<int>{2});
    EXPECT_GE(fourth.capacity(), 100u) << "the storage of the value given over is reused";
    fourth.assign(1, 4);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find(2), nullptr);
    for (std::uint64_t k : {1u, 3u, 4u}) {
        ASSERT_NE(cache.find(k), nullptr) << k;
        EXPECT_EQ(cache.find(k)->front(), static_cast<int>(k));
    }
    // Putting over a key it has hands that value out again, seen by `drop` first.
    cache.put(3, drop);
    EXPECT_EQ(dropped, (std::vector<int>{2, 3}));
    EXPECT_EQ(cache.size(), 3u);
    // Oldest first: 1 and 4 were looked up after 3 was put over, in that order... then 3 again.
    ASSERT_TRUE(cache.dropOldest(drop));
    EXPECT_EQ(dropped.back(), 1);
    EXPECT_EQ(cache.size(), 2u);
    cache.clear(drop);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.dropOldest(drop));
}

TEST(LruCache, MadeAheadItFillsWithoutAllocatingAndKeepsItsOrder) {
    LruCache<int> cache(4);
    cache.put(7, [](int&) {}) = 7;  // one kept before: only the rest is made ahead
    cache.makeAhead();
    std::vector<int> dropped;
    dropped.reserve(8);
    rd::testing::startWatchingAllocations();
    for (int k = 1; k <= 5; ++k) cache.put(static_cast<std::uint64_t>(k), [&](int& v) { dropped.push_back(v); }) = k;
    const rd::testing::AllocationsSeen seen = rd::testing::stopWatchingAllocations();
    if (rd::testing::kAllocationsWatched) {
        EXPECT_EQ(seen.count, 0);
    }
    EXPECT_EQ(dropped, (std::vector<int>{7, 1})) << "full from the fourth: the oldest go";
    EXPECT_EQ(cache.size(), 4u);
    for (std::uint64_t k : {2u, 3u, 4u, 5u}) {
        ASSERT_NE(cache.find(k), nullptr) << k;
        EXPECT_EQ(*cache.find(k), static_cast<int>(k));
    }
    EXPECT_EQ(cache.find(1), nullptr);
}

TEST(LruCache, TextHashesTellApartWhatConcatenationWouldNot) {
    EXPECT_NE(hashText("c", hashText("ab")), hashText("bc", hashText("a")));
    EXPECT_EQ(hashText("ab"), hashText(std::string("ab")));
}

}  // namespace
}  // namespace rd
