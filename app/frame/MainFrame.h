#pragma once
// The app's root frame: present in the first scene, alive for the whole run. It fixes frame
// rate and orientation, installs the tracker factory, enters the start scene, and hands over
// to the main logic when scanning starts.
#include <functional>
#include <string>

#include "app/frame/MainLogicManager.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/resources/PreLoaderCallBack.h"

namespace Com::Ostrel::App {

class MainFrame : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<MainFrame> instance;
    // The deployment setting that names the scene start-up enters ("MainScene" without it).
    static constexpr const char* kGameSceneSetting = "gameScene";

    bool isLoadResource = false;
    engine::Ref<MainLogicManager> mainLogicManager;
    // A build flag from the scene configuration: the main menu hides web-page entries.
    bool isVivo = false;

    // Enters AR scanning: creates the main logic manager the first time (and again when a
    // scene load destroyed it), else refreshes its content managers; then runs CallBack.
    void EnterMainLogic(std::function<void()> CallBack = {}, OstrelClientFrame::PreLoaderCallBack preloader = {},
                        OstrelClientFrame::IndexCallBack indexCallBack = {},
                        std::function<void(const std::string&)> loadStart = {});

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;
};

}  // namespace Com::Ostrel::App
