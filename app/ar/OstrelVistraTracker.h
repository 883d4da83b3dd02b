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
#include <string>
#include <vector>

#include "engine/ar/ArTarget.h"
#include "engine/core/Action.h"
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

private:
    void subscribe(engine::ar::ArTarget* target);
};

}  // namespace Com::Ostrel::App
