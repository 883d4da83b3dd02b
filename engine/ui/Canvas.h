#pragma once
// A canvas: the root of a tree of UI elements drawn over the screen.
//
// Canvas space is screen space. A root canvas (one with no canvas above it) places and
// scales its own layout rectangle every frame so that it covers the device's screen: its
// size in canvas units is the screen divided by the scale factor, and its world pose maps
// canvas units to screen pixels (origin at the bottom-left, as input positions). So every
// layout rectangle below a canvas has world corners that are screen pixels.
//
// Scaling: the reference size is 1080 × 1920 (portrait). The scale factor matches the
// screen's width (matchWidthOrHeight 0, the default): scale = screen width / 1080, and the
// canvas is 1080 units wide and screen height / scale units high. matchWidthOrHeight 1
// matches the height instead; values between blend the two logarithmically.
//
// Canvases draw in ascending sortingOrder; among equal orders, in hierarchy order (scene
// load order, then depth first in sibling order). A canvas below another canvas joins the
// tree of its root canvas and draws in its place in that hierarchy; its sortingOrder is
// not used. renderCamera names the camera whose image the canvas is composed over; it does
// not change the layout, and pointer events report it as their event camera.
#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/scene/Camera.h"

namespace engine {

class Graphic;
class RectTransform;

class Canvas : public Component {
public:
    Canvas();

    int sortingOrder = 0;
    Ref<Camera> renderCamera;
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.0f;

    // A root canvas has no enabled canvas on an ancestor.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // Screen pixels per canvas unit (of the root canvas).
    float scaleFactor() const;
    // The canvas rectangle in canvas units.
    glm::vec2 size() const;

    // Fits a root canvas to the current screen (nested canvases: nothing). Gives the object a
    // layout rectangle when it has none.
    void updateLayout();
    // Fits every root canvas to the screen.
    static void updateAll();

    // Enabled canvases on active objects, roots only, in draw order (bottom first).
    static std::vector<Canvas*> rootCanvasesInDrawOrder();
    // Every enabled graphic on an active object of this canvas's tree in draw order
    // (depth first, a parent before its children, later siblings later). A nested canvas
    // that is disabled hides its subtree.
    std::vector<Graphic*> graphicsInDrawOrder() const;

    // The nearest enabled canvas on `object` or an ancestor of it (nullptr: none).
    static Canvas* of(const SceneObject& object);

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
