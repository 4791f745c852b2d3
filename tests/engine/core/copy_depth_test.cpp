// Copies made while copies come to life are bounded: a template that places copies of itself as
// it is made (directly, several at once, or through a pool) is refused with one line naming it,
// instead of recursing until the stack runs out, and the engine goes on sound. Copies within
// copies that end are made as before.
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/pool.h"

namespace rd {
namespace {

/// Makes `copies` copies of `copy` as it is created, from the pool `pool` when one is named.
class Copier : public Component {
public:
    static constexpr std::string_view kClassName = "Copier";
    static void describe(ClassBuilder<Copier>& c) {
        c.field("copy", &Copier::copy).field("copies", &Copier::copies).field("pool", &Copier::pool);
    }
    Template* copy = nullptr;
    int copies = 1;
    std::string pool;

    void onCreate() override {
        testLog(gameObject().name() + ".create");
        if (!copy) return;
        for (int i = 0; i < copies; ++i) {
            if (pool.empty()) {
                instantiate(*copy, {}, Quat::identity());
            } else if (Pool* p = pools().get(pool)) {
                p->spawn(copy, {}, Quat::identity());
            }
        }
    }
};

class CopyDepthTest : public EngineTest {
protected:
    CopyDepthTest() {
        engine.registry().add<Copier>();
        engine.registry().add<Pool>();
    }
    std::size_t objectsNamed(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& o : engine.activeScene()->objects())
            if (o->name().starts_with(name) && !o->destroyed()) ++n;
        return n;
    }
};

TEST_F(CopyDepthTest, ATemplateThatPlacesCopiesOfItselfIsRefusedNamingIt) {
    struct Case {
        const char* name;
        std::string scene;
        std::size_t most;      // copies there may be at most
        const char* refused;  // the template the line names
    };
    const auto kMost = static_cast<std::size_t>(Engine::kMaxCopyDepth);
    const Case cases[] = {
        {"one copy of itself", R"({ "templates": { "Echo": { "name": "Echo",
             "components": [ { "type": "Copier", "copy": "Echo" } ] } },
           "objects": [ { "name": "Start", "components": [ { "type": "Copier", "copy": "Echo" } ] } ] })",
         kMost, "Echo"},
        {"three copies of itself", R"({ "templates": { "Echo": { "name": "Echo",
             "components": [ { "type": "Copier", "copy": "Echo", "copies": 3 } ] } },
           "objects": [ { "name": "Start", "components": [ { "type": "Copier", "copy": "Echo" } ] } ] })",
         3 * kMost, "Echo"},
        {"copies of itself through a pool", R"({ "templates": { "Echo": { "name": "Echo",
             "components": [ { "type": "Copier", "copy": "Echo", "pool": "Echoes" } ] } },
           "objects": [ { "name": "Echoes", "components": [ { "type": "Pool" } ] },
                        { "name": "Start", "components": [ { "type": "Copier", "copy": "Echo", "pool": "Echoes" } ] } ] })",
         kMost, "Echo"},
        {"two templates placing each other", R"({ "templates": {
             "Echo": { "name": "Echo", "components": [ { "type": "Copier", "copy": "EchoB" } ] },
             "EchoB": { "name": "EchoB", "components": [ { "type": "Copier", "copy": "Echo" } ] } },
           "objects": [ { "name": "Start", "components": [ { "type": "Copier", "copy": "Echo" } ] } ] })",
         kMost, "EchoB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = errors().size();
        const std::string error = loadScene("Cycle", c.scene);
        EXPECT_EQ(error, "template \"" + std::string(c.refused) +
                             "\": copies made while copies come to life nest deeper than " +
                             std::to_string(Engine::kMaxCopyDepth) +
                             " (does it place a copy of itself as it is made?); no copy of it is made");
        ASSERT_EQ(errors().size(), before + 1) << "one line, however many copies were refused";
        EXPECT_EQ(errors().back(), error);
        EXPECT_EQ(engine.activeName(), "Cycle") << "loaded as far as it got";
        EXPECT_GE(objectsNamed("Echo"), 2u);
        EXPECT_LE(objectsNamed("Echo"), c.most);
        // The refused template stays refused, with no second line; the engine runs on.
        runFrames(3);
        Template* refused = engine.activeScene()->findTemplate(c.refused);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(engine.instantiate(*refused, {}, Quat::identity()), nullptr);
        EXPECT_EQ(errors().size(), before + 1);
    }
}

TEST_F(CopyDepthTest, CopiesWithinCopiesThatEndAreAllMade) {
    std::string templates;
    // The scene's own object comes to life first: below it, the deepest chain of copies made.
    const int levels = Engine::kMaxCopyDepth - 1;
    for (int i = 0; i < levels; ++i) {
        const std::string next = i + 1 < levels ? R"(, "copy": "L)" + std::to_string(i + 1) + "\"" : "";
        templates += std::string(i ? "," : "") + R"("L)" + std::to_string(i) + R"(": { "name": "L)" + std::to_string(i) +
                     R"(", "components": [ { "type": "Copier")" + next + " } ] }";
    }
    const std::string scene = R"({ "templates": { )" + templates +
                              R"( }, "objects": [ { "name": "Start", "components": [ { "type": "Copier", "copy": "L0" } ] } ] })";
    ASSERT_EQ(loadScene("Deep", scene), "");
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(logOf("L").size(), static_cast<std::size_t>(levels));
}

}  // namespace
}  // namespace rd
