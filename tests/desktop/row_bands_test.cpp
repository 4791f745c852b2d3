// Rows shared out among helper threads: every row of every run is done once, whichever thread
// takes its band and however late a helper wakes, and run() returns only when all are done.
#include "desktop/row_bands.h"

#include <gtest/gtest.h>

#include <vector>

namespace rd {
namespace {

TEST(RowBands, EveryRowIsDoneOnceBeforeRunReturns) {
    struct Case {
        int helpers, rows, band;
    };
    const Case cases[] = {{0, 37, 8}, {3, 1, 8}, {3, 37, 8}, {3, 64, 8}, {5, 500, 1}, {2, 9, 100}};
    for (const Case& k : cases) {
        RowBands bands(k.helpers);
        EXPECT_EQ(bands.helpers(), k.helpers);
        std::vector<int> done(static_cast<std::size_t>(k.rows));
        for (int run = 0; run < 200; ++run) {
            auto body = [&](int first, int last) {
                for (int y = first; y < last; ++y) ++done[static_cast<std::size_t>(y)];
            };
            bands.run(k.rows, k.band, body);
            for (int y = 0; y < k.rows; ++y)
                ASSERT_EQ(done[static_cast<std::size_t>(y)], run + 1)
                    << k.helpers << " helpers, " << k.rows << " rows in bands of " << k.band
                    << ": row " << y;
        }
    }
}

}  // namespace
}  // namespace rd
