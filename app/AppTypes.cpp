/*
 * Fills the engine's type registry with the app's component classes, so that scenes and templates
 * can refer to them by name. One function does it in a single pass: the logic frame's own types,
 * then the main app, window and sound classes, then one group for each content module. Within a
 * module the components go through the registry reference, while the data tables register their
 * own records through static functions. The dinosaur and colouring modules are handed the registry
 * and do their own registration. The function returns nothing, and its effects lie in the shared
 * registries it writes to.
 */
#include "app/AppTypes.h"

#include "app/backend/AccountNetManager.h"
#include "app/colouring/ColouringTypes.h"
#include "app/audio/AudioManager.h"
#include "app/audio/SoundController.h"
#include "app/audio/SoundManager.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainLogicHandler.h"
#include "app/frame/MainLogicManager.h"
#include "app/frame/QuitApp.h"
#include "app/frame/StartLogicManager.h"
#include "app/frame/VersionSystem.h"
#include "app/modules/aerospacemouse/AerospaceMouseManager.h"
#include "app/modules/aerospacemouse/AerospaceMouseModelDataTable.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseDataTable.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseModel.h"
#include "app/modules/animal/AnimalManager.h"
#include "app/modules/animal/AnimalWorldModelDataTable.h"
#include "app/modules/animal/DisplayAnimalModel.h"
#include "app/modules/animal/DisplayAnimalWorldDataTable.h"
#include "app/modules/animal/ToggleAnimator.h"
#include "app/modules/animal/UIAnimalManager.h"
#include "app/modules/base/ContentModuleManager.h"
#include "app/modules/dinosaur/DinosaurTypes.h"
#include "app/modules/kite/ARKiteMainManager.h"
#include "app/modules/kite/ARKiteUIManager.h"
#include "app/modules/kite/DisplayKiteModel.h"
#include "app/modules/kite/KiteInfoDataTable.h"
#include "app/modules/season/ARSeasonManager.h"
#include "app/modules/season/DisPlaySeasonModel.h"
#include "app/modules/season/SeasonInfoTable.h"
#include "app/modules/season/UISeasonManager.h"
#include "app/modules/skyrili/DisplayLookSkyRiliDataTable.h"
#include "app/modules/skyrili/DisplayLookSkyRiliModel.h"
#include "app/modules/skyrili/LookSkyRiliBinderResource.h"
#include "app/modules/skyrili/LookSkyRiliManager.h"
#include "app/modules/skyrili/LookSkyRiliModelDataTable.h"
#include "app/modules/skyrili/PointerDownTrigger.h"
#include "app/modules/skyrili/UILookSkyRiliManager.h"
#include "app/windows/BannerScroll.h"
#include "app/windows/UIDeviceOrientation.h"
#include "app/windows/UIEnterLoad.h"
#include "app/windows/UIMainMenu.h"
#include "app/windows/UIMainMenuContent.h"
#include "app/windows/UIMainWindow.h"
#include "app/windows/UIMenu.h"
#include "app/windows/UIMenuButton.h"
#include "app/windows/UIMenuScrollArea.h"
#include "app/windows/UIScan.h"
#include "app/windows/UIStatusBar.h"
#include "app/windows/UILoadPermission.h"
#include "app/windows/UILoadingProgress.h"
#include "app/windows/UIPermissionPanel.h"
#include "engine/core/TypeRegistry.h"
#include "logicframe/LogicFrameTypes.h"

namespace Com::Ostrel::App {

// A class has to be registered before data that names it is built, so this belongs ahead of
// loading the first scene. A new component needs its include above and an entry here.
void registerAppTypes() {
    // Runs before the entries below, several of which give a WebARLogicFrame type as their second
    // type.
    WebARLogicFrame::registerLogicFrameTypes();
    // Must stay a reference: the entries have to reach the one shared registry, and a copy would
    // be lost when the function ends.
    auto& r = engine::TypeRegistry::instance();
    // The quoted strings are what scene data refers to, and the compiler does not compare them
    // with the C++ names. A class or member can be renamed in code while its string stays;
    // changing the string breaks data that uses the old one.
    r.component<MainFrame, OstrelClientFrame::GameNode>("MainFrame").field("isVivo", &MainFrame::isVivo);
    r.component<MainLogicManager, OstrelClientFrame::GameNode>("MainLogicManager");
    // Registered with the class alone, without a second type such as GameNode or UINode.
    // MainLogicHandler below exposes a field of the same name, bound to its own member.
    r.component<StartLogicManager>("StartLogicManager").field("StartUIManager", &StartLogicManager::StartUIManager);
    r.component<MainLogicHandler>("MainLogicHandler").field("StartUIManager", &MainLogicHandler::StartUIManager);
    r.component<QuitApp>("QuitApp");
    r.component<AccountNetManager>("AccountNetManager");
    r.component<VersionSystem>("VersionSystem");
    r.component<TestFirstVersionSystem>("TestFirstVersionSystem");
    r.component<UILoadPermission, OstrelClientFrame::UINode>("UILoadPermission");
    r.component<UIEnterLoad, OstrelClientFrame::UINode>("UIEnterLoad");
    r.component<UIPermissionPanel, OstrelClientFrame::UINode>("UIPermissionPanel");
    r.component<UILoadingProgress, OstrelClientFrame::UINode>("UILoadingProgress");
    r.component<UIMainWindow, OstrelClientFrame::UINode>("UIMainWindow");
    r.component<UIScan, OstrelClientFrame::UINode>("UIScan");
    r.component<UIStatusBar, OstrelClientFrame::UINode>("UIStatusBar");
    r.component<UIMainMenu, OstrelClientFrame::UINode>("UIMainMenu");
    r.component<UIMainMenuContent, OstrelClientFrame::UINode>("UIMainMenuContent");
    r.component<BannerScroll, OstrelClientFrame::UINode>("BannerScroll");
    r.component<UIMenu, OstrelClientFrame::UINode>("UIMenu");
    r.component<UIMenuScrollArea, OstrelClientFrame::UINode>("UIMenuScrollArea");
    r.component<UIMenuButton, OstrelClientFrame::UINode>("UIMenuButton");
    r.component<UIDeviceOrientation, OstrelClientFrame::UINode>("UIDeviceOrientation");
    r.component<SoundController, OstrelClientFrame::GameNode>("SoundController");
    // Each field call continues the same registration, so the semicolon belongs after the last
    // one. The strings keep the mixed case of the members, such as "loop" beside
    // "AbleSpatializer".
    r.component<SoundManager, OstrelClientFrame::GameNode>("SoundManager")
        .field("loop", &SoundManager::loop)
        .field("spatialBlend", &SoundManager::spatialBlend)
        .field("resPath", &SoundManager::resPath)
        .field("value", &SoundManager::value)
        .field("AbleSpatializer", &SoundManager::AbleSpatializer);
    r.component<AudioManager, OstrelClientFrame::GameNode>("AudioManager");
    r.component<ContentModuleManager, OstrelClientFrame::GameNode>("ContentModuleManager");
    // ContentModuleManager is registered just above and is the second type of the module managers
    // listed in this function: animals, seasons, kites, sky calendar and aerospace mouse pad.
    r.component<AnimalManager, ContentModuleManager>("AnimalManager").field("isShowOnGUI", &AnimalManager::isShowOnGUI);
    // The display models of the card modules share WebARLogicFrame::DisplayARTrackerModel as their
    // second type, each paired with the manager of its own module.
    r.component<DisplayAnimalModel, WebARLogicFrame::DisplayARTrackerModel>("DisplayAnimalModel");
    r.component<UIAnimalManager, OstrelClientFrame::UINode>("UIAnimalManager");
    // The fields are bound by pointer to member, so removing a member from ToggleAnimator stops
    // this from compiling, while a mistyped string still compiles and only shows up in the data.
    r.component<ToggleAnimator, OstrelClientFrame::UINode>("ToggleAnimator")
        .field("isSwitch", &ToggleAnimator::isSwitch)
        .field("fade_time", &ToggleAnimator::fade_time)
        .field("DistanceSize", &ToggleAnimator::DistanceSize)
        .field("ExpandSize", &ToggleAnimator::ExpandSize)
        .field("CloseSize", &ToggleAnimator::CloseSize)
        .field("ExpandColor", &ToggleAnimator::ExpandColor)
        .field("CloseColor", &ToggleAnimator::CloseColor);
    // Tables do not take the registry reference; each class knows its own record. A new table
    // needs its call here beside its module's components.
    DisplayAnimalWorldDataTable::registerRecord();
    AnimalWorldModelDataTable::registerRecord();

    // The season cards.
    r.component<ARSeasonManager, ContentModuleManager>("ARSeasonManager");
    // The capital P in "DisPlay" is part of the registered name. Data has to spell it the same
    // way, so it cannot be tidied here alone.
    r.component<DisPlaySeasonModel, WebARLogicFrame::DisplayARTrackerModel>("DisPlaySeasonModel");
    r.component<UISeasonManager, OstrelClientFrame::UINode>("UISeasonManager");
    SeasonInfoTable::registerRecord();
    // The kites.
    r.component<ARKiteMainManager, ContentModuleManager>("ARKiteMainManager");
    r.component<DisplayKiteModel, WebARLogicFrame::DisplayARTrackerModel>("DisplayKiteModel");
    r.component<ARKiteUIManager, OstrelClientFrame::UINode>("ARKiteUIManager");
    KiteInfoDataTable::registerRecord();
    // The sky calendar.
    r.component<LookSkyRiliManager, ContentModuleManager>("LookSkyRiliManager")
        .field("isShowOnGUI", &LookSkyRiliManager::isShowOnGUI);
    r.component<DisplayLookSkyRiliModel, WebARLogicFrame::DisplayARTrackerModel>("DisplayLookSkyRiliModel");
    r.component<UILookSkyRiliManager, OstrelClientFrame::UINode>("UILookSkyRiliManager");
    r.component<PointerDownTrigger>("PointerDownTrigger");
    DisplayLookSkyRiliDataTable::registerRecord();
    LookSkyRiliModelDataTable::registerRecord();
    // The sky calendar is the one group here that also registers a binder, under the name its
    // resource class holds in kName. Binder() is called now, and its result is handed over with
    // that name.
    ModuleBinderRegistry::Register(LookSkyRiliBinderResource::kName, LookSkyRiliBinderResource::Binder());
    // The aerospace mouse pad.
    r.component<AerospaceMouseManager, ContentModuleManager>("AerospaceMouseManager")
        .field("isShowOnGUI", &AerospaceMouseManager::isShowOnGUI);
    r.component<DisplayAerospaceMouseModel, WebARLogicFrame::DisplayARTrackerModel>("DisplayAerospaceMouseModel");
    DisplayAerospaceMouseDataTable::registerRecord();
    AerospaceMouseModelDataTable::registerRecord();
    // The dinosaur boxes.
    registerDinosaurTypes(r);
    // The colouring pages.
    registerColouringTypes(r);
}

}  // namespace Com::Ostrel::App
