/*
 * Keeps a registry of enabled canvases and derives from it the screen fit and the order in which
 * graphics are drawn. onEnable and onDisable maintain the list; updateAll walks it to size and
 * place root canvases, while rootCanvasesInDrawOrder filters and sorts it by sortingOrder, then by
 * hierarchyPath. graphicsInDrawOrder lists the graphics of one tree through collect. Nested
 * canvases take their scale from rootCanvas, so a whole tree shares one factor. References in the
 * list can go dead, so readers prune or skip them.
 */
#include "engine/ui/Canvas.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/device/Device.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {

std::vector<Ref<Canvas>>& enabledCanvases() {
    static std::vector<Ref<Canvas>> list;
    return list;
}

// Scene index, then the sibling index of each level from the root down: comparing these
// lexicographically gives hierarchy order.
std::vector<int> hierarchyPath(const SceneObject& o) {
    // Built from the object up to the root and reversed at the end. A child with sibling index 1
    // under root 2 of scene 0 gives {0, 2, 1}; its parent's {0, 2} is a prefix and so sorts first.
    std::vector<int> path;
    const Transform* t = &o.transform();
    while (t->parent()) {
        path.push_back(t->siblingIndex());
        t = t->parent();
    }
    int sceneIndex = 0;
    int rootIndex = 0;
    if (World::hasCurrent()) {
        const Scene* scene = t->sceneObject().scene();
        const auto& scenes = World::current().scenes();
        sceneIndex = static_cast<int>(scenes.size());  // survivors last
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            if (scenes[i].get() == scene) sceneIndex = static_cast<int>(i);
        }
        if (scene) {
            const auto& roots = scene->rootObjects();
            auto it = std::find(roots.begin(), roots.end(), &t->sceneObject());
            rootIndex = static_cast<int>(it - roots.begin());
        }
    }
    path.push_back(rootIndex);
    path.push_back(sceneIndex);
    std::reverse(path.begin(), path.end());
    return path;
}

void collect(const SceneObject& o, std::vector<Graphic*>& out, bool top) {
    if (!o.activeInHierarchy()) return;
    // The starting canvas was already checked by graphicsInDrawOrder. Below it, one disabled
    // canvas on an object drops that object's own graphics as well as its children.
    if (!top) {
        for (Canvas* c : o.getComponents<Canvas>()) {
            if (!c->enabled()) return;
        }
    }
    for (Graphic* g : o.getComponents<Graphic>()) {
        if (g->isActiveAndEnabled()) out.push_back(g);
    }
    for (int i = 0, n = o.childCount(); i < n; ++i) collect(*o.childAt(i), out, false);
}

glm::vec2 screenSize() {
    if (Device::hasCurrent()) {
        return {static_cast<float>(Device::current().screenWidth()), static_cast<float>(Device::current().screenHeight())};
    }
    // Without a device this equals the default reference resolution, which gives a scale factor of
    // 1.
    return {1080.0f, 1920.0f};
}

}  // namespace

Canvas::Canvas() = default;

void Canvas::onEnable() {
    auto& list = enabledCanvases();
    std::erase_if(list, [](const Ref<Canvas>& r) { return !r; });
    list.emplace_back(this);
    // updateLayout would create a missing rectangle; here an object without one is left as it is
    // until the next updateAll.
    if (sceneObject().rectTransform()) updateLayout();
}

void Canvas::onDisable() {
    std::erase_if(enabledCanvases(), [this](const Ref<Canvas>& r) { return !r || r.get() == this; });
}

Canvas* Canvas::of(const SceneObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (Canvas* c : t->sceneObject().getComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) return c;
        }
    }
    return nullptr;
}

bool Canvas::isRootCanvas() const {
    // The walk starts at the parent, so a second canvas on the same object does not make this one
    // nested.
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        for (Canvas* c : t->sceneObject().getComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) return false;
        }
    }
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        for (Canvas* c : t->sceneObject().getComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) {
                // Overwritten at each higher level, so the topmost enabled canvas wins.
                root = c;
                break;
            }
        }
    }
    return root;
}

float Canvas::scaleFactor() const {
    const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    glm::vec2 screen = screenSize();
    glm::vec2 ref = root->referenceResolution;
    // The negated comparisons also catch NaN, which would otherwise reach the logarithms.
    if (!(ref.x > 0.0f) || !(ref.y > 0.0f)) return 1.0f;
    float match = std::clamp(std::isfinite(root->matchWidthOrHeight) ? root->matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
    float logW = std::log2(screen.x / ref.x);
    float logH = std::log2(screen.y / ref.y);
    // Blending logarithms gives a geometric mean: a 2160 x 1920 screen against 1080 x 1920 has
    // logs 1 and 0, so a match of 0.5 gives 2^0.5, about 1.41.
    return std::exp2(logW + (logH - logW) * match);
}

glm::vec2 Canvas::size() const {
    if (const RectTransform* r = sceneObject().rectTransform(); r && !isRootCanvas()) return r->size();
    return screenSize() / scaleFactor();
}

void Canvas::updateLayout() {
    if (!isActiveAndEnabled() || !isRootCanvas()) return;
    RectTransform& r = sceneObject().ensureRectTransform();
    const float scale = scaleFactor();
    const glm::vec2 screen = screenSize();
    // A 540 x 1200 screen at scale 0.5 becomes 1080 x 2400 units.
    const glm::vec2 units = screen / scale;
    r.setSizeWithCurrentAnchors(0, units.x);
    r.setSizeWithCurrentAnchors(1, units.y);
    r.rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    glm::vec3 parentScale = r.parent() ? r.parent()->lossyScale() : glm::vec3(1.0f);
    glm::vec3 local(scale);
    for (int i = 0; i < 3; ++i) {
        // Cancels the parent's scale so the world scale is the factor itself: 0.5 under a parent
        // scaled by 2 needs 0.25. A zero parent axis is skipped to avoid dividing by it.
        if (parentScale[i] != 0.0f) local[i] = scale / parentScale[i];
    }
    r.localScale(local);
    const float z = r.position().z;
    // The position is that of the pivot, so a centred pivot on 1080 x 1920 lands at (540, 960) and
    // the rectangle's corner at the origin. Depth is kept.
    r.position(glm::vec3(r.pivot * screen, z));
}

void Canvas::updateAll() {
    // Iterates over a copy, so canvases enabled or disabled during layout cannot invalidate the
    // loop.
    auto list = enabledCanvases();
    for (const auto& c : list) {
        if (c) c->updateLayout();
    }
}

std::vector<Canvas*> Canvas::rootCanvasesInDrawOrder() {
    struct Entry {
        Canvas* canvas;
        std::vector<int> path;
    };
    std::vector<Entry> roots;
    auto& list = enabledCanvases();
    std::erase_if(list, [](const Ref<Canvas>& r) { return !r; });
    for (const auto& r : list) {
        Canvas* c = r.get();
        if (!c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        if (std::any_of(roots.begin(), roots.end(), [c](const Entry& e) { return e.canvas == c; })) continue;
        roots.push_back({c, hierarchyPath(c->sceneObject())});
    }
    // Paths are computed once per canvas before sorting, and the stable sort leaves full ties in
    // the order the canvases were enabled.
    std::stable_sort(roots.begin(), roots.end(), [](const Entry& a, const Entry& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
        return a.path < b.path;
    });
    std::vector<Canvas*> out;
    out.reserve(roots.size());
    for (auto& e : roots) out.push_back(e.canvas);
    return out;
}

std::vector<Graphic*> Canvas::graphicsInDrawOrder() const {
    std::vector<Graphic*> out;
    if (isActiveAndEnabled()) collect(sceneObject(), out, true);
    return out;
}

}  // namespace engine
