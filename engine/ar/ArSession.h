#pragma once
// The AR session: the component on the root of the built-in template "AR Session (Vistra)".
// Below it sit a camera device with its camera image renderer, an image tracker and an object
// tracker, and the AR camera (the main camera that draws 3D over the picture).
//
// In each frame's AR phase (ArSystem runs every live session) it:
//   1. takes the camera device's new frame and hands it to every tracking backend;
//   2. gathers what the backends track (the scripted source first, then the others in the
//      order they were added; the first to report a name gives its pose), keeping only the
//      session's targets whose tracker is on;
//   3. raises targetLost on targets no longer tracked, then targetFound on targets tracked
//      anew (each in the order the backends reported them), on the main thread;
//   4. moves the camera or the anchors (ArConventions.h): in world mode the first tracked
//      target is the world centre, its anchor stays and the main camera takes the inverse
//      pose; every other tracked anchor takes its pose seen from the camera. With
//      anchorsFollowTargets the camera stays and every tracked anchor moves;
//   5. shows, through the camera image renderer, the picture those poses were seen in: the
//      frame a backend that looks at camera frames has its result from (TrackingBackend::
//      seenIn), else the newest frame. The picture is held until its tracking result is
//      there, so the model and the picture under it always belong to the same moment.
// The session's targets are the target components whose tracker belongs to it; their files
// are resolved when the list changes (a target added or removed, or a source set again, which
// makes the backends prepare every target afresh: set it again when its file's content changed). A target whose file is missing is logged once and goes
// to the scripted source alone: the backends that look at camera frames get the targets they
// can recognise.
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/ArTarget.h"
#include "engine/ar/CameraDevice.h"
#include "engine/ar/CameraImageRenderer.h"
#include "engine/ar/ScriptedTrackingBackend.h"
#include "engine/core/Component.h"

namespace engine::ar {

class ArSession : public Component {
public:
    static constexpr const char* kTemplateName = "AR Session (Vistra)";

    // The camera stays and each tracked anchor follows its target (instead of world mode).
    bool anchorsFollowTargets = false;

    // The scripted source, knowing the session's targets as they stand now.
    ScriptedTrackingBackend& scripted() {
        refreshTargets();
        return *scripted_;
    }
    const std::vector<std::unique_ptr<TrackingBackend>>& backends() const { return backends_; }
    // Adds a backend (besides the scripted source); it gets the session's targets at once.
    void addBackend(std::unique_ptr<TrackingBackend> backend);

    // The parts below the session (nullptr when the template lacks them).
    CameraDevice* cameraDevice() const;
    CameraImageRenderer* cameraImageRenderer() const;
    ImageTracker* imageTracker() const;
    ObjectTracker* objectTracker() const;

    // The names of the targets tracked now, in the order they were found.
    std::vector<std::string> trackedTargets() const;
    // The camera frame shown now (nullptr while the camera shows none).
    const std::shared_ptr<const CameraFrame>& shownFrame() const { return shown_; }
    // The world-centre target ("" while none is tracked or in follow mode).
    const std::string& worldCentre() const { return worldCentre_; }
    // The session's target definitions as handed to the backends.
    const std::vector<TargetDefinition>& targetDefinitions() const { return definitions_; }
    bool hasTarget(const std::string& name) const;

    // The AR update (ArSystem calls it in the AR phase).
    void update(double time);

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    struct Live {
        std::string name;
        Ref<ArTarget> target;
        glm::mat4 pose{1.0f};
    };
    void refreshTargets();
    std::vector<TargetDefinition> recognisable() const;
    void applyTrackers();
    void movePoses();
    void showPicture();
    ArTarget* targetNamed(const std::string& name) const;

    std::unique_ptr<ScriptedTrackingBackend> scripted_ = std::make_unique<ScriptedTrackingBackend>();
    std::vector<std::unique_ptr<TrackingBackend>> backends_;
    std::vector<TargetDefinition> definitions_;
    std::vector<Ref<ArTarget>> definitionTargets_;  // the component of each definition
    std::uint64_t targetsGeneration_ = ~std::uint64_t{0};
    bool imageOn_ = false, objectOn_ = false, trackersKnown_ = false;
    std::vector<Live> tracked_;
    std::string worldCentre_;
    std::shared_ptr<const CameraFrame> newest_;  // the camera's last frame
    std::shared_ptr<const CameraFrame> shown_;   // the frame the picture shows
};

}  // namespace engine::ar
