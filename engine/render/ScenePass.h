#pragma once
// The renderer's 3D pass: every enabled camera on an active object, by ascending depth (ties
// in hierarchy order), draws the enabled renderers on active objects whose layer is in its
// culling mask, over the picture so far with a cleared depth buffer.
//
// Each submesh draws with its material's shader (ShaderLibrary): opaque ones first in
// hierarchy order, then transparent ones far to near (by their bounds' centres), blended and
// without writing depth. Back faces are culled unless the material is double-sided (a mirrored
// transform flips which side is the front). Meshes whose bounds lie outside a camera's view are
// skipped. Lighting: the first directional light (Light) and the ambient colour.
//
// Used by ScreenRenderer with its context current and its framebuffer bound. Main thread only.
#include <glm/mat4x4.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"

namespace engine {

class GpuResources;
class Camera;
class Light;
class Material;
class Renderer;
struct ShaderDefinition;

class ScenePass {
public:
    explicit ScenePass(GpuResources& gpu);
    ~ScenePass();
    ScenePass(const ScenePass&) = delete;
    ScenePass& operator=(const ScenePass&) = delete;

    // Draws into the bound framebuffer, whose depth buffer has just been cleared.
    void draw(int width, int height, const Color& ambient);

private:
    struct Draw;
    void collect();
    void drawCamera(const Camera& camera, int width, int height, const Color& ambient);
    void drawOne(const Draw& d, const glm::mat4& viewProjection, const glm::vec3& lightDirection,
                 const glm::vec3& lightColour, const Color& ambient);

    GpuResources& gpu_;
    std::vector<Camera*> cameras_;
    std::vector<Renderer*> renderers_;
    Light* light_ = nullptr;
    bool depthClear_ = false;
    std::shared_ptr<Material> plain_;
};

}  // namespace engine
