#pragma once
// The privacy consent window of the start scene. At the first launch it shows the consent
// pop-up ("PrivatePolicy"/"Pop" with "ButtonPolicy", "ButtonAgree", "ButtonRefuse"); agreeing
// stores 1 under the setting "data", shrinks the pop-up away and loads "LoadingScene";
// refusing quits (the key stays unset, so the pop-up shows again next time). With consent
// stored, the window loads "LoadingScene" at once.
#include <memory>
#include <string>

#include "clientframe/node/UINode.h"
#include "engine/core/Operation.h"
#include "engine/core/FrameTask.h"

namespace Com::Ostrel::App {

class UILoadPermission : public OstrelClientFrame::UINode {
public:
    // The stored setting holding the consent: 0 or absent = not given, 1 = given.
    static constexpr const char* kConsentKey = "data";
    // The deployment setting with the privacy policy page's address.
    static constexpr const char* kPolicyUrlSetting = "privacyPolicyUrl";

    engine::Ref<engine::SceneObject> PrivatePolicy;
    std::shared_ptr<engine::Operation<>> asyncOperation;

    void PolicyUrl();
    void PrivateAgree();
    void RefusePrivate();
    engine::FrameTask<> LoadSceneAsync();

    // Opens the privacy policy page (shared with the main window's privacy button).
    static bool OpenPolicyPage();

protected:
    void onFirstFrame() override;

private:
    void startLoading();
    bool agreeing_ = false;
    bool loading_ = false;
};

}  // namespace Com::Ostrel::App
