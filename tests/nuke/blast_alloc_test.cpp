// Blast after blast, the nuke screen's frames allocate nothing once each of the four target
// models has been blown up once: the walls, the blast, the targets and their debris are handed
// out again as the weapon screens' copies are, the buffers keep their room, the debris world's
// library gets its blocks back and the log its lines' room. Counted by this executable's own
// operator new and malloc (support/alloc_watch.h), so the library's C heap is seen too, with the
// trace written to a file as the headless runner does.
#define RD_ALLOC_WATCH_C
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/components.h"
#include "engine/core/engine.h"
#include "nuke/myNukeScript.h"
#include "platform/destruction.h"
#include "support/alloc_watch.h"

namespace rd {
namespace {

TEST(NukeBlastAllocationTest, BlastsAfterTheFirstRoundAllocateNothing) {
#if !RD_WATCH_ALLOCATIONS
    GTEST_SKIP() << "AddressSanitizer owns the heap here";
#endif
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    long counted = -1;
    std::string where;
    {
        EngineOptions o;
        o.contentDir = RANGEDAY_CONTENT_DIR;
        o.seed = 1;
        Engine engine(o);
        registerGameComponents(engine.registry());
        engine.trace().setFile(fd);
        ASSERT_EQ(engine.loadContent(), "");
        ASSERT_EQ(engine.loadNow("Nuke"), "");
        auto* screen = engine.findComponent<myNukeScript>();
        ASSERT_NE(screen, nullptr);
        constexpr std::int64_t kFrameNs = 1'000'000'000 / 60;
        constexpr int kPressEvery = 31 * 60;  // frames: a press as soon as the lock-out allows
        int pieces = 0;
        int loggedFrames = 0;
        auto run = [&](int blasts, bool watch) {
            for (int f = 0; f < blasts * kPressEvery; ++f) {
                if (f % kPressEvery == 30) screen->NukeButtonPressed();
                const std::size_t logged = engine.log().lines().size() + engine.log().dropped();
                if (watch) testing::startWatchingAllocations();
                engine.runFrame(kFrameNs);
                if (!watch) continue;
                const long n = testing::stopWatchingAllocations().count;
                if (engine.log().lines().size() + engine.log().dropped() != logged) ++loggedFrames;
                if (n > 0 && where.size() < 400)
                    where += " " + std::to_string(n) + "@" + std::to_string(engine.time().gameSeconds());
                counted += n;
                if (DestructionManager* m = DestructionManager::instance)
                    pieces = std::max(pieces, static_cast<int>(m->debrisCount()));
            }
        };
        engine.runFrame(0);
        run(4, false);  // each model once: the first copy of each is built
        counted = 0;
        run(4, true);
        EXPECT_GT(pieces, 10) << "the blasts broke the targets";
        EXPECT_EQ(loggedFrames, 8);
    }
    ::close(fd);
    EXPECT_EQ(counted, 0) << "heap allocations in four blasts after the first four (count@seconds):" << where;
}

}  // namespace
}  // namespace rd
