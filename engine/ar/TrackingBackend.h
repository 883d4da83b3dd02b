#pragma once
// What the AR session asks of a tracking backend: the scripted source (tests and demos) and
// the image tracker that looks at real camera frames sit behind this one interface.
//
// Everything here is called on the main thread, in the frame's AR phase. A backend that does
// heavy work hands it to the engine's workers and reports what it found on a later frame, and
// names the frame it found it in (seenIn); submitFrame() never blocks. Conventions (intrinsics, target plane, poses): ArConventions.h.
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/ArConventions.h"

namespace engine::ar {

// One camera frame: RGBA, 8 bits a channel, row 0 at the top.
struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint64_t index = 0;  // counts the frames of a source, from 1
    double time = 0;          // app time the frame arrived
    CameraIntrinsics intrinsics;
};

enum class TargetKind { Image, Object };

// A target the session knows: its name, kind and files.
struct TargetDefinition {
    std::string name;
    TargetKind kind = TargetKind::Image;
    std::filesystem::path file;                    // the image (or the object target's main file)
    std::vector<std::filesystem::path> extraFiles;  // more files of an object target
    float scale = 1.0f;                             // the target's width in world units
};

// A target seen in the latest processed frame.
struct TrackedTarget {
    std::string name;
    glm::mat4 cameraFromTarget{1.0f};
};

class TrackingBackend {
public:
    virtual ~TrackingBackend() = default;

    // The targets to look for; replaces the earlier set. Preparing them (features, caches) may
    // take a while: a backend does it off the main thread and looks for them once ready.
    virtual void setTargets(std::vector<TargetDefinition> targets) = 0;
    // Image or object tracking switched on or off; a switched-off kind reports nothing.
    virtual void enable(TargetKind kind, bool on) = 0;
    // A new camera frame (never blocks; a frame that arrives while another is being worked on
    // replaces the one waiting).
    virtual void submitFrame(std::shared_ptr<const CameraFrame> frame) = 0;
    // The targets tracked now, each with its pose; the session raises found and lost from the
    // changes between calls.
    virtual std::vector<TrackedTarget> tracked() = 0;
    // Forget every tracked target (the next call to tracked() reports none).
    virtual void reset() = 0;
    // The camera frame that what tracked() reports was seen in, while this backend looks at
    // camera frames; the session shows that picture with those poses, so that a model never
    // swims against the picture under it. nullptr: the backend is not looking at frames now
    // (a scripted source, a switched-off or still preparing tracker, one that has not finished
    // a look since its targets changed), and the newest frame is shown.
    virtual std::shared_ptr<const CameraFrame> seenIn() const { return nullptr; }
};

}  // namespace engine::ar
