/*
 * Connects a scene to the backend reports in two ways. One component sends the guest login by
 * itself on its first frame; the other draws a small overlay and sends a login or a fixed scan
 * report when its buttons are clicked. Both add the network client to their own object and
 * initialise AppConfig before they send a report. Both reach the client through its shared
 * Instance and skip the report when that is empty.
 */
#include "app/frame/VersionSystem.h"

#include "app/backend/AccountNetManager.h"
#include "app/backend/AppConfig.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::App {

namespace {

constexpr int kUiLayer = 5;
constexpr float kMargin = 20;

// A rectangle hung from the top-left corner of its parent.
engine::SceneObject* topLeft(const char* name, engine::SceneObject* parent, float left, float top, float width, float height) {
    engine::SceneObject* o = engine::SceneObject::createUI(name, &parent->transform());
    o->layer(kUiLayer);
    engine::RectTransform* r = o->rectTransform();
    // With both anchors on one point, sizeDelta is the rectangle's full size, not an offset from
    // the parent's size.
    r->anchorMin = r->anchorMax = r->pivot = {0.0f, 1.0f};
    // UI y grows upward, so the distance from the top is negated: a top of 90 becomes an anchored
    // y of -90.
    r->anchoredPosition = {left, -top};
    r->sizeDelta = {width, height};
    return o;
}

engine::Text* addText(engine::SceneObject* o, const char* text, int size, engine::Color color) {
    auto* t = o->addComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = engine::TextAnchor::MiddleCenter;
    return t;
}

}  // namespace

void VersionSystem::onFirstFrame() {
    addComponent<AccountNetManager>();
    AppConfig::Init();
    if (AccountNetManager::Instance) AccountNetManager::Instance->GuestLogin();
    // Logged even when there was no client to log in with.
    engine::Log::Info("-----------------打开埋点----------------");
}

void TestFirstVersionSystem::onFirstFrame() {
    addComponent<AccountNetManager>();
    AppConfig::Init();

    engine::SceneObject* overlay = engine::SceneObject::createUI(kOverlayName, &transform());
    overlay->layer(kUiLayer);
    overlay->addComponent<engine::Canvas>()->sortingOrder = 1000;
    engine::SceneObject* label = topLeft("Label", overlay, kMargin, kMargin, 1080 - 2 * kMargin, 60);
    addText(label, kLabel, 28, engine::Color(1, 0, 0, 1))->alignment = engine::TextAnchor::MiddleLeft;
    makeButton(overlay, "StartButton", kStartButton, kMargin + 70)->getComponent<engine::Button>()->onClick.add(
        [this] { OnStartButton(); });
    // Tops are measured downward: the start button covers 90 to 140, so this one begins at 20 + 70
    // + 50 + 10 = 150.
    makeButton(overlay, "ScanButton", kScanButton, kMargin + 70 + kButtonHeight + 10)
        ->getComponent<engine::Button>()
        ->onClick.add([this] { OnScanButton(); });
}

engine::SceneObject* TestFirstVersionSystem::makeButton(engine::SceneObject* overlay, const char* name, const char* text,
                                                       float top) {
    engine::SceneObject* button = topLeft(name, overlay, kMargin, top, kButtonWidth, kButtonHeight);
    button->addComponent<engine::Image>()->color = engine::Color(0.9f, 0.9f, 0.9f, 1);
    button->addComponent<engine::Button>();
    engine::SceneObject* caption = topLeft("Text", button, 0, 0, kButtonWidth, kButtonHeight);
    addText(caption, text, 16, engine::Color(0, 0, 0, 1));
    return button;
}

void TestFirstVersionSystem::OnStartButton() {
    if (AccountNetManager::Instance) AccountNetManager::Instance->GuestLogin();
}

void TestFirstVersionSystem::OnScanButton() {
    if (AccountNetManager::Instance) AccountNetManager::Instance->ScanARProduct(101, "tyrannosaurus");
}

}  // namespace Com::Ostrel::App
