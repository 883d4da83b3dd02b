#pragma once
// The shaders that materials name.
//
// A shader is the surface part of an OpenGL ES 3.00 fragment shader: GLSL that defines
// `vec4 surface()`, the colour of one fragment (straight alpha). The renderer puts it after
// a preamble that gives it
//
//   in vec3 vWorldPos;    in vec3 vNormal;  (world space, not normalised)   in vec2 vUv;
//   uniform vec4 _Color;  uniform sampler2D _MainTex;   (the material's colour and main texture)
//   vec4 ostrelTexture(sampler2D t, vec2 uv);  samples a texture at mesh coordinates ((0, 0)
//                                              bottom-left of the image)
//   vec3 ostrelLighting(vec3 normal);           ambient plus the directional light, for a
//                                              world-space normal
//
// and everything else it needs it declares itself: each of the material's named vectors
// reaches the uniform `vec4 <name>`, each matrix `mat4 <name>`, each texture
// `sampler2D <name>` (names the shader does not declare are left out). A transparent shader
// draws after the opaque ones, far to near, blended over them, without writing depth.
//
// Built in: "Lit" (the main texture times the colour, lit), "Unlit" (not lit),
// "Transparent" (lit, blended), "Unlit/Transparent", and "Lit/Cutout" and "Unlit/Cutout"
// (fragments whose alpha is below the vector "_Cutoff".x are not drawn), "Unlit/Reveal"
// (blended, and drawn only within the distance "_Reveal".w of the world point "_Reveal".xyz:
// a lens that shows a picture where it is; "_RevealUv" is the lens centre's texture
// coordinates (xy), its magnification about them (z, 1 or less for none) and the part of the
// radius its edge fades over (w)), and "Colouring/PageProjection" (unlit: each point shows the
// screen picture in its main texture where the page point its texture coordinates name within
// the page corners "_Uvpoint1" to "_Uvpoint4" appeared through the matrix "_VP"; see
// ShaderLibrary.cpp). A material's shader
// name that is not defined is read by its words, ignoring case: "unlit" means unlit,
// "transparent", "fade" or "alpha" blended, "cutout" cut out; anything else is "Lit". So
// "Unlit/Texture" draws unlit and "Legacy Shaders/Transparent/Diffuse" lit and blended.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct ShaderDefinition {
    std::string name;
    std::string surface;  // GLSL defining vec4 surface()
    bool transparent = false;
};

class ShaderLibrary {
public:
    // Adds a shader, or replaces the one of the same name (renderers build it anew).
    static void define(ShaderDefinition definition);
    // The shader a material's shader name draws with: the one of that name, else by its words.
    static const ShaderDefinition& find(std::string_view shaderName);
    // Changes whenever define() runs.
    static std::uint64_t generation();
};

}  // namespace engine
