#pragma once
// The app's tracker on the AR session: every image or 3D object entry of the content catalog
// becomes an engine target on an anchor node ("ImageTarget-" / "ModelTarget-" + name), and the
// engine's found and lost notifications reach the subscribers with the target's name.
//
// Target files come from the catalog (type, name, targetfiles): an image target reads
// name + "." + targetfiles[0], an object target targetfiles[0] with the further elements as its
// extra files. They are looked for in the writable data folder's "target/" first, else in the
// packaged data folder's "target/"; the first file decides the folder for all of an entry's
// files. The names come from downloaded tables, so each must be a plain file name: an entry
// with a name or file that could leave the folder is refused with a log line, and so is an
// image or object entry without target files. Refused entries get no anchor.
//
// The targets follow the installed sets: when a set is installed, updated or removed while the
// app runs (UpdateResourceManager::InstalledSetsChanged), and at every InitARTracker, each
// target's file is looked for again, and a target whose file moved (from the packaged folder to
// the writable one, or back) or whose installed MD5 changed gets its new source: the AR
// session prepares its features again (on the workers, from the feature cache when that image
// was seen before) before it next looks at a camera frame.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ar/ArTarget.h"
#include "engine/core/Action.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

class OstrelVistraTracker : public WebARLogicFrame::OstrelARTracker {
public:
    engine::Ref<engine::ar::ImageTracker> imageTracker;
    std::vector<engine::Ref<engine::ar::ImageTarget>> imageTargets;
    engine::Ref<engine::ar::ObjectTracker> objectTracker;
    std::vector<engine::Ref<engine::ar::ObjectTarget>> objectTargets;
    engine::Action<const std::string&> targetFoundHandle;
    engine::Action<const std::string&> targetLostHandle;

    void InitARTracker() override;
    void StartARTracker(WebARLogicFrame::OstrelARCamera* camera) override;
    void BinderOnImageFound(TargetCallBack Callback) override;
    void BinderOnImageLost(TargetCallBack Callback) override;
    void StartImageTracker() override;
    void StopImageTracker() override;
    void StartModelTracker() override;
    void StopModelTracker() override;

    // The child node "NormalTracker", made when missing.
    OstrelClientFrame::GameNode* NormalTracker();

    // Gives every target whose file moved or changed since its source was set its new source.
    void FollowInstalledFiles();

protected:
    void onDestroy() override;

private:
    struct Source {
        engine::ar::TargetKind kind = engine::ar::TargetKind::Image;
        engine::ar::TargetFileSource file;
        std::string md5;  // of the file, as its installed list gives it (empty when none does)
    };
    // The target an entry gets, or nothing for an entry that has none (logged unless `quiet`).
    static std::optional<Source> sourceOf(const WebARLogicFrame::DisplayInfo& info, bool quiet);
    void subscribe(engine::ar::ArTarget* target);
    engine::Action<>::Token installedToken_{};
    std::map<std::string, std::string> md5s_;  // target name -> the MD5 its source was set for
};

}  // namespace Com::Ostrel::App
