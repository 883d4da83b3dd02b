#pragma once
// The manager of the stand-alone dinosaur scene ("DinosaurScene"), which runs content modules
// without the main menu: the dinosaur boxes, and every further module its template lists.
//
// On its first frame it makes sure the backend client exists (adding one, with a guest login,
// when none runs), the main UI canvas with the scan window (whose reset action it replaces
// with RefreshScan), the sound controller, the AR camera and one tracker. Then, for each name
// of `binderResources` in order (ModuleBinderRegistry): the module's content group is brought
// up to date and its binder loaded (the catalog and the tracker's targets follow), the
// module's own binder resource loads, and its manager is made from its template under this
// object. Once all are in, tracking starts a second later. The tracker made here is the one
// every module of the scene binds to (ModuleBinderRegistry::SetSceneTracker).
//
// Another module joins the scene by registering its binder resource (app/AppTypes.cpp) and
// adding its name to the list in the template "DinosaurMainFrame".
#include <string>
#include <vector>

#include "app/modules/dinosaur/DinosaurManager.h"
#include "clientframe/node/GameNode.h"
#include "engine/ar/CameraDevice.h"
#include "engine/core/FrameTask.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/OstrelARCamera.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

class UIScan;

class DinosaurMainManager : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kSkyCalendarBinder = "LookSkyRiliBinderResource";

    inline static engine::Ref<DinosaurMainManager> instance;

    engine::Ref<WebARLogicFrame::OstrelARTracker> ostrelARTracker;
    engine::Ref<WebARLogicFrame::OstrelARCamera> ostrelARCamera;
    engine::Ref<DinosaurManager> dinosaurManager;
    // The sky calendar's manager (LookSkyRiliManager), when the scene runs it.
    engine::Ref<OstrelClientFrame::GameNode> lookSkyRiliManager;
    engine::Ref<engine::ar::CameraDevice> cameraDevice;
    engine::Ref<UIScan> uIScan;
    // The modules the scene runs, by the names of their binder resources, in order.
    std::vector<std::string> binderResources{"DinosaurBinderResource"};
    // The manager made for each of them.
    engine::OrderedMap<std::string, engine::Ref<OstrelClientFrame::GameNode>> moduleManagers;
    // Every listed module has been loaded and its manager made.
    bool modulesReady = false;

    // The scan window's reset, while the scene's root is active: every dinosaur box closed
    // (DestroyDinosaurAll) and every display model of the scene's modules (the sky calendar's
    // DisplayLookSkyRiliModel among them) closed, AppData::isTracking cleared, image tracking
    // stopped and started again a second later.
    void RefreshScan();
    // The same closing without the restart (when the root is disabled).
    void CloseModules();

protected:
    void onFirstFrame() override;
    void onDestroy() override;

private:
    engine::FrameTask<> LoadModules();
    engine::FrameTask<> LoadContentGroup(std::string key);
    engine::FrameTask<> FreshTracker(float time);
    void OpenCameraDevice(bool isOpen);
};

}  // namespace Com::Ostrel::App
