/*
 * Collects stateless helpers for headings in degrees, single-axis changes to a transform, a
 * repeatable number from a seed, and comma-separated text. The heading functions build on each
 * other: rotationYForMe takes a world heading from Grotationforpoint, subtracts the target's own
 * and folds the result with rota180. Both text parsers cut their input with split, convert through
 * DynValue, and turn any std::exception into an error line and an empty optional.
 */
#include "clientframe/util/TransformTo2D.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "clientframe/util/DynValue.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

// Pieces are views into `text` and are valid only while its characters live. Empty pieces are
// kept: "1,,2" gives "1", "" and "2", and empty text gives one empty piece, so the result is never
// empty.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

// Heading on the ground plane: x goes first into atan2, so 0 points along +z and 90 along +x.
float TransformTo2D::Grotationforpoint(const glm::vec3& begin, const glm::vec3& end) {
    return std::atan2(end.x - begin.x, end.z - begin.z) * Rad2Deg;
}

// Here 0 points along +x and 90 along +y, unlike the overload for 3D points.
float TransformTo2D::Grotationforpoint(const glm::vec2& begin, const glm::vec2& end) {
    return std::atan2(end.y - begin.y, end.x - begin.x) * Rad2Deg;
}

float TransformTo2D::rota180(float rt) {
    // fmod keeps the sign and leaves less than one full turn, so a single correction of 360 is
    // enough: 270 becomes -90, -190 becomes 170. Both 180 and -180 stay as they are.
    rt = std::fmod(rt, 360.0f);
    if (rt > 180.0f) rt -= 360.0f;
    else if (rt < -180.0f) rt += 360.0f;
    return rt;
}

glm::vec2 TransformTo2D::rotationToVector2(float tmprota) {
    return {std::cos(tmprota * Deg2Rad), std::sin(tmprota * Deg2Rad)};
}

float TransformTo2D::rotationYForMe(const engine::Transform& target, const glm::vec3& pos) {
    // The raw difference can exceed half a turn: a heading of -170 less a rotation of 170 is -340,
    // which folds to 20, the short way round.
    return rota180(Grotationforpoint(target.position(), pos) - target.eulerAngles().y);
}

// Each of these setters reads the whole vector, replaces one component and writes all three back,
// so the other two are rewritten with the values just read.
void TransformTo2D::eulerAnglesX(engine::Transform& target, float value) { auto e = target.eulerAngles(); e.x = value; target.eulerAngles(e); }
void TransformTo2D::eulerAnglesY(engine::Transform& target, float value) { auto e = target.eulerAngles(); e.y = value; target.eulerAngles(e); }
void TransformTo2D::eulerAnglesZ(engine::Transform& target, float value) { auto e = target.eulerAngles(); e.z = value; target.eulerAngles(e); }
void TransformTo2D::positionX(engine::Transform& target, float value) { auto p = target.position(); p.x = value; target.position(p); }
void TransformTo2D::positionY(engine::Transform& target, float value) { auto p = target.position(); p.y = value; target.position(p); }
void TransformTo2D::positionZ(engine::Transform& target, float value) { auto p = target.position(); p.z = value; target.position(p); }
void TransformTo2D::localEulerAnglesX(engine::Transform& target, float value) { auto e = target.localEulerAngles(); e.x = value; target.localEulerAngles(e); }
void TransformTo2D::localEulerAnglesY(engine::Transform& target, float value) { auto e = target.localEulerAngles(); e.y = value; target.localEulerAngles(e); }
void TransformTo2D::localEulerAnglesZ(engine::Transform& target, float value) { auto e = target.localEulerAngles(); e.z = value; target.localEulerAngles(e); }
void TransformTo2D::localPositionX(engine::Transform& target, float value) { auto p = target.localPosition(); p.x = value; target.localPosition(p); }
void TransformTo2D::localPositionY(engine::Transform& target, float value) { auto p = target.localPosition(); p.y = value; target.localPosition(p); }
void TransformTo2D::localPositionZ(engine::Transform& target, float value) { auto p = target.localPosition(); p.z = value; target.localPosition(p); }
void TransformTo2D::localScaleX(engine::Transform& target, float value) { auto s = target.localScale(); s.x = value; target.localScale(s); }
void TransformTo2D::localScaleY(engine::Transform& target, float value) { auto s = target.localScale(); s.y = value; target.localScale(s); }

float TransformTo2D::rand(std::int32_t n, float min, float max) {
    // 1. three digits at most; 2. up to two trailing zeros dropped; 3. a cube-like product in
    // 32-bit arithmetic; 4. its last three digits scale into [min, max).
    if (n >= 1000) n %= 1000;
    // Seeds that differ only in these zeros share a result: 2, 20, 200 and 1200 all reach 2, whose
    // cube is 8. Zero passes through unchanged and yields `min`.
    if (n % 10 == 0) n /= 10;
    if (n % 10 == 0) n /= 10;
    const auto u = static_cast<std::uint32_t>(n);
    // Unsigned arithmetic makes overflow wrap instead of being undefined, which matters for large
    // negative seeds. A multiple of 5 has a cube divisible by 125, leaving just eight possible
    // endings, so it takes the other product: 5 * 7 * 9 = 315.
    const auto c = static_cast<std::int32_t>(n % 5 != 0 ? u * u * u : u * (u + 2) * (u + 4));
    // A negative n gives a negative product; its last three digits are counted upward so that
    // the value stays in the range.
    std::int32_t digits = c % 1000;
    if (digits < 0) digits += 1000;
    // For n = 7 the cube is 343, so a range of 10 to 20 gives 13.43.
    return (max - min) * (static_cast<float>(digits) / 1000.0f) + min;
}

std::optional<glm::vec3> TransformTo2D::strToVector3(std::string_view target) {
    auto pieces = split(target);
    // Pieces after the third are ignored, not rejected.
    if (pieces.size() < 3) {
        engine::Log::Error("strToVector3: \"{0}\" has fewer than three numbers", std::string(target));
        return std::nullopt;
    }
    glm::vec3 out;
    try {
        for (int i = 0; i < 3; ++i) out[i] = DynValue::parseSingle(pieces[static_cast<std::size_t>(i)]);
    } catch (const std::exception& e) {
        engine::Log::Error("strToVector3: \"{0}\": {1}", std::string(target), e.what());
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::int32_t>> TransformTo2D::strToIntArr(std::string_view target) {
    std::vector<std::int32_t> out;
    for (std::string_view piece : split(target)) {
        try {
            std::int64_t v = DynValue::parseInteger(piece);
            // The check runs on the 64-bit value, before the narrowing cast could change it;
            // throwing sends it through the same log line as a parse failure.
            if (v < INT32_MIN || v > INT32_MAX) throw std::out_of_range(fmt::format("{} is out of range for Int32", v));
            out.push_back(static_cast<std::int32_t>(v));
        } catch (const std::exception& e) {
            engine::Log::Error("strToIntArr: \"{0}\": {1}", std::string(target), e.what());
            // One bad piece discards the whole list, including numbers already converted.
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace Com::Ostrel::OstrelClientFrame
