#pragma once
// The image tracker and the object tracker of an AR session: components on the session's
// objects that switch recognition and tracking of their kind of target on and off. A tracker
// counts as on while it is enabled on an object active in the hierarchy; switched off, its
// targets are lost and no target of its kind is found until it is on again.
#include "engine/ar/TrackingBackend.h"
#include "engine/core/Component.h"

namespace engine::ar {

class ArSession;

class ArTracker : public Component {
public:
    virtual TargetKind kind() const = 0;
    bool isOn() const { return isActiveAndEnabled(); }
    // The session this tracker belongs to (the nearest one on its object or above it), or nullptr.
    ArSession* session() const;
};

class ImageTracker : public ArTracker {
public:
    TargetKind kind() const override { return TargetKind::Image; }
};

class ObjectTracker : public ArTracker {
public:
    TargetKind kind() const override { return TargetKind::Object; }
};

}  // namespace engine::ar
