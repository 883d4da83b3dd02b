#pragma once
// A pointer-driven button: per-event callbacks, an optional long press (0.5 s held) and a
// pressed look chosen by displayMode. Windows bind behaviour by assigning the callbacks.
//
// displayMode: 0 no look; 1 own scale 0.9 while pressed; 2 displayObj's scale tweened to
// 0.9 and back over 0.5 s (elastic ease-out); 3 own image tinted yellow while pressed.
#include <functional>
#include <string>

#include "clientframe/node/UINode.h"
#include "engine/core/Ref.h"
#include "engine/core/FrameTask.h"
#include "engine/runtime/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

namespace engine {
class FontAsset;
}

namespace Com::Ostrel::OstrelClientFrame {

class GeneralUIBtn : public UINode,
                     public engine::PointerClickHandler,
                     public engine::PointerDownHandler,
                     public engine::PointerEnterHandler,
                     public engine::PointerExitHandler,
                     public engine::PointerUpHandler {
public:
    using BtnCallBack = std::function<void(GeneralUIBtn*)>;

    // A graphic that draws nothing and only catches the pointer.
    class PointerCatcher : public engine::Graphic {
    protected:
        void populateMesh(engine::UiMesh& mesh) override { mesh.clear(); }
    };

    // Runs on every press of any button.
    inline static BtnCallBack generalCallBack;

    int tagid = 0;
    std::string tagstr;
    int displayMode = 0;
    engine::Ref<UINode> displayObj;

    BtnCallBack bindonClick;
    BtnCallBack bindonPointerEnter;
    BtnCallBack bindonPointerExit;
    BtnCallBack bindonDrag;
    BtnCallBack bindonDrop;
    BtnCallBack bindonPointerDown;
    BtnCallBack bindonPointerUp;
    BtnCallBack bindonLongPress;
    BtnCallBack bindonEnable;
    BtnCallBack bindonDisable;

    bool isPress = false;
    bool longPress = false;
    engine::TaskHandle longPressIEnumerator;
    int nowDisplayState = 0;  // 0 normal, 1 pressed
    std::shared_ptr<engine::FontAsset> ableFont;

    bool mouseEnabled() const { return mouseEnabled_; }
    void mouseEnabled(bool value);
    bool displayDot() const { return displayDot_; }
    void displayDot(bool value);

    void onPointerClick(engine::PointerEventData& eventData) override;
    void onPointerDown(engine::PointerEventData& eventData) override;
    void onPointerEnter(engine::PointerEventData& eventData) override;
    void onPointerExit(engine::PointerEventData& eventData) override;
    void onPointerUp(engine::PointerEventData& eventData) override;
    virtual void DisplayNormal();
    virtual void DisplayDown();

protected:
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

private:
    engine::FrameTask<> longPressTask();
    void cancelLongPress();
    void scaleDisplayObj(float to);

    bool mouseEnabled_ = true;
    bool displayDot_ = false;
    engine::Tween displayTween_;
};

}  // namespace Com::Ostrel::OstrelClientFrame
