#pragma once
// The dinosaur window's action strip ("IntroButton"): up to three buttons ("AnimButton1",
// "AnimButton2", "AnimButton3"), bound from the living box's button rows. A button shows the
// row's picture; pressing it stops the effect channel, runs the behaviour's action the row
// names and shows the pressed button's picture + "Click", the others plain.
#include <string>
#include <utility>
#include <vector>

#include "clientframe/node/UINode.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2;
class DisplayDinosaurBox2ControllerFather;

class UIScanIntroButtonController : public OstrelClientFrame::UINode {
public:
    static constexpr const char* kButtons[] = {"AnimButton1", "AnimButton2", "AnimButton3"};
    static constexpr const char* kPressedSuffix = "Click";

    engine::Ref<DisplayDinosaurBox2> dinosaurBox2;
    engine::Ref<DisplayDinosaurBox2ControllerFather> displayDinosaur;
    // Each bound button's icon with its picture's name, in binding order (the icons are
    // children of the strip and live as long as it).
    std::vector<std::pair<OstrelClientFrame::GeneralUIIcon*, std::string>> buttonIcons;

    // Binds the buttons of the box's button rows.
    void FreshBinderButton();
    void BindButton(const std::string& buttontype, const std::string& textname, const std::string& typename_);
    // Unbinds the three buttons.
    void CleanButton();

private:
    void press(OstrelClientFrame::GeneralUIIcon* pressed, const std::string& typename_);
};

}  // namespace Com::Ostrel::App
