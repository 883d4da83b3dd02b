#pragma once
// The main logic of AR scanning, created on demand by the root frame in the main scene.
#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::App {

class MainLogicManager : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<MainLogicManager> instance;

    // Builds the scanning set-up (canvas, overlay, camera, tracker).
    void Init();
    // One content manager per downloaded content group.
    void CreateContentManager();

    int initCount = 0;
    int contentManagerRefreshes = 0;

protected:
    void onCreate() override { instance = this; }
};

}  // namespace Com::Ostrel::App
