// The scene loader against damaged files: each case edits one small scene and expects it to
// load, or to be refused whole with a one-line message naming where; deep nesting, numbers out
// of range and file text quoted into messages included.
#include <functional>
#include <string>
#include <vector>

#include "app/components.h"
#include "engine/core/scene_loader.h"
#include "engine/engine_fixture.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

// A rifle with a child, a control that calls into it, a sound, a clip and a template.
const std::string kFixture = R"({
  "sounds": { "bang": { "length": 0.2 } },
  "clips": { "fire": { "length": 0.1 } },
  "templates": { "Shell": { "name": "Shell", "components": [ { "type": "Recorder", "count": 1 } ] } },
  "objects": [
    { "name": "Gun", "position": [0, 0, 0],
      "components": [
        { "type": "Recorder", "count": 3, "speed": 1.5, "label": "gun", "target": "Barrel", "sound": "bang" },
        { "type": "GenericShooter2", "slowMoSpeed": 0.25, "fireAnimSpeed": 1.1, "clipSize": 30,
          "currentammo": 30, "shellejectdelay": 0.02, "doReloadTime": 0.3 } ],
      "children": [ { "name": "Barrel", "components": [ { "type": "Recorder" } ] } ] },
    { "name": "Fire", "components": [ { "type": "Button",
        "onClick": [ { "target": "Gun", "call": "Recorder.Add", "arg": 1 } ] } ] } ] })";

using Edit = std::function<std::string(const std::string&)>;

/// Replaces the one occurrence of `from` in the fixture with `to`.
Edit replace(std::string from, std::string to) {
    // The texts are moved into the closure because the Edit is kept in a table and applied long
    // after this call has returned.
    return [from = std::move(from), to = std::move(to)](const std::string& text) {
        std::string out = text;
        const auto at = out.find(from);
        // An ASSERT cannot be used in a function that returns a value, so a missing `from` is
        // recorded as a failure and the text comes back unedited. Only the first match is
        // replaced: a `from` that occurs twice in the fixture would change the earlier place
        // without notice.
        EXPECT_NE(at, std::string::npos) << "the fixture has no " << from;
        if (at != std::string::npos) out.replace(at, from.size(), to);
        return out;
    };
}

/// Objects nested `levels` deep through "children", the innermost named "Deepest".
std::string nestedObjects(int levels) {
    // `levels` counts the objects, "Deepest" included, so both loops run levels - 1 times and 1
    // gives a single top-level object. Each wrapping object adds two JSON levels, its own braces
    // and its "children" list. 101 objects therefore reach a JSON depth of 2 + 200 + 3 = 205,
    // below the 512 limit on text nesting, and meet the limit on objects instead; 5000 objects
    // meet the text limit first.
    std::string text = R"({ "objects": [ )";
    for (int i = 1; i < levels; ++i) text += R"({ "name": "L", "children": [ )";
    text += R"({ "name": "Deepest", "components": [ { "type": "Recorder" } ] })";
    for (int i = 1; i < levels; ++i) text += " ] }";
    return text + " ] }";
}

// The brackets are balanced, so the text is well-formed JSON at any depth and only its nesting can
// be the reason for a refusal.
std::string brackets(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class SceneLoaderTest : public EngineTest {
protected:
    // The scenes below name game classes such as GenericShooter2, which the loader has to find in
    // the registry. The base class is constructed first, so the engine exists by the time this
    // body runs.
    SceneLoaderTest() { registerGameComponents(engine.registry()); }
};

// Each case edits kFixture, loads the result over a good scene and checks two things: the message
// names the place, and the good scene is untouched. Cases that load are there to fix the accepted
// side of a limit.
TEST_F(SceneLoaderTest, DamagedFilesAreRefusedWholeWithTheirPlace) {
    struct Case {
        const char* name;
        Edit edit;
        bool loads;
        Lines parts;  // each must appear in the message
    };
    // The parts of the message that give the place, shared by many cases. They are searched for
    // separately, so a case may list just the ones that matter to it.
    const std::string kGun = "object \"Gun\"";
    const std::string kRifle = "component \"GenericShooter2\"";
    const std::string kRecorder = "component \"Recorder\"";
    // Numbers can fail at several stages. 1e999 exceeds a double and stops the JSON parser, while
    // 1e300 parses but exceeds a float. 4294967296 is 2^32 and would become 0 if cut to 32 bits;
    // 18446744073709551615 would become -1. 1e30 fits a float argument but not the int that
    // Recorder.Add takes. Positions such as "Broken.json:8:" count lines of kFixture, so adding or
    // removing a line there changes what these cases must expect.
    const Case cases[] = {
        {"the fixture as it is", [](const std::string& t) { return t; }, true, {}},

        // Numbers a float cannot hold, or that mean nothing for their field.
        {"slow motion beyond the float range", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": 1e300)"), false,
         {"Broken.json", kGun, kRifle, "field \"slowMoSpeed\"", "float range", "1e+300"}},
        {"slow motion beyond the double range", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": 1e999)"), false,
         {"Broken.json", "bad JSON", "number overflow", "1e999"}},
        {"slow motion 0", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": 0)"), false,
         {kGun, kRifle, "field \"slowMoSpeed\"", "must be above 0", "got 0"}},
        {"slow motion negative", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": -0.5)"), false,
         {kRifle, "field \"slowMoSpeed\"", "above 0", "got -0.5"}},
        {"slow motion faster than the clock takes", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": 1e6)"),
         false, {kRifle, "field \"slowMoSpeed\"", "at most 100"}},
        {"slow motion at the largest time scale", replace(R"("slowMoSpeed": 0.25)", R"("slowMoSpeed": 100)"), true, {}},
        {"fire clip speed beyond the float range", replace(R"("fireAnimSpeed": 1.1)", R"("fireAnimSpeed": 1e300)"),
         false, {kRifle, "field \"fireAnimSpeed\"", "float range"}},
        {"fire clip speed negative", replace(R"("fireAnimSpeed": 1.1)", R"("fireAnimSpeed": -1)"), false,
         {kRifle, "field \"fireAnimSpeed\"", "at least 0"}},
        {"fire clip frozen", replace(R"("fireAnimSpeed": 1.1)", R"("fireAnimSpeed": 0)"), true, {}},
        {"clip size negative", replace(R"("clipSize": 30)", R"("clipSize": -1)"), false,
         {kRifle, "field \"clipSize\"", "at least 1", "got -1"}},
        {"clip size beyond 64 bits unsigned", replace(R"("clipSize": 30)", R"("clipSize": 18446744073709551615)"),
         false, {kRifle, "field \"clipSize\"", "integer range"}},
        {"clip size beyond an int", replace(R"("clipSize": 30)", R"("clipSize": 4294967296)"), false,
         {kRifle, "field \"clipSize\"", "integer range"}},
        {"ejection delay negative", replace(R"("shellejectdelay": 0.02)", R"("shellejectdelay": -0.02)"), false,
         {kRifle, "field \"shellejectdelay\"", "at least 0"}},
        {"reload delay negative", replace(R"("doReloadTime": 0.3)", R"("doReloadTime": -1)"), false,
         {kRifle, "field \"doReloadTime\"", "at least 0"}},
        {"a field without a range, beyond the float range", replace(R"("speed": 1.5)", R"("speed": -1e300)"), false,
         {kGun, kRecorder, "field \"speed\"", "float range"}},
        {"a position beyond the float range", replace(R"("position": [0, 0, 0])", R"("position": [0, 1e39, 0])"),
         false, {kGun, "position", "float range"}},
        {"a sound length beyond the float range", replace(R"("length": 0.2)", R"("length": 1e300)"), false,
         {"sound \"bang\"", "length", "float range"}},
        {"a clip length beyond the float range", replace(R"("length": 0.1)", R"("length": 1e300)"), false,
         {"animation clip \"fire\"", "length", "float range"}},
        {"a call argument beyond an int", replace(R"("arg": 1)", R"("arg": 99999999999)"), false,
         {"object \"Fire\"", "component \"Button\"", "field \"onClick\"", "integer range"}},
        {"a call argument beyond the float range", replace(R"("arg": 1)", R"("arg": 1e300)"), false,
         {"field \"onClick\"", "float range"}},
        {"a call argument no int holds, for a whole-number operation", replace(R"("arg": 1)", R"("arg": 1e30)"), false,
         {"field \"onClick\"", "operation \"Recorder.Add\" takes a whole number from -2147483648 to 2147483647",
          "got 1e+30"}},
        {"a call argument with a fraction, for a whole-number operation", replace(R"("arg": 1)", R"("arg": 2.5)"), true,
         {}},

        // Nesting.
        {"objects 100 deep", [](const std::string&) { return nestedObjects(kMaxObjectDepth); }, true, {}},
        {"objects 101 deep", [](const std::string&) { return nestedObjects(kMaxObjectDepth + 1); }, false,
         {"Broken.json", "/L/Deepest\"", "nested deeper than 100"}},
        {"objects 5000 deep", [](const std::string&) { return nestedObjects(5000); }, false,
         {"Broken.json:1:", "nested deeper than 512"}},
        {"a template 100000 lists deep", replace(R"("Shell": {)", R"("Deep": )" + brackets(100000) + R"(, "Shell": {)"),
         false, {"Broken.json:4:", "nested deeper than 512"}},
        {"a field value 100000 objects deep",
         replace(R"("label": "gun")", R"("label": )" + [] {
             std::string s;
             // A text of several characters cannot be repeated by a string constructor, hence the
             // loop.
             for (int i = 0; i < 100000; ++i) s += R"({"a":)";
             // The innermost value and one closing brace for each opening one make the text valid
             // apart from its depth.
             return s + "1" + std::string(100000, '}');
         }()),
         false, {"Broken.json:8:", "nested deeper than 512"}},
        {"the whole file 100000 lists deep", [](const std::string&) { return brackets(100000); }, false,
         {"Broken.json:1:513:", "nested deeper than 512"}},
        {"brackets in a text do not count", replace(R"("label": "gun")", R"("label": ")" + brackets(1000) + R"(")"),
         true, {}},

        // References, looked up by name and path.
        {"a path reference", replace(R"("target": "Barrel")", R"("target": "Gun/Barrel")"), true, {}},
        {"an ambiguous name", replace(R"("children": [ { "name": "Barrel")",
                                      R"("children": [ { "name": "Barrel" }, { "name": "Barrel")"),
         false, {kGun, kRecorder, "field \"target\"", "\"Barrel\" names 2 objects", "\"Parent/Barrel\""}},
        {"a template naming an object of the scene", replace(R"("count": 1 })", R"("count": 1, "target": "Barrel" })"),
         true, {}},
        {"a template naming an object nowhere", replace(R"("count": 1 })", R"("count": 1, "target": "Nowhere" })"),
         false, {"template \"Shell\"", "object \"Shell\"", "no object named \"Nowhere\""}},

        // File text is quoted with its controls escaped, so the message stays one line.
        {"a newline in a dangling reference", replace(R"("target": "Barrel")", R"("target": "Bar\nrel")"), false,
         {kGun, "field \"target\"", R"(no object named "Bar\x0arel")"}},
        {"a terminal escape in a field name", replace(R"("count": 3)", R"("count\u001b[2J": 3)"), false,
         {kGun, R"(field "count\x1b[2J")", "unknown field"}},
        {"a quote and a C1 control in a class name", replace(R"("type": "Button")", R"("type": "Bu\"t\u009bton")"),
         false, {R"(component "Bu\"t\xc2\x9bton")", "unknown component class"}},
        {"controls in an object name", replace(R"("name": "Fire")", R"("name": "Fi\r\u0007re", "bogus": 1)"), false,
         {R"(object "Fi\x0d\x07re")", R"(unknown key "bogus")"}},
        {"an escape in a called class", replace(R"("call": "Recorder.Add")", R"("call": "Rec\u001border.Add")"),
         false, {R"(has no Rec\x1border)"}},
        {"a byte that is not UTF-8, in a syntax error", replace(R"("label": "gun")", "\"label\": \"g\xffun\""), false,
         {"Broken.json:8:", "bad JSON", "\\xff"}},
    };

    // A scene with nothing in common with the fixture: finding "Stay" shows that the old scene
    // survived, and finding "Gun" would show that part of the refused one was built.
    const std::string kGood = R"({ "objects": [ { "name": "Stay", "components": [ { "type": "Recorder" } ] } ] })";
    ASSERT_EQ(loadScene("Good", kGood), "");
    // Gives "Stay" a frame of its own before the first case, so what it logs then is cleared with
    // the rest and is not taken for an effect of a refused load.
    runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the load, since the check further down takes any line in the log as a
        // sign that a refused file ran something.
        log.clear();
        const std::string error = loadScene("Broken", c.edit(kFixture));
        // An EXPECT lets the remaining cases run after a mismatch. The branch below follows what
        // really happened, not `loads`, so the good scene is put back even when a file loads that
        // should not have.
        EXPECT_EQ(error.empty(), c.loads) << error;
        if (error.empty()) {
            // The fixture has replaced the good scene, and the next case relies on "Good" being
            // the active one.
            ASSERT_EQ(loadScene("Good", kGood), "");
            continue;
        }
        // Parts may appear in any order and with other text between them. The exact wording of
        // messages is compared in the next test.
        for (const std::string& part : c.parts)
            EXPECT_NE(error.find(part), std::string::npos) << "no " << part << " in: " << error;
        // The cases put a newline, a carriage return, an escape and a bell into the file text.
        // Only their escaped forms, such as \x0a for the newline, may reach the message.
        EXPECT_EQ(error.find_first_of("\n\r\x1b\x07"), std::string::npos) << error;
        // These two bytes are the UTF-8 form of U+009B, a control character outside ASCII that a
        // check for bytes below 0x20 would miss.
        EXPECT_EQ(error.find("\xc2\x9b"), std::string::npos) << error;
        // Some of these files hold 100000 or more brackets, so quoting the offending value whole
        // would go far over this limit.
        EXPECT_LT(error.size(), 1000u) << "the message quotes too much";
        // Nothing of the refused file came to life and nothing of the loaded scene went.
        EXPECT_EQ(engine.activeName(), "Good");
        EXPECT_NE(recorder("Stay"), nullptr);
        // "Gun" is the first object in the fixture and many of the faults come after it or inside
        // it. A loader that created objects while still checking would leave it behind.
        EXPECT_EQ(engine.find("Gun"), nullptr);
        EXPECT_TRUE(log.empty()) << log.front();
        // A refusal is reported through the returned text alone and adds nothing to the engine's
        // error log.
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

// Every check of a value's JSON type, with its whole message: a value of the wrong type is
// refused before it is read as the type it is not.
TEST_F(SceneLoaderTest, AValueOfTheWrongTypeIsRefusedWhereverItIs) {
    // Unlike the parts of the previous test, these are the beginnings of whole messages, file name
    // included. Each case adds the rest, and the result is compared for equality.
    const std::string kGun = R"(Broken.json: object "Gun": )";
    const std::string kRecorder = R"(Broken.json: object "Gun", component "Recorder", field )";
    const std::string kCall = R"(Broken.json: object "Fire", component "Button", field "onClick": )";
    // An edit swaps one value, or one key for another that the fixture lacks, such as "position"
    // for "tag". The rest of the file stays valid, so the message can only be about that one
    // place. Two messages need the longer raw string delimiter because they contain a closing
    // parenthesis followed by a quote, as in "(top level)", which would end a plain raw string.
    const struct {
        Edit edit;
        std::string message;
    } cases[] = {
        {[](const std::string&) { return "[]"; }, "Broken.json: a scene must be a JSON object"},
        {replace(R"("sounds": { "bang": { "length": 0.2 } })", R"("sounds": [])"),
         R"(Broken.json: "sounds" must be an object)"},
        {replace(R"({ "length": 0.2 })", "1"), R"(Broken.json: sound "bang": a sound must be an object, got an integer)"},
        {replace(R"("length": 0.2)", R"("length": "long")"),
         R"(Broken.json: sound "bang": length must be a number, got a text)"},
        {replace(R"("length": 0.2)", R"("synth": 1)"), R"(Broken.json: sound "bang": synth must be a text)"},
        {replace(R"("length": 0.2)", R"("file": null)"), R"(Broken.json: sound "bang": file must be a text)"},
        {replace(R"("length": 0.2)", R"("params": [])"), R"(Broken.json: sound "bang": params must be an object)"},
        {replace(R"("length": 0.2)", R"("params": { "p": "x" })"),
         R"(Broken.json: sound "bang": param "p" must be a number, got a text)"},
        {replace(R"("clips": { "fire": { "length": 0.1 } })", R"("clips": 1)"),
         R"(Broken.json: "clips" must be an object)"},
        {replace(R"({ "length": 0.1 })", "[]"), R"(Broken.json: animation clip "fire" must be an object)"},
        {replace(R"("length": 0.1)", R"("length": false)"),
         R"(Broken.json: animation clip "fire": length must be a number, got a boolean)"},
        {replace(R"("length": 0.1)", R"("tracks": {})"),
         R"(Broken.json: animation clip "fire": "tracks" must be a list)"},
        {replace(R"({ "Shell": { "name": "Shell", "components": [ { "type": "Recorder", "count": 1 } ] } })", "[]"),
         R"(Broken.json: "templates" must be an object)"},
        {[](const std::string&) { return R"({ "objects": {} })"; }, R"(Broken.json: "objects" must be a list)"},
        {replace(R"("objects": [)", R"("objects": [ 1,)"),
         R"~(Broken.json: object "(top level)": an object must be a JSON object, got an integer)~"},
        {replace(R"("name": "Gun")", R"("name": 1)"),
         R"~(Broken.json: object "(unnamed)": every object needs a "name" text)~"},
        {replace(R"("position": [0, 0, 0])", R"("tag": 1)"), kGun + "tag must be a text"},
        {replace(R"("position": [0, 0, 0])", R"("active": 1)"), kGun + "active must be true or false"},
        {replace(R"("position": [0, 0, 0])", R"("position": "here")"),
         kGun + "position must be a list of three numbers, got a text"},
        {replace(R"("position": [0, 0, 0])", R"("scale": [1, "1", 1])"),
         kGun + "scale must be a list of three numbers, got a list"},
        {replace(R"("components": [ { "type": "Recorder" } ])", R"("components": {})"),
         R"(Broken.json: object "Gun/Barrel": components must be a list)"},
        {replace(R"({ "type": "Recorder", "count": 3)", R"({ "type": 3, "count": 3)"),
         kGun + R"(every component needs a "type" text)"},
        {replace(R"("count": 3)", R"("enabled": "yes")"), kRecorder + R"("enabled": enabled must be true or false)"},
        {replace(R"({ "name": "Barrel",)", R"({ "name": "Barrel", "children": 1,)"),
         R"(Broken.json: object "Gun/Barrel": children must be a list)"},
        {replace(R"("count": 3)", R"("count": "3")"), kRecorder + R"("count": expected an integer, got a text)"},
        {replace(R"("count": 3)", R"("count": 3.5)"),
         kRecorder + R"("count": expected an integer, got a number with a fraction)"},
        {replace(R"("speed": 1.5)", R"("speed": true)"),
         kRecorder + R"("speed": the value must be a number, got a boolean)"},
        {replace(R"("label": "gun")", R"("label": ["gun"])"), kRecorder + R"("label": expected a text, got a list)"},
        {replace(R"("target": "Barrel")", R"("target": 1)"),
         kRecorder + R"("target": expected an object name, got an integer)"},
        {replace(R"("sound": "bang")", R"("sound": {})"), kRecorder + R"("sound": expected a sound name, got an object)"},
        {replace(R"("sound": "bang")", R"("peer": false)"),
         kRecorder + R"("peer": expected an object name, got a boolean)"},
        {replace(R"([ { "target": "Gun", "call": "Recorder.Add", "arg": 1 } ])", "{}"),
         kCall + "expected a list, got an object"},
        {replace(R"({ "target": "Gun", "call": "Recorder.Add", "arg": 1 })", "1"),
         kCall + R"(a call needs {"target": object, "call": "Class.Operation"})"},
        {replace(R"("call": "Recorder.Add")", R"("call": 1)"),
         kCall + R"(a call needs {"target": object, "call": "Class.Operation"})"},
        {replace(R"("target": "Gun")", R"("target": 2)"), kCall + "expected an object name, got an integer"},
        {replace(R"("target": "Gun")", R"("target": null)"), kCall + "a call needs a target object"},
        {replace(R"("call": "Recorder.Add")", R"("call": "RecorderAdd")"),
         kCall + R"(call "RecorderAdd" must be "Class.Operation")"},
        {replace(R"("arg": 1)", R"("arg": true)"), kCall + "arg must be a number or a text"},
        {replace(R"("arg": 1)", R"("arg": [1])"), kCall + "arg must be a number or a text"},
    };
    for (const auto& c : cases) {
        const std::string text = c.edit(kFixture);
        // The cases have no names, so the edited file itself identifies the one that failed.
        SCOPED_TRACE(text);
        // A file that loads returns an empty text, which equals none of the messages, so wrongly
        // accepting a value fails here too. No good scene is needed between cases, because each of
        // them is expected to be refused.
        EXPECT_EQ(loadScene("Broken", text), c.message);
    }
}

TEST_F(SceneLoaderTest, ATemplateCopyFindsItsOwnObjectsBeforeTheScenes) {
    // The copy's "Muzzle" is its own, not the scene's object of the same name; a name the copy
    // does not have is looked up in the scene.
    ASSERT_EQ(loadScene("Main", R"({
        "templates": { "Gun": { "name": "Gun",
            "components": [ { "type": "Recorder", "target": "Muzzle", "peer": "Stand" } ],
            "children": [ { "name": "Muzzle" } ] } },
        "objects": [ { "name": "Muzzle" }, { "name": "Stand", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    // The template is fetched from the active scene and copied only after loading, so its
    // references are resolved when both objects named "Muzzle" exist and the name alone is
    // ambiguous.
    GameObject* copy = engine.instantiate(*engine.activeScene()->findTemplate("Gun"), {}, Quat::identity(),
                                          engine.find("Stand"));
    // The lines below dereference the copy, so the test has to stop here if there is none.
    ASSERT_NE(copy, nullptr);
    Recorder* r = copy->getComponent<Recorder>();
    ASSERT_EQ(copy->children().size(), 1u);
    // Compared by pointer, because the two "Muzzle" objects have the same name and a check of the
    // name would accept the wrong one.
    EXPECT_EQ(r->target, copy->children()[0]);
    // "Stand" is not part of the template, so the search has to go on to the scene. The field then
    // holds the Recorder found on that object, not the object itself.
    EXPECT_EQ(r->peer, recorder("Stand"));
    EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

TEST_F(SceneLoaderTest, CountsNoPhoneHoldsAreRefusedNamingTheRange) {
    // One past the most each may be; the most itself loads.
    struct Case {
        // `least` is a text because it is used only to build the expected message; no value below
        // the range is loaded here.
        const char* type;
        const char* field;
        int most;
        const char* least;
    };
    // The limits repeat what each component declares for its field, so changing a range there
    // means changing its row here. Counts that may be empty start at 0; rows with "1" are fields
    // for which 0 is refused.
    const Case cases[] = {
        {"Pool", "preloadCount", 1000, "0"},
        {"ParticleSystem", "maxParticles", kMaxAuthoredCount, "0"},
        {"DustWall", "dustBurst", kMaxAuthoredCount, "0"},
        {"PistolScript2", "smokeAmount", kMaxAuthoredCount, "0"},
        {"SegmentDisplay", "digitCount", 32, "0"},
        {"RecycleGrid", "rows", 100, "1"},
        {"RecycleGrid", "columns", 100, "1"},
        {"DataComponent", "listItemCount", kMaxAuthoredCount, "0"},
        {"CategoriesController", "numberOfBoards", kMaxAuthoredCount, "0"},
        {"Tween", "vibrations", 100, "0"},
        {"DestructionManager", "maxPersistentDebris", kMaxAuthoredCount, "0"},
        {"GenericShooter2", "clipSize", kMaxAuthoredCount, "1"},
        {"GenericShooter2", "currentammo", kMaxAuthoredCount, "0"},
        {"Minigun2", "clipSize", kMaxAuthoredCount, "1"},
        {"Minigun2", "ammoToReload", kMaxAuthoredCount, "0"},
        {"PistolScript2", "clipSize", kMaxAuthoredCount, "1"},
        {"PistolScript", "currentammo", kMaxAuthoredCount, "1"},
        {"RPG", "clipSize", kMaxAuthoredCount, "1"},
        {"RPG", "ammo", kMaxAuthoredCount, "0"},
        {"flamethrower", "clipSize", kMaxAuthoredCount, "0"},
        {"DemoProbe", "count", kMaxAuthoredCount, "0"},
    };
    // Builds a scene with one component and one field set, leaving the other fields out, so the
    // field under test is the only value that can be refused. `value` is a long long so that it
    // can go past the range of an int.
    const auto scene = [](const Case& c, long long value) {
        return std::string(R"({ "objects": [ { "name": "Thing", "components": [ { "type": ")") + c.type + R"(", ")" +
               c.field + R"(": )" + std::to_string(value) + " } ] } ] }";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        // Loading the limit itself shows that the bound is inclusive: 1000 is accepted for
        // preloadCount and 1001 is not.
        EXPECT_EQ(loadScene("Most", scene(c, c.most)), "");
        // The cast comes before the addition so that the sum is made in 64 bits, and it gives both
        // list elements the one type the loop needs. The second value is the largest int: it
        // passes the integer range check, so it must be the field's own range that refuses it.
        for (const long long beyond : {static_cast<long long>(c.most) + 1, 2147483647LL}) {
            const std::string error = loadScene("Broken", scene(c, beyond));
            // The whole message is compared, so both bounds and the offending value have to be
            // printed in full. For preloadCount and 1001 it ends in "at least 0 and at most 1000,
            // got 1001".
            EXPECT_EQ(error, "Broken.json: object \"Thing\", component \"" + std::string(c.type) + "\", field \"" +
                                 c.field + "\": the value must be at least " + c.least + " and at most " +
                                 std::to_string(c.most) + ", got " + std::to_string(beyond));
        }
    }
}

}  // namespace
}  // namespace rd
