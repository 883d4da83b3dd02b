#pragma once
// The animal card's window "UIAnimalPanel": the picture of the shown state ("info_before" the
// animal, "info_after" its bionic counterpart) and, on "Panel", the two-way toggle of the
// buttons "Left" (the animal) and "Right" (the bionic counterpart). Each press shows that
// state's picture and model variant and plays the click and that state's narration.
//
// A module window (ContentModuleWindow): it hides itself when created; the display model
// fills and shows it when it opens a card (FreshScan(false)) and returns it to scanning when
// it closes one (FreshScan(true)).
#include <functional>
#include <memory>

#include "app/modules/animal/DisplayAnimalWorldData.h"
#include "app/modules/animal/ToggleAnimator.h"
#include "app/modules/base/ContentModuleWindow.h"
#include "clientframe/node/UINode.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class UIAnimalManager : public ContentModuleWindow<UIAnimalManager> {
public:
    static constexpr const char* kWindowName = "UIAnimalPanel";
    static constexpr const char* kClickSound = "Animal_Clicksound";

    // Shows the animal variant (true) or the bionic one (false); set by the display model,
    // which holds it only while it lives.
    inline static std::function<void(bool)> ChangeEvent;

    // The view of the shown card, handed over by the display model.
    std::shared_ptr<DisplayAnimalWorldData> displayAnimalWorldData;
    engine::Ref<OstrelClientFrame::UINode> info_before;
    engine::Ref<OstrelClientFrame::UINode> info_after;
    engine::Ref<OstrelClientFrame::UINode> readButton;
    engine::Ref<OstrelClientFrame::UINode> changeButton;
    // The bionic state is shown.
    bool isChange = false;
    engine::Ref<ToggleAnimator> toggleAnimator;

    // true: back to scanning (the scan overlay looks for a target, the window hides); false:
    // shows the card in its animal state with the title narration.
    void FreshScan(bool isOpen);
    // Shows the animal state (false) or the bionic one (true).
    void ChangeButton(bool isState);
    // The click, then the shown state's narration.
    void ReadButton();

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
