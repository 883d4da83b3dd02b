/*
 * Keeps the current ArSystem informed of a target component: creation lists it, destruction
 * removes it, and the setters store their value before calling changed(). Without a current system
 * only the value is stored.
 */
#include "engine/ar/ArTarget.h"

#include "engine/ar/ArSystem.h"

namespace engine::ar {

void ArTarget::onCreate() {
    if (ArSystem::hasCurrent()) ArSystem::current().addTarget(this);
}

void ArTarget::onDestroy() {
    if (ArSystem::hasCurrent()) ArSystem::current().removeTarget(this);
}

void ArTarget::changed() {
    if (!ArSystem::hasCurrent()) return;
    ArSystem::current().addTarget(this);  // a target set up before its object was first active
    // addTarget moves the counter only for a newly listed target, so an edit to a listed one needs
    // this.
    ArSystem::current().targetsChanged();
}

void ArTarget::fileSource(TargetFileSource source) {
    source_ = std::move(source);
    changed();
}

void ImageTarget::tracker(ImageTracker* value) {
    tracker_ = value;
    changed();
}

void ObjectTarget::tracker(ObjectTracker* value) {
    tracker_ = value;
    changed();
}

}  // namespace engine::ar
