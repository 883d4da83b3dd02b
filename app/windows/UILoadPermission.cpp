/*
 * Decides at start-up whether to ask for consent or go straight on to the loading scene.
 * onFirstFrame binds the pop-up's buttons and reads the stored answer; the way on, with or without
 * a question, runs through startLoading, which lets a single load start. Agreeing first shrinks
 * the pop-up, so the load then begins from the tween's completion.
 */
#include "app/windows/UILoadPermission.h"

#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/device/Settings.h"
#include "engine/runtime/Tween.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;

void UILoadPermission::onFirstFrame() {
    UINode* policy = require("PrivatePolicy");
    if (!policy) {
        // A window without its pop-up cannot ask: start-up must not stop here silently.
        startLoading();
        return;
    }
    PrivatePolicy = &policy->sceneObject();
    if (UINode* pop = policy->require("Pop")) {
        const struct {
            const char* name;
            void (UILoadPermission::*handler)();
        } buttons[] = {{"ButtonPolicy", &UILoadPermission::PolicyUrl},
                       {"ButtonAgree", &UILoadPermission::PrivateAgree},
                       {"ButtonRefuse", &UILoadPermission::RefusePrivate}};
        engine::Ref<UILoadPermission> self(this);
        for (const auto& b : buttons) {
            UINode* node = pop->require(b.name);
            // A missing button is passed over and the others still get their handlers.
            if (!node) continue;
            // Copied out of the local table, which is gone by the time a click comes.
            auto handler = b.handler;
            node->UIbtn()->bindonClick = [self, handler](GeneralUIBtn*) {
                if (self) (self.get()->*handler)();
            };
        }
    }
    if (engine::Settings::current().getInt(kConsentKey) == 0) {
        PrivatePolicy->setActive(true);
        engine::Log::Info("显示隐私政策弹窗");
    } else {
        PrivatePolicy->setActive(false);
        startLoading();
    }
}

// Returns false when the address is absent or empty, otherwise what openURL reports. It uses no
// window state, so it can be called without an instance.
bool UILoadPermission::OpenPolicyPage() {
    auto url = engine::DeploymentSettings::current().get(kPolicyUrlSetting);
    if (!url || url->empty()) {
        engine::Log::Error("The privacy policy page has no address (deployment setting \"{0}\")", kPolicyUrlSetting);
        return false;
    }
    return engine::Device::current().openURL(*url);
}

void UILoadPermission::PolicyUrl() { OpenPolicyPage(); }

void UILoadPermission::PrivateAgree() {
    // A second tap while the pop-up shrinks changes nothing.
    if (agreeing_ || loading_) return;
    agreeing_ = true;
    // Stored before the shrink, so the answer does not depend on the tween reaching its end.
    engine::Settings::current().setInt(kConsentKey, 1);
    // Only the first child is shrunk; with no child, the completion step runs at once.
    engine::Transform* body = PrivatePolicy && PrivatePolicy->transform().childCount() > 0
                                  ? PrivatePolicy->transform().getChild(0)
                                  : nullptr;
    engine::Ref<UILoadPermission> self(this);
    auto done = [self] {
        // Runs up to 0.3 s after the tap, so the window is checked again.
        if (!self) return;
        if (self->PrivatePolicy) self->PrivatePolicy->setActive(false);
        self->startLoading();
    };
    if (!body) {
        done();
        return;
    }
    engine::Tweens::scale(*body, {0, 0, 0}, 0.3f).onComplete(done);
}

void UILoadPermission::RefusePrivate() {
    engine::Log::Info("拒绝隐私政策");
    engine::Device::current().quit();
}

void UILoadPermission::startLoading() {
    if (loading_) return;
    // Set before the task starts and not cleared, so later calls do nothing.
    loading_ = true;
    startTask("LoadSceneAsync", LoadSceneAsync());
}

engine::FrameTask<> UILoadPermission::LoadSceneAsync() {
    // A load can fail in two ways: by an exception when it is started, caught here, or by the
    // status returned once the wait is over.
    try {
        asyncOperation = engine::SceneManager::LoadSceneAsync("LoadingScene", engine::LoadSceneMode::Single);
    } catch (const std::exception& e) {
        // The app stays in the start scene with the pop-up hidden.
        engine::Log::Error("UILoadPermission: \"LoadingScene\" cannot be loaded: {0}", e.what());
        co_return;
    }
    // The local copy keeps the operation alive during the wait, even if the public member is
    // reassigned.
    auto op = asyncOperation;
    const engine::Status loaded = co_await op;
    if (!loaded) engine::Log::Error("UILoadPermission: \"LoadingScene\" cannot be loaded: {0}", loaded.error().why);
}

}  // namespace Com::Ostrel::App
