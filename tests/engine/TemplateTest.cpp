// Object templates: fresh trees, fields of every declared kind, references by path and by
// asset name, nested templates with overrides, and clear errors for bad documents.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/World.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

// The smallest asset kind a field can refer to. The kind string lives in kKind so that Resolver
// compares against the very value kind() reports.
class Sprite : public Asset {
public:
    static constexpr std::string_view kKind = "sprite";
    std::string_view kind() const override { return kKind; }
};

// Holds one member for each kind of value the documents below set. All but textAtCreate and
// partnerAtCreate are registered in SetUp; those two are left out because they are written by
// onCreate alone, so what they hold is evidence of when the other fields were filled.
class Part : public Component {
public:
    std::string text;
    int16_t small = 0;
    int32_t medium = 0;
    int64_t big = 0;
    float real = 0;
    bool flag = false;
    glm::vec3 offset{0};
    Color tint;
    Ref<SceneObject> target;
    // A document gives this as the path of an object, and the reference ends up at the Part on
    // that object.
    Ref<Part> partner;
    // Given by asset name rather than by path; the name is looked up through Resolver below.
    std::shared_ptr<Sprite> icon;
    std::vector<int32_t> numbers;
    std::vector<Ref<SceneObject>> targets;
    // What onCreate saw.
    std::string textAtCreate;
    bool partnerAtCreate = false;

protected:
    // Copies the state as it stands at this moment. A test that read only text or partner
    // afterwards could not tell a value set before creation from one set after it.
    void onCreate() override {
        textAtCreate = text;
        partnerAtCreate = static_cast<bool>(partner);
    }
};

// Knows a single asset, the sprite "star". A null answer for any other kind or name is what leads
// to the "no sprite asset" error expected for "moon".
class Resolver : public AssetResolver {
public:
    std::shared_ptr<Asset> resolveAsset(std::string_view kind, std::string_view name) override {
        if (kind != Sprite::kKind || name != "star") return nullptr;
        // Built on the first request and kept for the life of the process, so later requests, from
        // later tests too, share the same object.
        static auto star = [] {
            auto s = std::make_shared<Sprite>();
            s->name("star");
            return s;
        }();
        return star;
    }
};

class TemplateTest : public enginetest::EngineTest {
protected:
    // Runs before each test of the fixture, so the same class and field names are registered again
    // each time. The strings here are the keys the JSON documents use; renaming one means changing
    // the documents and the expected error texts with it.
    void SetUp() override {
        EngineTest::SetUp();
        TypeRegistry::instance()
            .component<Part>("TestPart")
            .field("text", &Part::text)
            .field("small", &Part::small)
            .field("medium", &Part::medium)
            .field("big", &Part::big)
            .field("real", &Part::real)
            .field("flag", &Part::flag)
            .field("offset", &Part::offset)
            .field("tint", &Part::tint)
            .field("target", &Part::target)
            .field("partner", &Part::partner)
            .field("icon", &Part::icon)
            .field("numbers", &Part::numbers)
            .field("targets", &Part::targets);
        eng().assets().addResolver(std::make_shared<Resolver>());
    }
};

// The values are chosen so that a wrong width shows: 70000 does not fit in 16 bits (at most 32767)
// and 9000000000 does not fit in 32. The two references to Body and the one to Arm point at
// objects that come later in the document than the component holding them.
TEST_F(TemplateTest, InstancesAreFreshTreesWithEveryFieldSetBeforeCreate) {
    writeBuiltin("UIPrefab/Card.json", R"({
      "layer": 5,
      "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "TestPart", "fields": {
          "text": "你好", "small": -7, "medium": 70000, "big": 9000000000, "real": 0.5, "flag": true,
          "offset": [1, 2, 3], "tint": "#FF000080", "target": {"ref": "Body/Arm"},
          "partner": {"ref": "Body"}, "icon": "star", "numbers": [1, 2, 3],
          "targets": [{"ref": ""}, {"ref": "Body"}]}}],
      "children": [
        {"name": "Body", "active": false, "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0]},
         "components": [{"type": "TestPart"}],
         "children": [{"name": "Arm"}]}
      ]})");
    auto tpl = eng().builtin().loadTemplate("UIPrefab/Card");
    ASSERT_TRUE(tpl);
    EXPECT_EQ(eng().builtin().loadTemplate("UIPrefab/Card"), tpl) << "templates are cached";

    // Two instances of one template, so that the reference checks below could catch a path
    // resolved into the wrong tree.
    SceneObject* a = tpl->instantiate();
    SceneObject* b = tpl->instantiate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The document has no "name" at its root, so the object takes the last part of the template's
    // path.
    EXPECT_EQ(a->name(), "Card");
    EXPECT_EQ(a->layer(), 5);
    ASSERT_NE(a->rectTransform(), nullptr);
    auto* part = a->getComponent<Part>();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->textAtCreate, "你好");
    // Body is a child of the object whose component is being created, so its Part must already
    // exist, and the reference to it be resolved, before the root's onCreate runs.
    EXPECT_TRUE(part->partnerAtCreate);
    EXPECT_EQ(part->small, -7);
    EXPECT_EQ(part->medium, 70000);
    EXPECT_EQ(part->big, 9000000000LL);
    EXPECT_FLOAT_EQ(part->real, 0.5f);
    EXPECT_TRUE(part->flag);
    EXPECT_EQ(part->offset, glm::vec3(1, 2, 3));
    // The last two digits of "#FF000080" are the alpha: hex 80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(part->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(part->target.get(), &a->transform().find("Body/Arm")->sceneObject()) << "references stay in the instance";
    EXPECT_EQ(part->partner.get(), a->transform().find("Body")->sceneObject().getComponent<Part>());
    ASSERT_TRUE(part->icon);
    EXPECT_EQ(part->icon->name(), "star");
    EXPECT_EQ(part->numbers, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(part->targets.size(), 2u);
    // An empty path names the root of the instance, which here is also the object that carries the
    // component.
    EXPECT_EQ(part->targets[0].get(), a);
    SceneObject& body = a->transform().find("Body")->sceneObject();
    EXPECT_FALSE(body.activeSelf());
    EXPECT_NEAR(body.transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

// Includes the same template twice, once with an override and once without.
TEST_F(TemplateTest, NestedTemplatesTakeOverridesFromTheOuterOne) {
    writeBuiltin("UIPrefab/Button.json", R"({"components": [{"type": "TestPart", "fields": {"text": "default"}}],
                                              "children": [{"name": "Label", "components": [{"type": "TestPart"}]}]})");
    writeBuiltin("UIPrefab/Dialog.json", R"({"children": [
        {"template": "UIPrefab/Button", "name": "Ok",
         "overrides": [{"path": "Label", "component": "TestPart", "fields": {"text": "OK", "target": {"ref": ""}}}]},
        {"template": "UIPrefab/Button", "name": "Cancel", "active": false}]})");
    SceneObject* d = eng().builtin().loadTemplate("UIPrefab/Dialog")->instantiate();
    ASSERT_NE(d, nullptr);
    auto* ok = d->transform().find("Ok");
    auto* cancel = d->transform().find("Cancel");
    ASSERT_TRUE(ok && cancel);
    // The override's path is "Label", so the Part on the button's own root keeps the text from the
    // inner document.
    EXPECT_EQ(ok->sceneObject().getComponent<Part>()->text, "default");
    auto* label = ok->find("Label")->sceneObject().getComponent<Part>();
    // Read from the copy made in onCreate: the outer document's value has to be in place before
    // the nested component is created, not patched in afterwards.
    EXPECT_EQ(label->textAtCreate, "OK");
    // The override's empty path leads to Ok, the root of the included template, and not to Label,
    // which holds the component, nor to the dialog that wrote the override.
    EXPECT_EQ(label->target.get(), &ok->sceneObject()) << "override references are relative to the instance";
    EXPECT_FALSE(cancel->sceneObject().activeSelf());
}

// An override with "add" gives a part of the included template a component of its own (as a
// model's parts get their colliders), set before it is created; without it, an override of a
// component the part lacks changes nothing and says so.
TEST_F(TemplateTest, OverridesCanAddComponentsToTheIncludedParts) {
    // Arm starts with a TestPart and Leg with none, so "add" is tried both beside an existing
    // component and on a bare object.
    writeBuiltin("UIPrefab/Model.json", R"({"children": [{"name": "Arm", "components": [{"type": "TestPart"}]}, {"name": "Leg"}]})");
    // The order of the entries matters: the third has no "add" and finds a TestPart on Leg only
    // because the second has put one there.
    writeBuiltin("UIPrefab/Holder.json", R"({"children": [{"template": "UIPrefab/Model", "name": "M", "overrides": [
        {"path": "Arm", "component": "TestPart", "add": true, "fields": {"text": "second"}},
        {"path": "Leg", "component": "TestPart", "add": true, "fields": {"medium": 7, "target": {"ref": "Arm"}}},
        {"path": "Leg", "component": "TestPart", "fields": {"text": "changed"}},
        {"path": "", "component": "TestPart", "fields": {"text": "none here"}}]}]})");
    SceneObject* h = eng().builtin().loadTemplate("UIPrefab/Holder")->instantiate();
    ASSERT_NE(h, nullptr);
    SceneObject& arm = h->transform().find("M/Arm")->sceneObject();
    SceneObject& leg = h->transform().find("M/Leg")->sceneObject();
    ASSERT_EQ(arm.getComponents<Part>().size(), 2u);
    // The component Arm already had is left as it was; "add" does not merge its fields into it.
    EXPECT_EQ(arm.getComponents<Part>()[0]->text, "");
    EXPECT_EQ(arm.getComponents<Part>()[1]->text, "second");
    // Still one: the third override changed the added component instead of making another.
    ASSERT_EQ(leg.getComponents<Part>().size(), 1u);
    Part* added = leg.getComponent<Part>();
    EXPECT_EQ(added->medium, 7);
    EXPECT_EQ(added->text, "changed") << "a later override finds the added component";
    EXPECT_EQ(added->target.get(), &arm);
    EXPECT_EQ(added->textAtCreate, "changed") << "set before it is created";
    // The fourth override's empty path is the included root, M, which has no TestPart of its own.
    // The error leaves the rest of the tree standing.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "override \"\": no TestPart on it"));

    // A wrongly typed "add" is caught while parsing, before anything is instantiated, and the
    // error gives the full path to the offending key.
    auto refused = ObjectTemplate::parse(R"({"children": [{"template": "UIPrefab/Model", "name": "M",
        "overrides": [{"path": "Arm", "component": "TestPart", "add": "yes"}]}]})", "T");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "root.children[0].overrides[0].add: expected true or false");
}

// Covers two stages. A document with the wrong shape fails in parse and yields no template; a
// well-formed one with an unknown class, field or value still makes its object, and each problem
// is logged.
TEST_F(TemplateTest, BadDocumentsAndValuesAreReportedClearly) {
    struct Case {
        const char* doc;
        const char* error;
    } malformed[] = {
        {R"({"name": "X", "children": [{}]})", "root.children[0]: a child needs a \"name\""},
        {R"({"components": [{"fields": {}}]})", "root.components[0].type: expected a class name"},
        {R"({"transform": {"position": [1, 2]}})", "root.transform.position: expected an array of 3 numbers"},
        {R"({"colour": 1})", "root: unknown key \"colour\""},
        {R"({"layer": 40})", "root.layer: expected an integer 0 to 31"},
        {R"([1, 2)", "not valid JSON: parse error at line 1, column 6: syntax error while parsing array - unexpected end of input; expected ']'"},
        {R"({"transform": {"position": [1, 2, 1e400]}})", "not valid JSON: number overflow parsing '1e400'"},
    };
    // The error texts are compared whole, so a change of wording in the parser shows up here. In
    // the truncated array, column 6 is the position just after its five characters; 1e400 is
    // beyond the range of a double, about 1.8e308.
    for (const auto& c : malformed) {
        auto parsed = ObjectTemplate::parse(c.doc, "T");
        EXPECT_FALSE(parsed) << c.doc;
        EXPECT_EQ(parsed.error().text(), c.error) << c.doc;
    }

    // For "small" the number itself is well formed, but 70000 is above the 32767 an int16_t can
    // hold. The valid "medium" comes with the bad fields to show that they do not stop it from
    // being set.
    writeBuiltin("UIPrefab/Odd.json", R"({"components": [
        {"type": "NoSuchClass"},
        {"type": "TestPart", "fields": {"small": 70000, "text": 3, "target": {"ref": "Nope"}, "icon": "moon",
                                         "nothing": 1, "medium": 12}}]})");
    SceneObject* o = eng().builtin().loadTemplate("UIPrefab/Odd")->instantiate();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getComponent<Part>()->medium, 12) << "good fields are still set";
    for (const char* line : {"component NoSuchClass: no component class of that name", "field \"small\": 70000 is out of range",
                             "field \"text\": expected text", "field \"target\": no object at \"Nope\"",
                             "field \"icon\": no sprite asset \"moon\"", "no field \"nothing\""}) {
        EXPECT_TRUE(log_.contains(LogLevel::Error, line)) << line;
    }
}

// A cycle costs only the include that closes it: the object that would have held it is still made.
TEST_F(TemplateTest, TemplatesThatIncludeThemselvesAreRefusedWithTheirChain) {
    writeBuiltin("UIPrefab/Loop.json", R"({"children": [{"template": "UIPrefab/Loop", "name": "Again"}]})");
    SceneObject* o = eng().builtin().loadTemplate("UIPrefab/Loop")->instantiate();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->transform().childCount(), 0) << "the self-inclusion is not built";
    // The chain starts with the short name of the template being instantiated and goes on with the
    // paths as the documents write them.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "a template includes itself: \"Loop\" -> \"UIPrefab/Loop\""));

    // Through another template, three times at each level: refused at once, not 3^16 objects.
    writeBuiltin("UIPrefab/A.json", R"({"children": [{"template": "UIPrefab/B", "name": "1"}, {"template": "UIPrefab/B", "name": "2"},
                                                     {"template": "UIPrefab/B", "name": "3"}]})");
    writeBuiltin("UIPrefab/B.json", R"({"children": [{"template": "UIPrefab/A", "name": "1"}, {"template": "UIPrefab/A", "name": "2"},
                                                     {"template": "UIPrefab/A", "name": "3"}]})");
    SceneObject* a = eng().builtin().loadTemplate("UIPrefab/A")->instantiate();
    ASSERT_NE(a, nullptr);
    // A's three B children are built, since B is not yet in the chain at that point; it is the A
    // inside each of them that closes the loop and is refused.
    EXPECT_EQ(a->transform().childCount(), 3);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "a template includes itself: \"A\" -> \"UIPrefab/B\" -> \"UIPrefab/A\""));
}

// No template here includes itself, so the cycle check does not apply and only the count can stop
// the build. The full tree would be 1 + 10 + 100 + 1000 + 10000 + 100000 = 111111 objects; without
// the leaves it is 11111, which is under the cap of 20000.
TEST_F(TemplateTest, AnInstantiationPastTheObjectCapMakesNothing) {
    // Distinct templates, each holding the next ten times: 10^5 objects, far past the cap.
    for (int level = 0; level < 5; ++level) {
        std::string children;
        for (int i = 0; i < 10; ++i) {
            if (i) children += ",";
            // Levels 0 to 3 include the next level ten times, and level 4 holds plain leaves. The
            // doubled braces are fmt's way of writing a literal one, so the first leaf reads
            // {"name": "leaf0"}.
            children += level == 4 ? fmt::format(R"({{"name": "leaf{}"}})", i)
                                   : fmt::format(R"({{"template": "UIPrefab/L{}", "name": "n{}"}})", level + 1, i);
        }
        writeBuiltin(fmt::format("UIPrefab/L{}.json", level), R"({"children": [)" + children + "]}");
    }
    // Taken before the attempt, so the last check compares against whatever the fixture already
    // had in the world.
    const std::size_t before = eng().world().liveObjectCount();
    EXPECT_EQ(eng().builtin().loadTemplate("UIPrefab/L0")->instantiate(), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "more than 20000 objects in one instantiation; nothing is made"));
    // A frame is run before counting again, so that removal put off until then has been carried
    // out.
    eng().runFrames(1);
    EXPECT_EQ(eng().world().liveObjectCount(), before) << "the partial tree is gone";
}

// Both kinds of path give null rather than an empty template: one that climbs out with "..", which
// is also logged as refused, and one for which this test wrote no document.
TEST_F(TemplateTest, UnsafeResourcePathsAreRefused) {
    EXPECT_EQ(eng().builtin().loadTemplate("../outside"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "refused"));
    EXPECT_EQ(eng().builtin().loadTemplate("Missing/Thing"), nullptr);
}

}  // namespace
