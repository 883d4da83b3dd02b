// Poses from a card's corners in the conventions of ArConventions.h, and the smoothing of the
// corners from frame to frame.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <random>

#include "engine/ar/CornerFilter.h"
#include "engine/ar/TargetPose.h"

using engine::ar::CameraIntrinsics;
using engine::ar::CornerFilter;
using engine::ar::TargetPose;

namespace {

void expectNear(const glm::mat4& a, const glm::mat4& b, float eps) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
    }
}

TEST(TargetPoseTest, ACardHeadOnLiesAlongTheConventionsAxes) {
    // A 560 × 800 card filling a centred 280 × 400 rectangle of a 640 × 480 frame.
    const auto k = CameraIntrinsics::fromFrame(640, 480);
    const TargetPose::Corners corners{glm::vec2(180, 40), glm::vec2(460, 40), glm::vec2(460, 440), glm::vec2(180, 440)};
    auto pose = TargetPose::fromCorners(corners, 560, 800, k);
    ASSERT_TRUE(pose);
    const float distance = k.fx / 280.0f;  // one unit (the card's width) spans 280 px
    EXPECT_NEAR((*pose)[3][0], 0, 1e-3);
    EXPECT_NEAR((*pose)[3][1], 0, 1e-3);
    EXPECT_NEAR((*pose)[3][2], -distance, 1e-3);  // in front of the camera: −Z
    const glm::vec3 x(*pose * glm::vec4(1, 0, 0, 0)), y(*pose * glm::vec4(0, 1, 0, 0)), z(*pose * glm::vec4(0, 0, 1, 0));
    EXPECT_NEAR(glm::distance(x, glm::vec3(1, 0, 0)), 0, 1e-3);   // image columns run to the right
    EXPECT_NEAR(glm::distance(y, glm::vec3(0, 0, 1)), 0, 1e-3);   // out of the page, towards the camera
    EXPECT_NEAR(glm::distance(z, glm::vec3(0, 1, 0)), 0, 1e-3);   // the picture's top is up
    expectNear(*pose, engine::ar::facingPose(distance), 1e-3f);
}

TEST(TargetPoseTest, APoseIsRecoveredFromTheCornersItProjects) {
    const auto k = CameraIntrinsics::fromFrame(1280, 720, 70.0f);
    // The facing pose turned and tilted, moved off-centre (its rotation keeps determinant −1).
    glm::mat4 truth = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, -2.5f));
    truth = glm::rotate(truth, glm::radians(55.0f), glm::normalize(glm::vec3(1, 0.3f, 0)));
    truth = glm::rotate(truth, glm::radians(-20.0f), glm::vec3(0, 0, 1));
    truth = truth * engine::ar::facingPose(0.0f);
    for (float scale : {1.0f, 0.25f}) {
        const glm::mat4 scaled = glm::translate(glm::mat4(1.0f), glm::vec3(truth[3]) * scale) *
                                 glm::mat4(glm::mat3(truth));
        const auto corners = TargetPose::project(scaled, 600, 400, k, scale);
        auto pose = TargetPose::fromCorners(corners, 600, 400, k, scale);
        ASSERT_TRUE(pose) << scale;
        expectNear(*pose, scaled, 1e-3f);
    }
}

TEST(TargetPoseTest, CornersThatNoCardCanMakeGiveNoPose) {
    const auto k = CameraIntrinsics::fromFrame(640, 480);
    const glm::vec2 p(100, 100);
    EXPECT_FALSE(TargetPose::fromCorners({p, p, p, p}, 560, 800, k));
    EXPECT_FALSE(TargetPose::fromCorners({glm::vec2(NAN, 0), p, p + glm::vec2(1, 1), p + glm::vec2(0, 1)}, 560, 800, k));
    EXPECT_FALSE(TargetPose::fromCorners({p, p + glm::vec2(10, 0), p + glm::vec2(10, 10), p + glm::vec2(0, 10)}, 0, 800, k));
}

// A card's corners at `centre`, with noise.
CornerFilter::Corners card(glm::vec2 centre, std::mt19937& rng, float noise) {
    std::normal_distribution<float> n(0, noise);
    CornerFilter::Corners c{centre + glm::vec2(-100, -140), centre + glm::vec2(100, -140), centre + glm::vec2(100, 140),
                            centre + glm::vec2(-100, 140)};
    for (auto& p : c) p += glm::vec2(n(rng), n(rng));
    return c;
}

TEST(CornerFilterTest, JitterAtRestIsAveragedAwayAndAMovingCardIsFollowedClosely) {
    std::mt19937 rng(3);
    CornerFilter filter;
    const glm::vec2 rest(320, 240);
    const auto first = card(rest, rng, 0.5f);
    EXPECT_EQ(filter.filter(first, 0.0), first) << "the first corners pass as they are";
    double rawSq = 0, smoothSq = 0;
    int n = 0;
    for (int i = 1; i <= 90; ++i) {  // 3 s at 30 frames a second
        const auto seen = card(rest, rng, 0.5f);
        const auto out = filter.filter(seen, i / 30.0);
        if (i < 30) continue;
        for (std::size_t c = 0; c < 4; ++c) {
            const glm::vec2 base = card(rest, rng, 0.0f)[c];
            rawSq += glm::dot(seen[c] - base, seen[c] - base);
            smoothSq += glm::dot(out[c] - base, out[c] - base);
            ++n;
        }
    }
    EXPECT_LT(std::sqrt(smoothSq / n), 0.4 * std::sqrt(rawSq / n));

    // Then the card slides at 300 px a second: after a third of a second the corners are close behind.
    glm::vec2 at = rest;
    CornerFilter::Corners out{};
    for (int i = 91; i <= 100; ++i) {
        at.x += 10.0f;
        out = filter.filter(card(at, rng, 0.5f), i / 30.0);
    }
    for (std::size_t c = 0; c < 4; ++c) EXPECT_LT(glm::distance(out[c], card(at, rng, 0.0f)[c]), 3.0f) << c;

    // A frame that comes no later than the last is taken as a 30th of a second after it.
    const auto again = filter.filter(card(at, rng, 0.0f), 100 / 30.0);
    for (const auto& p : again) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    filter.reset();
    EXPECT_FALSE(filter.primed());
}

}  // namespace
