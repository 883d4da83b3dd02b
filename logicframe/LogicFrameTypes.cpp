/*
 * Registers the logic framework's components and records, so they can be found by name. The client
 * framework's types go in first, because nearly all components here extend one of its classes.
 * Components are entered in the shared registry directly, while each table class registers its own
 * record type at the end.
 */
#include "logicframe/LogicFrameTypes.h"

#include "clientframe/ClientFrameTypes.h"
#include "engine/core/TypeRegistry.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/binder/ResourceBinderTable.h"
#include "logicframe/catalog/ContentGroupTable.h"
#include "logicframe/catalog/DisplayinfoTable.h"
#include "logicframe/catalog/MenuTable.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/LogicMainHandler.h"
#include "logicframe/frame/LogicStartHandler.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "logicframe/tracker/DisplayObjectRotate.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "logicframe/tracker/OstrelARLocationController.h"
#include "logicframe/tracker/OstrelARTracker.h"
#include "logicframe/tracker/OstrelWebNormalCamera.h"

namespace Com::Ostrel::WebARLogicFrame {

// Meant to run before anything looks up these names. It fills the process-wide registry instance
// instead of taking one as a parameter, unlike registerUiTypes.
void registerLogicFrameTypes() {
    // Must stay ahead of the entries below, which name AppResources and GameNode from that
    // framework as their bases.
    OstrelClientFrame::registerClientFrameTypes();
    auto& r = engine::TypeRegistry::instance();
    r.component<GameResources, OstrelClientFrame::AppResources>("GameResources");
    r.component<GeneralMainFrame, OstrelClientFrame::GameNode>("GeneralMainFrame");
    // The one component here registered without a base class; its StartUIManager is set from data.
    r.component<LogicStartHandler>("LogicStartHandler").field("StartUIManager", &LogicStartHandler::StartUIManager);
    r.component<LogicMainHandler, OstrelClientFrame::GameNode>("LogicMainHandler");
    r.component<OstrelARCamera, OstrelClientFrame::GameNode>("OstrelARCamera");
    // Extends OstrelARCamera, which is registered just above it, so the base is again known before
    // the derived class.
    r.component<OstrelWebNormalCamera, OstrelARCamera>("OstrelWebNormalCamera");
    r.component<OstrelARTracker, OstrelClientFrame::GameNode>("OstrelARTracker");
    r.component<OstrelARLocationController, OstrelClientFrame::GameNode>("OstrelARLocationController");
    r.component<DisplayARTrackerModel, OstrelClientFrame::GameNode>("DisplayARTrackerModel")
        .field("isDivorced", &DisplayARTrackerModel::isDivorced);
    // All tuning values are plain fields, so data writes them without any check: nothing at this
    // point keeps minScale below maxScale, for instance.
    r.component<OperationalARModel, OstrelClientFrame::GameNode>("OperationalARModel")
        .field("lerpSpeed", &OperationalARModel::lerpSpeed)
        .field("rotateSpeed", &OperationalARModel::rotateSpeed)
        .field("scaleSpeed", &OperationalARModel::scaleSpeed)
        .field("minScale", &OperationalARModel::minScale)
        .field("maxScale", &OperationalARModel::maxScale)
        .field("isOpenFresh", &OperationalARModel::isOpenFresh)
        .field("isOpenScale", &OperationalARModel::isOpenScale)
        .field("isOpenRotate", &OperationalARModel::isOpenRotate)
        .field("isOpenRotateX", &OperationalARModel::isOpenRotateX)
        .field("isOpenRotateY", &OperationalARModel::isOpenRotateY)
        .field("isOpenRotateWorldX", &OperationalARModel::isOpenRotateWorldX)
        .field("isOpenRotateWorldY", &OperationalARModel::isOpenRotateWorldY);
    r.component<DisplayObjectRotate, OstrelClientFrame::GameNode>("DisplayObjectRotate")
        .field("rotateSpeed", &DisplayObjectRotate::rotateSpeed)
        .field("canRotate", &DisplayObjectRotate::canRotate)
        .field("canYset", &DisplayObjectRotate::canYset)
        .field("canXset", &DisplayObjectRotate::canXset);
    r.component<AudioAnimatorController, OstrelClientFrame::GameNode>("AudioAnimatorController");
    // These calls receive no registry, so each table decides itself where and under which name its
    // record goes. A new table needs its own call here.
    ResourceBinderTable::registerRecord();
    MenuTable::registerRecord();
    ContentGroupTable::registerRecord();
    DisplayinfoTable::registerRecord();
}

}  // namespace Com::Ostrel::WebARLogicFrame
