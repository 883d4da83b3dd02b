#pragma once
// The base of everything a canvas draws: a colour, whether it catches the pointer, and the
// geometry it generates.
//
// generateMesh() builds the geometry on demand: populateMesh() (the class's own shape, in
// the layout rectangle's local space), then every MeshModifier component on the same
// object in component order, then the meshModifier callback. A subclass with custom
// geometry overrides populateMesh(). The base shape is one quad over the rectangle in the
// graphic's colour. A graphic on an object without a layout rectangle has an empty
// rectangle at its origin.
//
// tint is a multiplier that controls set at run time (selection colours, toggle marks); it
// is not template data. The draw list combines colour, tint and fade-group alpha.
#include <functional>
#include <memory>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/UiMesh.h"

namespace engine {

class Canvas;
class Texture;

// A component that changes the geometry of the graphics on its object.
class MeshModifier {
public:
    virtual ~MeshModifier() = default;
    virtual void modifyMesh(UiMesh& mesh) = 0;
};

class Graphic : public Component {
public:
    Graphic();

    Color color = Color::white();
    bool raycastTarget = true;
    Color tint = Color::white();
    std::function<void(UiMesh&)> meshModifier;

    // The object's layout rectangle (nullptr for a plain transform) and its local rectangle.
    RectTransform* rectTransform() const { return sceneObject().rectTransform(); }
    Rect rect() const;
    // The nearest enabled canvas on this object or above it, and its root canvas.
    Canvas* canvas() const;
    Canvas* rootCanvas() const;

    // The geometry now. An exception from populateMesh or a modifier is logged with the
    // object's name and gives an empty mesh.
    UiMesh generateMesh();
    // Marks the geometry as changed (for code that caches or counts rebuilds); cleared by
    // generateMesh().
    void setVerticesDirty() { verticesDirty_ = true; }
    bool verticesDirty() const { return verticesDirty_; }

    // The texture the geometry samples (nullptr: plain colour).
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

    // Whether the graphic catches the pointer at a screen point: enabled on an active object,
    // a raycast target, allowed by its fade groups, inside its masks and inside its rectangle.
    virtual bool raycast(glm::vec2 screenPoint) const;

    // Sizes the rectangle to the graphic's natural size (images: the picture's pixels).
    virtual void setNativeSize() {}

protected:
    virtual void populateMesh(UiMesh& mesh);
    void onEnable() override { setVerticesDirty(); }

private:
    bool verticesDirty_ = true;
};

}  // namespace engine
