#pragma once
// The dinosaur manager's frame, on the manager's object: it carries the display part
// (DisplayDinosaur) and makes sure the main UI canvas exists for the dinosaur window.
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DinosaurFrame : public OstrelClientFrame::GameNode {
public:
    engine::Ref<DisplayDinosaur> displayDinosaur;

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
