/*
 * Switches the home screen between its home, personal and scanning looks. onCreate finds the nodes
 * and stores the instance that menu entries use to start scanning; onFirstFrame fades out the
 * loading cover, binds the buttons and shows the home look. A tab click restyles the buttons
 * through look, shows or hides the content through panels and then calls the function installed
 * for starting or closing the scan. Nodes may be missing from the scene, so they are tested before
 * use.
 */
#include "app/windows/UIMainWindow.h"

#include "app/windows/UILoadPermission.h"
#include "app/windows/UIMainMenu.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/runtime/Tween.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;

namespace {

// A missing node and a node without the component both give null, so callers have one case to
// test.
template <class C>
C* componentAt(UINode& root, const char* path) {
    engine::SceneObject* o = root.gObject(path);
    return o ? o->getComponent<C>() : nullptr;
}

}  // namespace

void UIMainWindow::onCreate() {
    instance = this;
    LoadingBG = gObject("LoadingBG");
    MainButton = (*this)["BottomBG/MainButton"];
    ScanButton = (*this)["BottomBG/ScanButton"];
    PersonalButton = (*this)["BottomBG/PersonalButton"];
    BottomBG = componentAt<engine::Image>(*this, "BottomBG");
    MainPanel = gObject("MainPanel");
    ScanPanel = gObject("ScanPanel");
    PersonalPanel = gObject("PersonalPanel");
    if (PersonalPanel) {
        // Paths below the panel are looked up through a UINode, so the panel is given one when it
        // has none.
        UINode* personal = PersonalPanel->getComponent<UINode>();
        if (!personal) personal = PersonalPanel->addComponent<UINode>();
        privacyAgreementBtn = (*personal)["ContentBG/PrivacyAgreement"];
        versionNumber = componentAt<engine::Text>(*personal, "versionNumber");
    }
    officialWebsitetBtn = (*this)["AboutUsPanel/AboutScrollRect/Viewport/UsContent/官网地址内容/Image"];
    if (!officialWebsitetBtn && PersonalPanel) {
        // The about panel may sit inside the personal panel.
        if (UINode* personal = PersonalPanel->getComponent<UINode>()) {
            officialWebsitetBtn = (*personal)["AboutUsPanel/AboutScrollRect/Viewport/UsContent/官网地址内容/Image"];
        }
    }
    if (!MainButton || !ScanButton || !PersonalButton || !BottomBG || !MainPanel || !PersonalPanel) {
        engine::Log::Error("UIMainWindow lacks one of \"BottomBG\" with its three buttons, \"MainPanel\", \"PersonalPanel\"");
    }

    sceneObject().addComponent<UIMainMenu>();
    if (MainPanel) {
        MainPanelCanvas = MainPanel->getComponent<engine::CanvasGroup>();
        if (!MainPanelCanvas) MainPanelCanvas = MainPanel->addComponent<engine::CanvasGroup>();
    }
    // Hiding the tab does not end the use of its handler: a menu entry's jump calls ScanClickEvent
    // directly.
    if (ScanButton) ScanButton->active(false);
    if (BottomBG) {
        if (auto* r = BottomBG->sceneObject().rectTransform()) r->sizeDelta = {713, 274};
    }
}

void UIMainWindow::onDestroy() {
    // A newer window may already have put itself in instance; an older one that goes later must
    // not clear it.
    if (instance.get() == this) instance.reset();
}

void UIMainWindow::onFirstFrame() {
    if (LoadingBG) {
        engine::CanvasGroup* fade = LoadingBG->getComponent<engine::CanvasGroup>();
        if (!fade) fade = LoadingBG->addComponent<engine::CanvasGroup>();
        engine::Ref<engine::CanvasGroup> f(fade);
        engine::Ref<engine::SceneObject> cover = LoadingBG;
        // The cover is switched off only in onComplete, as doing it at once would cut the fade.
        // The callbacks test their references, since the cover may be gone while the tween runs.
        engine::Tweens::fade(
            *fade, [f] { return f ? f->alpha : 0.0f; }, [f](float a) { if (f) f->alpha = a; }, 0.0f, 0.05f)
            .onComplete([cover] {
                if (cover) cover->setActive(false);
            });
    }
    engine::Ref<UIMainWindow> self(this);
    const struct {
        UINode* button;
        void (UIMainWindow::*handler)();
    } tabs[] = {{MainButton.get(), &UIMainWindow::MainClickEvent},
                {ScanButton.get(), &UIMainWindow::ScanClickEvent},
                {PersonalButton.get(), &UIMainWindow::PersonalClickEvent}};
    for (const auto& t : tabs) {
        if (!t.button) continue;
        // Copied out so that the click callback holds the value itself; t refers into tabs, which
        // is gone once this method returns.
        auto handler = t.handler;
        t.button->UIbtn()->bindonClick = [self, handler](GeneralUIBtn*) {
            if (self) (self.get()->*handler)();
        };
    }
    InitMainCanvas();
    if (privacyAgreementBtn) {
        privacyAgreementBtn->UIbtn()->bindonClick = [](GeneralUIBtn*) {
            UILoadPermission::OpenPolicyPage();
            engine::Log::Info("跳转隐私政策页面");
        };
    }
    if (officialWebsitetBtn) {
        officialWebsitetBtn->UIbtn()->bindonClick = [](GeneralUIBtn*) {
            OpenWebSite();
            engine::Log::Info("跳转官网页面");
        };
    }
    if (versionNumber) versionNumber->text = "V" + engine::Device::current().appVersion();
}

bool UIMainWindow::OpenWebSite() {
    auto url = engine::DeploymentSettings::current().get(kWebSiteUrlSetting);
    if (!url || url->empty()) {
        engine::Log::Error("The web site has no address (deployment setting \"{0}\")", kWebSiteUrlSetting);
        return false;
    }
    return engine::Device::current().openURL(*url);
}

void UIMainWindow::look(UINode* button, TabLook look, bool pop) {
    if (!button) return;
    const bool selected = look == TabLook::Selected;
    button->UIbtn()->mouseEnabled(look == TabLook::Unselected);
    // The button's own image and its first child are alternatives: the child shows when selected,
    // the image otherwise.
    if (auto* image = button->sceneObject().getComponent<engine::Image>()) image->enabled(!selected);
    if (button->transform().childCount() > 0) button->transform().getChild(0)->sceneObject().setActive(selected);
    if (pop) {
        engine::Transform& t = button->transform();
        // Grows to 1.1 and shrinks back to 1. t belongs to the button, so b is tested first: t
        // would dangle if the button went during the first tween.
        engine::Tweens::scale(t, {1.1f, 1.1f, 1.1f}, 0.2f).onComplete([&t, b = engine::Ref<UINode>(button)] {
            if (b) engine::Tweens::scale(t, {1, 1, 1}, 0.2f);
        });
    }
}

void UIMainWindow::panels(bool mainShown, bool personalShown, bool bottomShown) {
    // The bar's background only: its tab buttons stay, so that either tab leaves scanning.
    if (BottomBG) BottomBG->enabled(bottomShown);
    // The home panel stays active and is only made invisible and unresponsive: an entry's tasks
    // end when it goes inactive, so switching the panel off would stop a running download.
    if (MainPanel) MainPanel->setActive(true);
    if (MainPanelCanvas) {
        MainPanelCanvas->alpha = mainShown ? 1.0f : 0.0f;
        MainPanelCanvas->interactable = mainShown;
        MainPanelCanvas->blocksRaycasts = mainShown;
    }
    if (ScanPanel) ScanPanel->setActive(false);
    if (PersonalPanel) PersonalPanel->setActive(personalShown);
}

void UIMainWindow::InitMainCanvas() {
    look(MainButton.get(), TabLook::Selected);
    look(PersonalButton.get(), TabLook::Unselected);
    if (ScanButton) ScanButton->UIbtn()->mouseEnabled(true);
    panels(true, false, true);
}

void UIMainWindow::MainClickEvent() {
    look(MainButton.get(), TabLook::Selected, true);
    look(PersonalButton.get(), TabLook::Unselected);
    if (ScanButton) ScanButton->UIbtn()->mouseEnabled(true);
    panels(true, false, true);
    // Runs on each press, also when coming from the personal tab with no scan under way, so the
    // installed function has to cope with that.
    if (closeContentManager) closeContentManager();
}

void UIMainWindow::PersonalClickEvent() {
    look(MainButton.get(), TabLook::Unselected);
    look(PersonalButton.get(), TabLook::Selected, true);
    if (ScanButton) ScanButton->UIbtn()->mouseEnabled(true);
    panels(false, true, true);
    if (closeContentManager) closeContentManager();
}

void UIMainWindow::ScanClickEvent() {
    look(MainButton.get(), TabLook::Scanning);
    look(PersonalButton.get(), TabLook::Scanning);
    if (ScanButton) ScanButton->UIbtn()->mouseEnabled(false);
    panels(false, false, false);
    // A function that was not installed and one that returns false end in the same message.
    if (!enterMainLogic || !enterMainLogic()) engine::Log::Error("Scanning cannot start: there is no root frame");
}

}  // namespace Com::Ostrel::App
