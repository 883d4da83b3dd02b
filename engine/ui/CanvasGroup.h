#pragma once
// A fade group: alpha, interactable and blocksRaycasts for its object and everything below
// it. Groups multiply down the hierarchy (alpha multiplies, the flags must all be true)
// until a group with ignoreParentGroups, which starts afresh. Only enabled groups on active
// objects count.
#include "engine/core/Component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    CanvasGroup();

    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The product of the alphas of the groups on `object` and above it (0..1; NaN counts as 0).
    static float effectiveAlpha(const SceneObject& object);
    // Whether every group on `object` and above it lets controls be used.
    static bool allowsInteraction(const SceneObject& object);
    // Whether every group on `object` and above it lets graphics catch the pointer.
    static bool allowsRaycasts(const SceneObject& object);
};

}  // namespace engine
