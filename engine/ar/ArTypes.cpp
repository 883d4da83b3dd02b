/*
 * Registers the AR component classes by name, with the fields and properties the registry can
 * reach.
 */
#include "engine/ar/ArTypes.h"

#include "engine/ar/ArSession.h"
#include "engine/core/TypeRegistry.h"

namespace engine::ar {

void registerArTypes(TypeRegistry& r) {
    r.component<ArSession>("ArSession").field("anchorsFollowTargets", &ArSession::anchorsFollowTargets);
    r.component<CameraDevice>("CameraDevice").field("cameraType", &CameraDevice::cameraType);
    r.component<CameraImageRenderer>("CameraImageRenderer");
    r.component<ArTracker>("ArTracker");
    r.component<ImageTracker, ArTracker>("ImageTracker");
    r.component<ObjectTracker, ArTracker>("ObjectTracker");
    r.component<ArTarget>("ArTarget");
    // trackerRef is both getter and setter, so the casts are needed to pick the overload. The
    // setter goes through tracker(), so a tracker set by way of the registry also reaches
    // changed() and moves the target generation.
    r.component<ImageTarget, ArTarget>("ImageTarget")
        .property("tracker", static_cast<Ref<ImageTracker> (ImageTarget::*)() const>(&ImageTarget::trackerRef),
                  static_cast<void (ImageTarget::*)(Ref<ImageTracker>)>(&ImageTarget::trackerRef));
    r.component<ObjectTarget, ArTarget>("ObjectTarget")
        .property("tracker", static_cast<Ref<ObjectTracker> (ObjectTarget::*)() const>(&ObjectTarget::trackerRef),
                  static_cast<void (ObjectTarget::*)(Ref<ObjectTracker>)>(&ObjectTarget::trackerRef));
}

}  // namespace engine::ar
