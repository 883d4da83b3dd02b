#pragma once
// Target components: added to any scene object (the anchor), they give the AR session one
// target to look for, read from a file source, and tell when it is found and lost. While the
// target is tracked the session moves the anchor with it (or, in world mode, keeps the
// world-centre target's anchor still and moves the camera instead).
//
// The file source: a path kind (an absolute file-system path, or a path relative to the
// packaged data folder, checked to stay inside it), the path, the target's name and its scale
// (its width in world units); object targets add the paths of their extra files. The name
// given in the source is the name of the loaded target once the source is set.
#include <string>
#include <vector>

#include "engine/ar/ArTracker.h"
#include "engine/core/Action.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine::ar {

enum class TargetPathKind { Absolute, PackagedRelative };

struct TargetFileSource {
    TargetPathKind pathKind = TargetPathKind::PackagedRelative;
    std::string path;
    std::string targetName;
    float scale = 1.0f;
    std::vector<std::string> extraPaths;  // object targets only
};

class ArTarget : public Component {
public:
    virtual TargetKind kind() const = 0;
    virtual ArTracker* trackerComponent() const = 0;

    // Raised on the main thread in the frame's AR phase when the session begins or stops
    // tracking the target.
    Action<> targetFound;
    Action<> targetLost;

    const TargetFileSource& fileSource() const { return source_; }
    void fileSource(TargetFileSource source);
    // The name of the loaded target: the source's target name once a source is set.
    const std::string& loadedTargetName() const { return source_.targetName; }
    bool isTracked() const { return tracked_; }

protected:
    void onCreate() override;
    void onDestroy() override;
    void changed();

private:
    friend class ArSession;
    TargetFileSource source_;
    bool tracked_ = false;
};

class ImageTarget : public ArTarget {
public:
    TargetKind kind() const override { return TargetKind::Image; }
    ArTracker* trackerComponent() const override { return tracker_.get(); }
    ImageTracker* tracker() const { return tracker_.get(); }
    void tracker(ImageTracker* value);
    // For templates: the tracker as a reference field.
    Ref<ImageTracker> trackerRef() const { return tracker_; }
    void trackerRef(Ref<ImageTracker> value) { tracker(value.get()); }

private:
    Ref<ImageTracker> tracker_;
};

class ObjectTarget : public ArTarget {
public:
    TargetKind kind() const override { return TargetKind::Object; }
    ArTracker* trackerComponent() const override { return tracker_.get(); }
    ObjectTracker* tracker() const { return tracker_.get(); }
    void tracker(ObjectTracker* value);
    Ref<ObjectTracker> trackerRef() const { return tracker_; }
    void trackerRef(Ref<ObjectTracker> value) { tracker(value.get()); }

private:
    Ref<ObjectTracker> tracker_;
};

}  // namespace engine::ar
