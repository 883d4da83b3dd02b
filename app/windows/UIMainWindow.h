#pragma once
// The home screen of the main scene: a bottom bar with the home, scan and personal tabs, the
// home panel with the content menu, and the personal panel with the privacy link, the web
// site link and the version. Starting scanning hands over to the main logic; the home and
// personal tabs close it. While scanning, the window is see-through: the camera picture
// shows behind the scan overlay.
#include <functional>

#include "clientframe/node/UINode.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::App {

class UIMainWindow : public OstrelClientFrame::UINode {
public:
    static constexpr const char* kWindowName = "UIMainWindow";
    // The deployment setting with the web site's address (the privacy page is the consent
    // window's "privacyPolicyUrl").
    static constexpr const char* kWebSiteUrlSetting = "webSiteUrl";

    inline static engine::Ref<UIMainWindow> instance;

    engine::Ref<engine::SceneObject> LoadingBG;
    engine::Ref<OstrelClientFrame::UINode> MainButton;
    engine::Ref<OstrelClientFrame::UINode> ScanButton;
    engine::Ref<OstrelClientFrame::UINode> PersonalButton;
    engine::Ref<engine::Image> BottomBG;
    engine::Ref<engine::SceneObject> MainPanel;
    engine::Ref<engine::SceneObject> ScanPanel;
    engine::Ref<engine::SceneObject> PersonalPanel;
    engine::Ref<engine::CanvasGroup> MainPanelCanvas;
    engine::Ref<OstrelClientFrame::UINode> privacyAgreementBtn;
    engine::Ref<OstrelClientFrame::UINode> officialWebsitetBtn;
    engine::Ref<engine::Text> versionNumber;

    void MainClickEvent();
    void ScanClickEvent();
    void PersonalClickEvent();
    // The first frame's look: the home tab selected, no pop, nothing closed.
    void InitMainCanvas();

    static bool OpenWebSite();

    // What the tabs ask of scanning, installed by the frame (app/frame comes after the
    // windows): start it, false when there is no root frame to start it; and stop it.
    inline static std::function<bool()> enterMainLogic;
    inline static std::function<void()> closeContentManager;

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;

private:
    enum class TabLook { Selected, Unselected, Scanning };
    static void look(OstrelClientFrame::UINode* button, TabLook look, bool pop = false);
    void panels(bool mainShown, bool personalShown, bool bottomShown);
};

}  // namespace Com::Ostrel::App
