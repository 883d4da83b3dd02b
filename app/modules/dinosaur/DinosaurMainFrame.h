#pragma once
// The root of the stand-alone dinosaur scene ("DinosaurScene", made from the template
// "DinosaurMainFrame"): it takes the first menu as the scene's and brings (or finds, when its
// template carries one) the scene's manager. Disabled, it closes what the modules show.
#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DinosaurMainFrame : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kSceneName = "DinosaurScene";

    inline static engine::Ref<DinosaurMainFrame> Instance;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;

protected:
    void onCreate() override;
    void onDisable() override;
    void onDestroy() override;
};

}  // namespace Com::Ostrel::App
