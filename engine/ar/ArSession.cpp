/*
 * Runs one AR session: each update turns camera frames and backend reports into found and lost
 * events, camera or anchor poses, and the picture on screen. Targets and tracker switches are
 * brought up to date first, because gathering the tracked targets depends on both. The definitions
 * and their components sit in two parallel vectors that are rebuilt together. Backends are told of
 * targets and switches only when these change, so one that joins later is given the current state
 * in addBackend.
 */
#include "engine/ar/ArSession.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>

#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Camera.h"

namespace engine::ar {

namespace {

// Position and rotation of a rigid matrix (any scale in it is dropped).
void placeTransform(Transform& t, const glm::mat4& m) {
    glm::mat3 r(m);
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(r[i]);
        // Unit columns are what quat_cast needs; a zero column is left alone rather than divided
        // by zero. The matrices passed in here are proper rotations, since the Z flip and the
        // oriented pose each have determinant −1 and cancel out.
        if (len > 0) r[i] /= len;
    }
    t.position(glm::vec3(m[3]));
    t.rotation(glm::normalize(glm::quat_cast(r)));
}

// Leaves out the object's scale, so a scaled anchor does not stretch the distance between camera
// and target.
glm::mat4 rigidMatrix(const Transform& t) {
    return glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
}

// Keeps an exception from one target's subscribers from ending the update before the other
// targets, poses and picture are handled.
template <class F>
void runGuarded(const std::string& what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error("{0} failed: {1}", what, e.what());
    }
}

}  // namespace

void ArSession::onCreate() {
    if (!ArSystem::hasCurrent()) return;
    ArSystem::current().addSession(this);
    for (auto& b : ArSystem::current().makeBackends()) addBackend(std::move(b));
}

void ArSession::onDestroy() {
    newest_.reset();
    shown_.reset();
    if (ArSystem::hasCurrent()) {
        ArSystem::current().removeSession(this);
        if (auto* r = cameraImageRenderer()) r->clear();
    }
}

void ArSession::addBackend(std::unique_ptr<TrackingBackend> backend) {
    if (!backend) return;
    // refreshTargets and applyTrackers push only changes, so without these calls a new backend
    // would know nothing until the next change.
    backend->setTargets(recognisable());
    backend->enable(TargetKind::Image, imageOn_);
    backend->enable(TargetKind::Object, objectOn_);
    backends_.push_back(std::move(backend));
}

CameraDevice* ArSession::cameraDevice() const { return sceneObject().getComponentInChildren<CameraDevice>(); }
CameraImageRenderer* ArSession::cameraImageRenderer() const {
    return sceneObject().getComponentInChildren<CameraImageRenderer>();
}
ImageTracker* ArSession::imageTracker() const { return sceneObject().getComponentInChildren<ImageTracker>(); }
ObjectTracker* ArSession::objectTracker() const { return sceneObject().getComponentInChildren<ObjectTracker>(); }

std::vector<std::string> ArSession::trackedTargets() const {
    std::vector<std::string> out;
    for (const auto& l : tracked_) out.push_back(l.name);
    return out;
}

bool ArSession::hasTarget(const std::string& name) const {
    return std::any_of(definitions_.begin(), definitions_.end(), [&](const TargetDefinition& d) { return d.name == name; });
}

ArTarget* ArSession::targetNamed(const std::string& name) const {
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        // The same index serves both vectors. The result is also nullptr when the component has
        // been destroyed since the list was built.
        if (definitions_[i].name == name) return definitionTargets_[i].get();
    }
    return nullptr;
}

void ArSession::refreshTargets() {
    if (!ArSystem::hasCurrent()) return;
    ArSystem& system = ArSystem::current();
    // The list is fetched before the generation is read, as ArSystem holds both as mutable state
    // and fetching may itself move the generation.
    const auto targets = system.targets();
    if (system.targetsGeneration() == targetsGeneration_) return;
    targetsGeneration_ = system.targetsGeneration();

    std::vector<TargetDefinition> defs;
    std::vector<Ref<ArTarget>> owners;
    std::set<std::string> names;
    for (ArTarget* t : targets) {
        ArTracker* tracker = t->trackerComponent();
        // Skips targets that belong to another session or hang under a tracker of the other kind.
        if (!tracker || tracker->session() != this || tracker->kind() != t->kind()) continue;
        const TargetFileSource& src = t->fileSource();
        if (src.targetName.empty()) continue;
        if (!names.insert(src.targetName).second) {
            Log::Warning("AR target \"{0}\" is given twice; the first one counts", src.targetName);
            continue;
        }
        TargetDefinition d;
        d.name = src.targetName;
        d.kind = t->kind();
        d.scale = src.scale;
        // A name from the previous list logs no path or file problem again, so adding one target
        // does not repeat the messages of all the others.
        const bool known = std::any_of(definitions_.begin(), definitions_.end(),
                                       [&](const TargetDefinition& old) { return old.name == d.name; });
        auto file = system.resolveTargetPath(src.pathKind, src.path);
        // A path that cannot be resolved leaves the file empty but keeps the definition, so the
        // scripted source can still report the target.
        if (file) {
            d.file = *file;
            std::error_code ec;
            if (!known && !std::filesystem::is_regular_file(d.file, ec)) {
                Log::Warning("AR target \"{0}\": no file at {1}; it cannot be recognised in camera frames", d.name,
                             d.file.string());
            }
        } else if (!known) {
            Log::Error("AR target \"{0}\": {1}", d.name, file.error().text());
        }
        if (d.kind == TargetKind::Object) {
            for (const auto& extra : src.extraPaths) {
                auto p = system.resolveTargetPath(src.pathKind, extra);
                if (p) d.extraFiles.push_back(*p);
                else if (!known) Log::Error("AR target \"{0}\": {1}", d.name, p.error().text());
            }
        }
        defs.push_back(std::move(d));
        owners.emplace_back(t);
    }
    // Both lists are replaced together, since targetNamed relies on equal indices.
    definitions_ = std::move(defs);
    definitionTargets_ = std::move(owners);
    scripted_->setTargets(definitions_);
    for (auto& b : backends_) b->setTargets(recognisable());
}

std::vector<TargetDefinition> ArSession::recognisable() const {
    std::vector<TargetDefinition> out;
    for (const auto& d : definitions_) {
        std::error_code ec;
        if (!d.file.empty() && std::filesystem::is_regular_file(d.file, ec)) out.push_back(d);
    }
    return out;
}

void ArSession::applyTrackers() {
    ImageTracker* image = imageTracker();
    ObjectTracker* object = objectTracker();
    const bool imageOn = image && image->isOn();
    const bool objectOn = object && object->isOn();
    // trackersKnown_ makes the first call go through even when both trackers are off, which would
    // otherwise look like no change.
    if (trackersKnown_ && imageOn == imageOn_ && objectOn == objectOn_) return;
    trackersKnown_ = true;
    imageOn_ = imageOn;
    objectOn_ = objectOn;
    scripted_->enable(TargetKind::Image, imageOn);
    scripted_->enable(TargetKind::Object, objectOn);
    for (auto& b : backends_) {
        b->enable(TargetKind::Image, imageOn);
        b->enable(TargetKind::Object, objectOn);
    }
}

void ArSession::update(double time) {
    refreshTargets();
    applyTrackers();

    // 1. The camera frame.
    CameraDevice* device = cameraDevice();
    if (device) {
        // No frame from an open device just means nothing new yet, so the last one stays; only a
        // closed or absent device drops it.
        if (auto frame = device->update(time)) {
            newest_ = frame;
            for (auto& b : backends_) b->submitFrame(frame);
        } else if (!device->isOpen()) {
            newest_.reset();
        }
    } else {
        newest_.reset();
    }

    // 2. What is tracked now.
    std::vector<Live> now;
    auto gather = [&](TrackingBackend& backend) {
        for (auto& t : backend.tracked()) {
            // The earlier report wins: if the scripted source and a backend both report "A", the
            // scripted pose is used.
            if (std::any_of(now.begin(), now.end(), [&](const Live& l) { return l.name == t.name; })) continue;
            ArTarget* target = targetNamed(t.name);
            if (!target) continue;
            const bool on = target->kind() == TargetKind::Image ? imageOn_ : objectOn_;
            // Checked here as well as in the backends, so switching a tracker off loses its
            // targets in this same update, even if a backend still reports them.
            if (!on) continue;
            now.push_back({t.name, Ref<ArTarget>(target), t.cameraFromTarget});
        }
    };
    gather(*scripted_);
    for (auto& b : backends_) gather(*b);

    // 3. Lost, then found; the targets already tracked keep their order.
    auto contains = [](const std::vector<Live>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const Live& l) { return l.name == name; });
    };
    // The loops below walk local lists, because callbacks run in the middle of them. With A and B
    // tracked before and C and B reported now, A is lost, B is kept first and C is found, giving
    // B, C.
    std::vector<Live> previous = std::move(tracked_);
    std::vector<Live> next;
    for (auto& old : previous) {
        if (contains(now, old.name)) continue;
        Log::Info("AR target lost: {0}", old.name);
        // A target destroyed while tracked is dropped without a callback.
        if (ArTarget* t = old.target.get()) {
            t->tracked_ = false;
            runGuarded("Target lost of \"" + old.name + "\"", [&] { t->targetLost(); });
        }
    }
    for (auto& old : previous) {
        for (auto& l : now) {
            // The entry is taken from the new list, so a target that stays tracked gets its fresh
            // pose.
            if (l.name == old.name && l.target) next.push_back(l);
        }
    }
    for (auto& l : now) {
        // The reference is tested again because a targetLost subscriber may have destroyed the
        // target.
        if (contains(previous, l.name) || !l.target) continue;
        next.push_back(l);
        Log::Info("AR target found: {0}", l.name);
        ArTarget* t = l.target.get();
        t->tracked_ = true;
        runGuarded("Target found of \"" + l.name + "\"", [&] { t->targetFound(); });
    }
    // A subscriber may have destroyed a target.
    std::erase_if(next, [](const Live& l) { return !l.target; });
    tracked_ = std::move(next);
    if (!contains(tracked_, worldCentre_)) worldCentre_.clear();

    // 4. Poses, and the picture they were seen in.
    movePoses();
    showPicture();
}

void ArSession::showPicture() {
    CameraImageRenderer* renderer = cameraImageRenderer();
    std::shared_ptr<const CameraFrame> picture = newest_;
    if (picture) {
        // Backends are asked only while there is a camera frame, so closing the camera clears the
        // picture even if a backend still holds an older one. The first backend that names a frame
        // decides.
        for (const auto& b : backends_) {
            if (auto seen = b->seenIn()) {
                picture = std::move(seen);
                break;
            }
        }
    }
    // Compares frame pointers, so a frame already on screen is not sent to the renderer again.
    if (picture == shown_) return;
    shown_ = std::move(picture);
    if (!renderer) return;
    if (!shown_) {
        renderer->clear();
        return;
    }
    renderer->show(*shown_);
    // The AR camera sees what the cover-cropped picture shows.
    if (Camera* camera = Camera::main(); camera && shown_->intrinsics.fy > 0) {
        // For a 640 × 480 frame with a 60° horizontal view on a 1920 × 1080 screen, the cover
        // scale is 3, 360 rows stay visible and the vertical field of view is about 36°.
        camera->fieldOfView = mainCameraVerticalFov(shown_->intrinsics, camera->pixelWidth(), camera->pixelHeight());
    }
}

void ArSession::movePoses() {
    // With nothing tracked, the camera and the anchors stay where they were last put.
    if (tracked_.empty()) return;
    Camera* camera = Camera::main();
    if (anchorsFollowTargets || !camera) {
        worldCentre_.clear();
        if (!camera) return;
        const glm::mat4 cam = rigidMatrix(camera->transform());
        for (auto& l : tracked_) placeTransform(l.target->transform(), anchorForCamera(cam, l.pose));
        return;
    }
    // The centre is kept until it is lost, so finding a second target does not make the camera
    // jump to another anchor.
    if (worldCentre_.empty()) worldCentre_ = tracked_.front().name;
    for (auto& l : tracked_) {
        if (l.name != worldCentre_) continue;
        // With an unrotated anchor at the origin and the default facing pose at 1.5, the camera
        // lands at (0, 1.5, 0), looking straight down at the page.
        placeTransform(camera->transform(), cameraForTarget(rigidMatrix(l.target->transform()), l.pose));
    }
    // Must be read after the camera has moved; the old matrix would place the other anchors by the
    // previous frame's view.
    const glm::mat4 cam = rigidMatrix(camera->transform());
    for (auto& l : tracked_) {
        if (l.name != worldCentre_) placeTransform(l.target->transform(), anchorForCamera(cam, l.pose));
    }
}

}  // namespace engine::ar
