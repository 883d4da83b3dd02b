// Angles, single-axis setters, the deterministic value, text parsing and projection planes.
#include <gtest/gtest.h>

#include <cmath>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/util/TransPos.h"
#include "clientframe/util/TransformTo2D.h"
#include "engine/scene/Camera.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::SceneObject;

namespace {

// Compares each axis with an absolute tolerance. A failure is reported at a line in this helper,
// so the printed values are what points back to the calling check.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTo2DTest, AnglesAndHeadings) {
    struct R {
        float in, out;
    };
    // Whole turns are removed until the angle lies within -180 to 180: 190 - 360 = -170, and 720
    // loses two turns. Both ends are kept as they are, so 180 and -180 stay distinct results for
    // the same direction.
    for (auto [in, out] : {R{370, 10}, R{-190, 170}, R{180, 180}, R{-180, -180}, R{540, 180}, R{720, 0}, R{-370, -10},
                           R{190, -170}, R{45.5f, 45.5f}}) {
        EXPECT_FLOAT_EQ(TransformTo2D::rota180(in), out) << in;
    }
    const glm::vec3 o(1, 5, 1);
    // For 3D points the heading starts at +z and grows toward +x. The height difference is
    // ignored: the offset (0, 3, 2) still gives 0.
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(o, o + glm::vec3(0, 3, 2)), 0.0f, 1e-4f);
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(o, o + glm::vec3(2, -1, 0)), 90.0f, 1e-4f);
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(o, o + glm::vec3(0, 0, -2)), 180.0f, 1e-4f);
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(o, o + glm::vec3(-2, 0, 0)), -90.0f, 1e-4f);
    // The 2D overload uses another convention: 0 points along +x and the angle grows toward +y.
    // rotationToVector2 below follows this one, so 90 gives (0, 1).
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(glm::vec2(1, 1), glm::vec2(3, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(TransformTo2D::Grotationforpoint(glm::vec2(1, 1), glm::vec2(1, 4)), 90.0f, 1e-4f);
    const glm::vec2 up = TransformTo2D::rotationToVector2(90);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

TEST(TransformTo2DTest, DeterministicValue) {
    struct Case {
        std::int32_t n;
        float min, max, expected;
    };
    // The last three digits of a product, divided by 1000, place the result between min and max.
    // For 1234 the cube ends in 904, giving 0.904; for 2 the fraction is 0.008, and -1 + 2 * 0.008
    // = -0.984. The cases 50 and 995 use three factors two apart in place of a cube.
    const Case cases[] = {
        {0, 2, 5, 2},           // 0: min
        {1, 0, 1, 0.001f},      // 1^3
        {7, 0, 1000, 343},      // 7^3
        {10, 0, 1, 0.001f},     // 10 -> 1
        {100, 0, 1, 0.001f},    // 100 -> 10 -> 1
        {1000, 3, 4, 3},        // 1000 -> 0
        {1234, 0, 1, 0.904f},   // 234^3 = 12812904
        {50, 0, 1, 0.315f},     // 50 -> 5: 5 * 7 * 9
        {995, 0, 1, 0.985f},    // 995 * 997 * 999 = 991022985
        {2, -1, 1, -0.984f},    // 8 / 1000 across [-1, 1)
        {-7, 0, 1, 0.657f},     // -343: counted upward, stays in range
    };
    for (const auto& c : cases) EXPECT_NEAR(TransformTo2D::rand(c.n, c.min, c.max), c.expected, 1e-5f) << c.n;
    // Checks only the range, with min included and max excluded. 999 comes close to the upper end:
    // its cube is 997002999, so the fraction is 0.999 and the value 19.99. INT32_MIN is here
    // because its negation does not fit in 32 bits.
    for (std::int32_t n : {-1, -12345, INT32_MIN, INT32_MAX, 999}) {
        float v = TransformTo2D::rand(n, 10, 20);
        EXPECT_GE(v, 10.0f) << n;
        EXPECT_LT(v, 20.0f) << n;
    }
}

TEST(TransformTo2DTest, TextToNumbers) {
    engine::LogCapture log;
    EXPECT_EQ(TransformTo2D::strToVector3("1,2.5,-3"), glm::vec3(1, 2.5f, -3));
    EXPECT_EQ(TransformTo2D::strToVector3(" 1 , 2 ,3,9"), glm::vec3(1, 2, 3)) << "pieces past the third are ignored";
    EXPECT_EQ(TransformTo2D::strToIntArr("1,-2, 3"), (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(TransformTo2D::strToIntArr("7"), (std::vector<std::int32_t>{7}));
    EXPECT_TRUE(log.lines().empty());
    // A vector needs three readable pieces. With semicolons the whole text is a single piece, so
    // it fails as well.
    for (const char* bad : {"1,2", "1,x,3", "", "1;2;3", "1,,3"}) {
        EXPECT_EQ(TransformTo2D::strToVector3(bad), std::nullopt) << bad;
    }
    // One bad piece discards the whole list; no partial result is returned. 2147483648 is one
    // above the 32-bit maximum.
    for (const char* bad : {"1,,2", "", "1,a", "2147483648", "1.5"}) {
        EXPECT_EQ(TransformTo2D::strToIntArr(bad), std::nullopt) << bad;
    }
    // Five bad texts for each of the two functions give exactly one logged line per failure.
    EXPECT_EQ(log.lines().size(), 10u);
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "\"1,,2\""));
}

// The dictionaries of TransPos are static and outlive a test. Since the first plane set under a
// name stays, a leftover "wall" would silently override the one a later test sets, so they are
// emptied on both sides of each test.
class GeometryTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerClientFrameTypes();
        TransPos::planeDic.clear();
        TransPos::pointDic.clear();
        TransPos::cameraDic.clear();
    }
    void TearDown() override {
        TransPos::planeDic.clear();
        TransPos::pointDic.clear();
        TransPos::cameraDic.clear();
        EngineTest::TearDown();
    }
    // Builds an object with a camera and returns the component, which goes away with its scene
    // object. The tag is what makes a camera the fallback for planes that have no stored camera.
    engine::Camera* camera(const char* name, glm::vec3 position, glm::vec3 euler, bool main) {
        auto* o = SceneObject::create(name);
        if (main) o->tag("MainCamera");
        o->transform().position(position);
        o->transform().eulerAngles(euler);
        return o->addComponent<engine::Camera>();
    }
    // Half of the 1080 by 1920 screen, so the ray through this pixel runs straight along the
    // camera's view direction.
    const glm::vec2 centre{540, 960};
};

TEST_F(GeometryTest, SingleAxisSetters) {
    auto* parent = SceneObject::create("P");
    parent->transform().position({10, 0, 0});
    parent->transform().localScale({2, 2, 2});
    auto& t = SceneObject::create("C", &parent->transform())->transform();
    t.localPosition({1, 2, 3});

    TransformTo2D::positionY(t, 7);
    // The parent's scale and offset give a world position of (10 + 2 * 1, 2 * 2, 2 * 3) = (12, 4,
    // 6) before the call. Only y may change, and world 7 becomes local 7 / 2 = 3.5, as the next
    // check shows.
    expectNear(t.position(), {12, 7, 6});
    TransformTo2D::localPositionX(t, -1);
    expectNear(t.localPosition(), {-1, 3.5f, 3});
    TransformTo2D::positionZ(t, 0);
    TransformTo2D::positionX(t, 0);
    expectNear(t.position(), {0, 7, 0});
    TransformTo2D::localScaleX(t, 3);
    TransformTo2D::localScaleY(t, 4);
    expectNear(t.localScale(), {3, 4, 1});

    TransformTo2D::eulerAnglesY(t, 90);
    expectNear(t.forward(), {1, 0, 0});
    parent->transform().eulerAngles({0, 90, 0});
    TransformTo2D::localEulerAnglesY(t, 0);
    expectNear(t.forward(), {1, 0, 0});  // local angles follow the parent
    // Pitching by 90 in world angles looks straight down whatever the yaw is, so the parent's turn
    // does not affect the result.
    TransformTo2D::eulerAnglesX(t, 90);
    expectNear(t.forward(), {0, -1, 0});
    auto& u = SceneObject::create("U")->transform();
    TransformTo2D::localEulerAnglesZ(u, 30);
    // The second setter must keep the z angle written by the first.
    TransformTo2D::localEulerAnglesX(u, 10);
    expectNear(u.localEulerAngles(), {10, 0, 30});

    // Turning toward a point: facing +x, a point ahead needs 0, one at +z needs -90.
    auto& me = SceneObject::create("Me")->transform();
    me.eulerAngles({0, 90, 0});
    // The result is the heading toward the point minus the object's own yaw of 90: 0 - 90 = -90
    // for +z and 180 - 90 = 90 for -z. The height of 3 in the second point plays no part.
    EXPECT_NEAR(TransformTo2D::rotationYForMe(me, {5, 0, 0}), 0, 1e-3f);
    EXPECT_NEAR(TransformTo2D::rotationYForMe(me, {0, 3, 5}), -90, 1e-3f);
    EXPECT_NEAR(TransformTo2D::rotationYForMe(me, {0, 0, -5}), 90, 1e-3f);
}

TEST_F(GeometryTest, ScreenPointsMeetTheNamedPlane) {
    // The camera stands 10 units in front of the plane. Its half view height there is 10 * tan(30
    // deg), and the aspect ratio reduces that to a half width of about 3.248.
    engine::Camera* cam = camera("Cam", {0, 0, -10}, {0, 0, 0}, true);
    TransPos::SetPlane("wall", {0, 0, 0}, 0);  // normal (0, 0, -1): the plane z = 0
    expectNear(TransPos::Getplanepoint("wall", centre), {0, 0, 0});
    // The right edge: 10 * tan(30 deg) * (1080 / 1920) to the right.
    expectNear(TransPos::Getplanepoint("wall", {1080, 960}), {10 * std::tan(glm::radians(30.0f)) * 0.5625f, 0, 0});
    // Projecting the hit back must return the starting pixel, which checks off-centre rays without
    // working out each point by hand.
    for (glm::vec2 px : {glm::vec2(0, 0), glm::vec2(200, 1500), glm::vec2(1080, 1920)}) {
        glm::vec3 hit = TransPos::Getplanepoint("wall", px);
        EXPECT_NEAR(hit.z, 0, 1e-4f);
        glm::vec3 back = cam->worldToScreenPoint(hit);
        EXPECT_NEAR(back.x, px.x, 0.05f);
        EXPECT_NEAR(back.y, px.y, 0.05f);
    }

    // A floor tilted by 90 degrees (normal +y) through (0, -2, 0), seen from above.
    engine::Camera* above = camera("Above", {3, 8, 4}, {90, 0, 0}, false);
    // The camera is stored with this plane and used in place of the main one, whose centre ray is
    // horizontal and would never meet the floor.
    TransPos::SetPlane("floor", {0, -2, 0}, 90, above);
    expectNear(TransPos::Getplanepoint("floor", centre), {3, -2, 4});

    // Set again with another point: the first plane stays.
    TransPos::SetPlane("wall", {0, 0, 5}, 0);
    expectNear(TransPos::Getplanepoint("wall", centre), {0, 0, 0});
    // An unknown name gives the origin without logging, so a caller cannot tell it from a real hit
    // at the origin.
    EXPECT_EQ(TransPos::Getplanepoint("nowhere", centre), glm::vec3(0, 0, 0));
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(GeometryTest, TheStoredCameraServesUntilItIsGone) {
    camera("Main", {0, 0, -10}, {0, 0, 0}, true);
    engine::Camera* side = camera("Side", {2, 0, -10}, {0, 0, 0}, false);
    // The cameras differ in x, so the x of each hit tells which camera was used.
    TransPos::SetPlane("wall", {0, 0, 0}, 0, side);
    expectNear(TransPos::Getplanepoint("wall", centre), {2, 0, 0});

    // A later camera replaces it even though the plane stays.
    engine::Camera* other = camera("Other", {-4, 1, -10}, {0, 0, 0}, false);
    // The new point and the 45 degree tilt are ignored while the camera is taken: the hit still
    // has z = 0.
    TransPos::SetPlane("wall", {9, 9, 9}, 45, other);
    expectNear(TransPos::Getplanepoint("wall", centre), {-4, 1, 0});

    // After the stored camera is destroyed, the lookup falls back to the main camera, not to the
    // earlier "Side", and logs no error.
    engine::destroy(&other->sceneObject());
    expectNear(TransPos::Getplanepoint("wall", centre), {0, 0, 0});  // the main camera serves
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(GeometryTest, NoCameraOrAParallelRayGivesTheOriginWithAnError) {
    // The plane lies at z = 3, so the origin cannot be a true hit and must be the failure value.
    TransPos::SetPlane("wall", {1, 2, 3}, 0);
    EXPECT_EQ(TransPos::Getplanepoint("wall", centre), glm::vec3(0, 0, 0));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "no main camera"));

    camera("Main", {0, 0, -10}, {0, 0, 0}, true);
    TransPos::SetPlane("level", {0, -1, 0}, 90);  // horizontal; the centre ray runs along it
    EXPECT_EQ(TransPos::Getplanepoint("level", centre), glm::vec3(0, 0, 0));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "parallel"));
}

TEST(TransPosTest, AngleIsClockwiseFromUp) {
    struct Case {
        glm::vec2 d;
        float angle;
    };
    // Results run from 0 up to 360, so left is 270 and not -90. The start point (2, 3) shows that
    // only the difference between the points counts.
    for (auto [d, angle] : {Case{{0, 1}, 0}, Case{{1, 0}, 90}, Case{{0, -1}, 180}, Case{{-1, 0}, 270}, Case{{1, 1}, 45},
                            Case{{-1, 1}, 315}}) {
        EXPECT_NEAR(TransPos::Angle({2, 3}, glm::vec2(2, 3) + d), angle, 1e-3f) << d.x << "," << d.y;
    }
    // Location measures from +x, so 180 points left, while Angle gives 270 for that direction. The
    // two are not inverses of each other.
    const glm::vec2 l = TransPos::Location(180);
    EXPECT_NEAR(l.x, -1, 1e-6f);
    EXPECT_NEAR(l.y, 0, 1e-6f);
}

}  // namespace
