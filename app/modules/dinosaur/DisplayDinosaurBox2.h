#pragma once
// A living box (stage 2 of a dinosaur box), the root of the template "DinosaurBox2": the
// dinosaur under its anchor "modelPos" and its land under "landPos", turned by the child's
// fingers, with the behaviour the living row names (controllername) on the box's object.
#include <memory>
#include <string>

#include "app/modules/dinosaur/DisplayDinosaurBox2Data.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2ControllerFather;

class DisplayDinosaurBox2 : public OstrelClientFrame::GameNode {
public:
    std::shared_ptr<DisplayDinosaurBox2Data> data;
    engine::Ref<DisplayDinosaurBox2ControllerFather> displayDinosaur;
    engine::Ref<OstrelClientFrame::GameNode> model;
    engine::Ref<OstrelClientFrame::GameNode> land;

    OstrelClientFrame::GameNode* landPos();
    OstrelClientFrame::GameNode* modelPos();

    // Builds the box from the view and plays its opening narration.
    void FreshDinosaurBox(std::shared_ptr<DisplayDinosaurBox2Data> view);
    // Adds the behaviour class registered under `name` (one of the four behaviours); any
    // other name adds nothing (logged), and the action buttons then do nothing.
    void AddBoxController(const std::string& name);
    // Destroys the box's object.
    void Close();
};

}  // namespace Com::Ostrel::App
