/*
 * Draws the 3D part of a frame. draw() first walks the scenes to gather cameras, renderers and one
 * light, then handles each camera in turn: drawCamera() turns the visible submeshes into Draw
 * records, sorts them into opaque and transparent, and hands each to drawOne(), which picks the
 * program, sets its uniforms and textures and issues the call. The gathered pointers are borrowed
 * from the scenes and rebuilt on every draw. Programs, meshes and textures come from the shared
 * GpuResources, so the context must be current throughout.
 */
#include "engine/render/ScenePass.h"

#include <GLES3/gl3.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

#include "engine/assets/Material.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/GpuResources.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Camera.h"

namespace engine {

namespace {

// Holds no #version line, because drawOne() puts that and the OSTREL_SKINNED define in front. Bone
// matrices lead straight to world space, so the skinned variant has no model matrix. Bone b
// occupies vectors 3b to 3b + 2: bone 5 is read from 15, 16 and 17. The weights are used as they
// come, so they must add up to 1 or the vertex is pulled towards the world origin.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 ostrel_ViewProjection;
#ifdef OSTREL_SKINNED
layout(location = 3) in uvec4 aBones;
layout(location = 4) in vec4 aWeights;
uniform vec4 ostrel_Bones[192];  // 64 bones, the three rows of each one's affine matrix
#else
uniform mat4 ostrel_Model;
uniform mat3 ostrel_NormalMatrix;
#endif
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
void main() {
#ifdef OSTREL_SKINNED
    vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
        int b = int(aBones[k]) * 3;
        r0 += aWeights[k] * ostrel_Bones[b];
        r1 += aWeights[k] * ostrel_Bones[b + 1];
        r2 += aWeights[k] * ostrel_Bones[b + 2];
    }
    vec4 p = vec4(aPosition, 1.0);
    vWorldPos = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
    vNormal = vec3(dot(r0.xyz, aNormal), dot(r1.xyz, aNormal), dot(r2.xyz, aNormal));
#else
    vWorldPos = (ostrel_Model * vec4(aPosition, 1.0)).xyz;
    vNormal = ostrel_NormalMatrix * aNormal;
#endif
    vUv = aUv;
    gl_Position = ostrel_ViewProjection * vec4(vWorldPos, 1.0);
})";

// #version has to be the very first thing in the source, hence no line break after the opening
// bracket. ostrelTexture() turns v round because pixels are uploaded top row first while v runs
// upwards. ostrelLighting() replaces a zero normal with +y to avoid dividing by zero, and flips
// the normal of a back face, which is why drawOne() must set the winding correctly. The light
// direction points away from the light, so it is negated.
constexpr const char* kFragmentPreamble = R"(#version 300 es
precision highp float;
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec3 ostrel_LightDirection;
uniform vec3 ostrel_LightColor;
uniform vec3 ostrel_Ambient;
out vec4 ostrel_FragColor;
vec4 ostrelTexture(sampler2D t, vec2 uv) { return texture(t, vec2(uv.x, 1.0 - uv.y)); }
vec3 ostrelLighting(vec3 normal) {
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 1.0, 0.0);
    if (!gl_FrontFacing) n = -n;
    return ostrel_Ambient + ostrel_LightColor * max(dot(n, -ostrel_LightDirection), 0.0);
}
)";

// Follows the material shader's own text, which must therefore define surface() returning the
// final colour.
constexpr const char* kFragmentMain = R"(
void main() { ostrel_FragColor = surface(); }
)";

constexpr int kMaxTextureUnits = 16;

// Whether a box lies wholly outside the view volume of `clip` (object to clip space).
bool outsideView(const Bounds& b, const glm::mat4& clip) {
    // The three low bits of i choose min or max on each axis: i = 5 (binary 101) is max x, min y,
    // max z.
    glm::vec4 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = clip * glm::vec4((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z, 1.0f);
    }
    // A point is inside when -w <= x, y, z <= w. Comparing with w instead of dividing by it stays
    // right for corners behind the eye, where w is negative. The box is rejected only when all
    // eight corners are beyond the same plane, so one passing a corner of the view may be kept
    // needlessly, but a visible one is not dropped.
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            bool allOut = true;
            for (const auto& c : corners) allOut = allOut && side * c[axis] > c.w;
            if (allOut) return true;
        }
    }
    return false;
}

// Goes depth first, parents before children, which gives the hierarchy order the lists rely on. An
// inactive object ends the walk for its whole subtree. `light` is shared by all the calls, so the
// first directional light found stays.
void collectFrom(SceneObject& o, std::vector<Camera*>& cameras, std::vector<Renderer*>& renderers, Light*& light) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* cam = dynamic_cast<Camera*>(c.get())) cameras.push_back(cam);
        else if (auto* r = dynamic_cast<Renderer*>(c.get())) renderers.push_back(r);
        else if (auto* l = dynamic_cast<Light*>(c.get()); l && !light && l->type == Light::LightType::Directional) light = l;
    }
    for (int i = 0, n = o.childCount(); i < n; ++i) collectFrom(*o.childAt(i), cameras, renderers, light);
}

}  // namespace

// One submesh of one renderer, as seen by one camera. It owns nothing: `skin` points into a local
// list of drawCamera(), so a Draw must not outlive that call.
struct ScenePass::Draw {
    Renderer* renderer;
    const GpuResources::GpuMesh* mesh;
    std::size_t submesh;
    const Material* material;
    const ShaderDefinition* shader;
    glm::mat4 model;
    const std::vector<glm::mat4>* skin;  // skinned: the bone matrices
    float distance;
};

// The stand-by material for renderers without materials and for empty material slots.
ScenePass::ScenePass(GpuResources& gpu) : gpu_(gpu) {
    plain_ = std::make_shared<Material>();
    plain_->shader = "Lit";
    plain_->name("Default");
}

ScenePass::~ScenePass() = default;

// Starts from empty lists each time, as objects may have been destroyed since the last frame.
// Without a current world the lists stay empty and draw() does nothing.
void ScenePass::collect() {
    cameras_.clear();
    renderers_.clear();
    light_ = nullptr;
    if (!World::hasCurrent()) return;
    World& world = World::current();
    for (const auto& scene : world.scenes()) {
        for (SceneObject* root : scene->rootObjects()) collectFrom(*root, cameras_, renderers_, light_);
    }
    // Walked after the other scenes, so a directional light found in those wins over one here.
    for (SceneObject* root : world.persistentScene().rootObjects()) collectFrom(*root, cameras_, renderers_, light_);
    // The sort must be stable, so that cameras of equal depth keep their hierarchy order.
    std::stable_sort(cameras_.begin(), cameras_.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

void ScenePass::draw(int width, int height, const Color& ambient) {
    collect();
    if (cameras_.empty() || renderers_.empty()) return;
    depthClear_ = false;  // the frame starts with a clear depth buffer: the first camera needs none
    for (const Camera* camera : cameras_) drawCamera(*camera, width, height, ambient);
    // Puts back the state the passes after this one share. The samplers matter most: a sampler
    // object left on a unit overrides the wrap and filter settings of whatever texture is bound
    // there next.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    for (int unit = 0; unit < kMaxTextureUnits; ++unit) glBindSampler(static_cast<GLuint>(unit), 0);
    glActiveTexture(GL_TEXTURE0);
}

// Works in two halves: the first only collects and sorts, the second sets the GL state and draws.
// The height must not be zero, which ScreenRenderer checks before it gets here.
void ScenePass::drawCamera(const Camera& camera, int width, int height, const Color& ambient) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), aspect, camera.nearClipPlane, camera.farClipPlane);
    const glm::mat4 viewProjection = projection * camera.worldToCameraMatrix();
    const glm::vec3 eye = camera.transform().position();

    glm::vec3 lightDirection = camera.transform().forward();
    glm::vec3 lightColour(0.6f);
    if (light_) {
        lightDirection = light_->transform().forward();
        lightColour = glm::vec3(light_->color.r, light_->color.g, light_->color.b) * light_->intensity;
    }
    // A direction of zero, infinite or NaN length cannot be normalised; light from straight above
    // takes its place.
    const float len = glm::length(lightDirection);
    lightDirection = len > 0.0f && std::isfinite(len) ? lightDirection / len : glm::vec3(0.0f, -1.0f, 0.0f);

    std::vector<Draw> opaque, transparent;
    std::vector<std::vector<glm::mat4>> skins;
    // The Draw records keep pointers to elements of `skins`, so it must never reallocate. Each
    // renderer adds one entry at most, and room for all of them is reserved here.
    skins.reserve(renderers_.size());
    for (Renderer* r : renderers_) {
        const int layer = r->sceneObject().layer();
        // The range check comes first because shifting by a negative count or by 32 and more is
        // undefined. A mask of 5 (binary 101) lets layers 0 and 2 through.
        if (layer < 0 || layer > 31 || !((static_cast<std::uint32_t>(camera.cullingMask) >> layer) & 1u)) continue;
        auto meshAsset = r->drawnMesh();
        const GpuResources::GpuMesh* mesh = gpu_.mesh(meshAsset);
        if (!mesh) continue;
        const glm::mat4 model = r->transform().localToWorldMatrix();
        const std::vector<glm::mat4>* skin = nullptr;
        auto* skinned = mesh->skinned ? dynamic_cast<SkinnedMeshRenderer*>(r) : nullptr;
        if (skinned) {  // a skinned mesh on a plain mesh renderer draws as it was modelled
            // Skinned meshes skip the view test below: the mesh's own box does not follow the
            // pose, and bones can carry vertices far outside it.
            skins.push_back(skinned->skinMatrices());
            skin = &skins.back();
        } else if (outsideView(mesh->bounds, viewProjection * model)) {
            continue;
        }
        const Bounds world = r->bounds();
        // One distance serves all submeshes of the renderer, so they tie in the sort below and
        // keep their order.
        const float distance = glm::length(world.center() - eye);
        const auto& materials = r->sharedMaterials();
        for (std::size_t i = 0; i < mesh->submeshes.size(); ++i) {
            if (mesh->submeshes[i].indexCount == 0) continue;
            // With two materials and four submeshes, submeshes 0 to 3 take materials 0, 1, 1, 1.
            const Material* m = materials.empty() ? plain_.get() : materials[std::min(i, materials.size() - 1)].get();
            if (!m) m = plain_.get();
            const ShaderDefinition& shader = ShaderLibrary::find(m->shader);
            Draw d{r, mesh, i, m, &shader, model, skin, distance};
            (shader.transparent ? transparent : opaque).push_back(d);
        }
    }
    // Leaves before depthClear_ is touched, so a camera that sees nothing costs no clear.
    if (opaque.empty() && transparent.empty()) return;
    std::stable_sort(transparent.begin(), transparent.end(), [](const Draw& a, const Draw& b) { return a.distance > b.distance; });

    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor box, so both are set before the clear below.
    glDepthMask(GL_TRUE);
    if (depthClear_) glClear(GL_DEPTH_BUFFER_BIT);
    // From now on each camera that draws clears the depth first, so its picture lies over the
    // earlier ones whatever their depths were.
    depthClear_ = true;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    for (const Draw& d : opaque) drawOne(d, viewProjection, lightDirection, lightColour, ambient);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the frame's coverage stays right: half-transparent over
    // opaque gives 0.5 + 1 × 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still hidden by opaque ones through the depth test, but without
    // writing depth they do not hide each other.
    glDepthMask(GL_FALSE);
    for (const Draw& d : transparent) drawOne(d, viewProjection, lightDirection, lightColour, ambient);
    glDepthMask(GL_TRUE);
}

void ScenePass::drawOne(const Draw& d, const glm::mat4& viewProjection, const glm::vec3& lightDirection,
                        const glm::vec3& lightColour, const Color& ambient) {
    const bool skinned = d.skin != nullptr;
    // The skinned variant is a program of its own: a shader named Lit gives "3d/Lit" and
    // "3d/Lit/skinned".
    const std::string key = "3d/" + d.shader->name + (skinned ? "/skinned" : "");
    // Looking the program up first avoids putting the source text together for every draw.
    GpuResources::Program* p = gpu_.findProgram(key);
    if (!p) {
        std::string vertex = "#version 300 es\n";
        if (skinned) vertex.append("#define OSTREL_SKINNED 1\n");
        vertex.append(kVertexShader);
        std::string fragment = kFragmentPreamble;
        // The #line directive restarts the count, so compile errors name lines of the shader's own
        // text and not of the preamble.
        fragment.append("#line 1\n").append(d.shader->surface).append(kFragmentMain);
        p = gpu_.program(key, vertex, fragment);
    }
    // A shader that failed to build leaves its submeshes out of the picture; the rest of the frame
    // still draws.
    if (!p) return;
    glUseProgram(p->id);
    glUniformMatrix4fv(p->uniform("ostrel_ViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    if (skinned) {
        std::vector<glm::vec4> rows(d.skin->size() * 3);
        for (std::size_t i = 0; i < d.skin->size(); ++i) {
            const glm::mat4& m = (*d.skin)[i];
            // glm stores columns, so m[column][row] gathers row k across the four columns. A
            // translation of (2, 3, 4) ends up as the w of rows 0, 1 and 2. The last row of an
            // affine matrix is 0, 0, 0, 1 and is not sent.
            for (int k = 0; k < 3; ++k) rows[i * 3 + static_cast<std::size_t>(k)] = glm::vec4(m[0][k], m[1][k], m[2][k], m[3][k]);
        }
        if (!rows.empty()) glUniform4fv(p->uniform("ostrel_Bones"), static_cast<GLsizei>(rows.size()), glm::value_ptr(rows[0]));
    } else {
        glUniformMatrix4fv(p->uniform("ostrel_Model"), 1, GL_FALSE, glm::value_ptr(d.model));
        // Under uneven scaling the model matrix would tilt normals off their surface. The inverse
        // transpose keeps them perpendicular: a scale of (2, 1, 1) multiplies normals by (0.5, 1,
        // 1). The shader restores their length.
        const glm::mat3 normal = glm::inverseTranspose(glm::mat3(d.model));
        glUniformMatrix3fv(p->uniform("ostrel_NormalMatrix"), 1, GL_FALSE, glm::value_ptr(normal));
    }
    glUniform3fv(p->uniform("ostrel_LightDirection"), 1, glm::value_ptr(lightDirection));
    glUniform3fv(p->uniform("ostrel_LightColor"), 1, glm::value_ptr(lightColour));
    glUniform3f(p->uniform("ostrel_Ambient"), ambient.r, ambient.g, ambient.b);

    const Material& m = *d.material;
    glUniform4f(p->uniform("_Color"), m.color.r, m.color.g, m.color.b, m.color.a);
    // Binds a texture and its sampler together. A missing or refused texture becomes the white
    // one, so the unit never keeps what an earlier draw left on it. Only trilinear filtering asks
    // for mipmap levels.
    auto bind = [&](int unit, const std::shared_ptr<Texture>& texture) {
        unsigned id = texture ? gpu_.texture(texture, texture->filterMode == Texture::FilterMode::Trilinear) : 0;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        if (id) {
            glBindTexture(GL_TEXTURE_2D, id);
            glBindSampler(static_cast<GLuint>(unit), gpu_.sampler(texture->wrapModeU, texture->wrapModeV, texture->filterMode));
        } else {
            glBindTexture(GL_TEXTURE_2D, gpu_.white());
            glBindSampler(static_cast<GLuint>(unit), gpu_.uiSampler());
        }
    };
    bind(0, d.renderer->drawnTexture(m));
    glUniform1i(p->uniform("_MainTex"), 0);
    // Names the program does not use have no location (-1) and are skipped. As this runs after the
    // fixed uniforms, a vector named "_Color" would replace the colour set above.
    for (const auto& [name, value] : m.vectors) {
        if (int at = p->uniform(name); at >= 0) glUniform4fv(at, 1, glm::value_ptr(value));
    }
    for (const auto& [name, value] : m.matrices) {
        if (int at = p->uniform(name); at >= 0) glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(value));
    }
    int unit = 1;
    for (const auto& [name, texture] : m.textures) {
        const int at = p->uniform(name);
        // Only textures the shader really samples use up a unit; once all 16 are taken, the rest
        // are left out.
        if (at < 0 || unit >= kMaxTextureUnits) continue;
        bind(unit, texture);
        glUniform1i(at, unit);
        ++unit;
    }
    glActiveTexture(GL_TEXTURE0);

    // Seen through the camera a front face turns clockwise; a mirroring transform turns it round.
    // Double-sided materials need the winding too: the shader lights a back face from its far side.
    const float det = skinned ? 1.0f : glm::determinant(glm::mat3(d.model));
    // A scale of (-1, 1, 1) has determinant -1 and so selects counter-clockwise. Skinned draws
    // count as unmirrored, since their positions come from the bones and not from the model
    // matrix.
    glFrontFace(det < 0.0f ? GL_CCW : GL_CW);
    if (m.doubleSided) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    glBindVertexArray(d.mesh->vertexArray);
    const Mesh::Submesh& s = d.mesh->submeshes[d.submesh];
    // The last argument is a byte offset into the mesh's index buffer: a submesh starting at index
    // 36 begins at byte 144.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(s.firstIndex * sizeof(std::int32_t)));
}

}  // namespace engine
