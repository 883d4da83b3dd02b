#include "engine/render/ShaderLibrary.h"

#include <algorithm>
#include <cctype>
#include <deque>

namespace engine {

namespace {

constexpr const char* kLit = R"(
vec4 surface() {
    vec4 c = ostrelTexture(_MainTex, vUv) * _Color;
    return vec4(c.rgb * ostrelLighting(vNormal), c.a);
})";

constexpr const char* kUnlit = R"(
vec4 surface() { return ostrelTexture(_MainTex, vUv) * _Color; })";

// Alpha equal to the threshold is kept: with _Cutoff.x at 0.5, 0.5 draws and 0.49 is discarded.
// Surviving pixels are written fully opaque.
constexpr const char* kLitCutout = R"(
uniform vec4 _Cutoff;
vec4 surface() {
    vec4 c = ostrelTexture(_MainTex, vUv) * _Color;
    if (c.a < _Cutoff.x) discard;
    return vec4(c.rgb * ostrelLighting(vNormal), 1.0);
})";

constexpr const char* kUnlitCutout = R"(
uniform vec4 _Cutoff;
vec4 surface() {
    vec4 c = ostrelTexture(_MainTex, vUv) * _Color;
    if (c.a < _Cutoff.x) discard;
    return vec4(c.rgb, 1.0);
})";

// A picture shown only inside a circle around a world point: the vector "_Reveal" gives the
// centre (xyz) and the radius (w), "_RevealUv" the centre's texture coordinates (xy), how much
// the circle magnifies the picture about them (z; 1 or less: not at all) and how much of the
// radius fades out at the edge (w).
constexpr const char* kUnlitReveal = R"(
uniform vec4 _Reveal;
uniform vec4 _RevealUv;
vec4 surface() {
    float d = distance(vWorldPos, _Reveal.xyz);
    if (d >= _Reveal.w) discard;
    float zoom = max(_RevealUv.z, 1.0);
    vec2 uv = _RevealUv.xy + (vUv - _RevealUv.xy) / zoom;
    vec4 c = ostrelTexture(_MainTex, uv) * _Color;
    float edge = clamp(_RevealUv.w, 0.0, 1.0) * _Reveal.w;
    if (edge > 0.0) c.a *= clamp((_Reveal.w - d) / edge, 0.0, 1.0);
    return c;
})";

// A page projected into a picture of the screen: a mesh point's texture coordinates (u, v)
// name a point of the page whose corners are the vectors "_Uvpoint1" (top-left), "_Uvpoint2"
// (bottom-left), "_Uvpoint3" (top-right) and "_Uvpoint4" (bottom-right), world positions with
// w = 1: (0, 0) is the bottom-left corner, (1, 1) the top-right one. The page point goes through
// the matrix "_VP" (world to clip space, as the screen was drawn), is divided by w and mapped
// from [-1, 1] to [0, 1] on both axes: the screen point where that point of the page was, at
// which the main texture (the screen as read back) is sampled. Not lit: the picture is the
// colour. A page point behind the camera of "_VP" takes the colour of the screen's centre.
constexpr const char* kPageProjection = R"(
uniform vec4 _Uvpoint1;
uniform vec4 _Uvpoint2;
uniform vec4 _Uvpoint3;
uniform vec4 _Uvpoint4;
uniform mat4 _VP;
vec4 surface() {
    vec4 page = mix(mix(_Uvpoint2, _Uvpoint4, vUv.x), mix(_Uvpoint1, _Uvpoint3, vUv.x), vUv.y);
    vec4 clip = _VP * page;
    vec2 screen = clip.w > 0.0 ? clip.xy / clip.w * 0.5 + 0.5 : vec2(0.5);
    return vec4(ostrelTexture(_MainTex, screen).rgb, 1.0) * _Color;
})";

struct Library {
    std::deque<ShaderDefinition> shaders;  // stable addresses
    std::uint64_t generation = 1;

    Library() {
        shaders.push_back({"Lit", kLit, false});
        shaders.push_back({"Unlit", kUnlit, false});
        shaders.push_back({"Transparent", kLit, true});
        shaders.push_back({"Unlit/Transparent", kUnlit, true});
        shaders.push_back({"Lit/Cutout", kLitCutout, false});
        shaders.push_back({"Unlit/Cutout", kUnlitCutout, false});
        shaders.push_back({"Unlit/Reveal", kUnlitReveal, true});
        shaders.push_back({"Colouring/PageProjection", kPageProjection, false});
    }
    const ShaderDefinition* exact(std::string_view name) const {
        for (const auto& s : shaders) {
            if (s.name == name) return &s;
        }
        return nullptr;
    }
};

Library& library() {
    static Library lib;
    return lib;
}

bool containsWord(const std::string& lowerName, std::string_view word) { return lowerName.find(word) != std::string::npos; }

}  // namespace

void ShaderLibrary::define(ShaderDefinition definition) {
    Library& lib = library();
    for (auto& s : lib.shaders) {
        if (s.name == definition.name) {
            // Assigning in place keeps the entry's address, so references handed out by find()
            // stay valid but now show the new definition. Redefining a built-in also changes what
            // guessed names resolve to.
            s = std::move(definition);
            ++lib.generation;
            return;
        }
    }
    lib.shaders.push_back(std::move(definition));
    ++lib.generation;
}

const ShaderDefinition& ShaderLibrary::find(std::string_view shaderName) {
    const Library& lib = library();
    if (const ShaderDefinition* s = lib.exact(shaderName)) return *s;
    std::string lower(shaderName);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool unlit = containsWord(lower, "unlit");
    const bool cutout = containsWord(lower, "cutout");
    // Cutout wins over blending: "Foo/Transparent/Cutout" gives "Lit/Cutout", while "Foo/Unlit
    // Fade" gives "Unlit/Transparent".
    const bool blended = !cutout && (containsWord(lower, "transparent") || containsWord(lower, "fade") || containsWord(lower, "alpha"));
    const char* pick = unlit ? (blended ? "Unlit/Transparent" : cutout ? "Unlit/Cutout" : "Unlit")
                             : (blended ? "Transparent" : cutout ? "Lit/Cutout" : "Lit");
    // Never null, since the constructor adds all six names and entries are never removed.
    return *lib.exact(pick);
}

std::uint64_t ShaderLibrary::generation() { return library().generation; }

}  // namespace engine
