/*
 * Tells the engine's type registry about the colouring components, their bases and their named
 * fields, then has the three row types register themselves. Within this function a base comes
 * before the types derived from it: ColouringCapture, then PageScreenShot, then the page captures.
 * Each field pairs a text name with a member pointer, so renaming a member does not change the
 * name the registry knows.
 */
#include "app/colouring/ColouringTypes.h"

#include "app/colouring/ARTuTuLeAirPlaneManager.h"
#include "app/colouring/ARTuTuLeDinosaurManager.h"
#include "app/colouring/ARTuTuLeOceanManager.h"
#include "app/colouring/AirPlaneScreenShot.h"
#include "app/colouring/AirPlaneTuTuLeInfoTableData.h"
#include "app/colouring/Area.h"
#include "app/colouring/DinosaurScreenShot.h"
#include "app/colouring/DinosaurTuTuLeInfoTableData.h"
#include "app/colouring/EventHandler.h"
#include "app/colouring/OceanScreenShot.h"
#include "app/colouring/OceanTuTuLeInfoTableData.h"
#include "app/colouring/ScreenShotAssignment.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void registerColouringTypes(engine::TypeRegistry& r) {
    using OstrelClientFrame::GameNode;
    using WebARLogicFrame::DisplayARTrackerModel;
    r.component<EventHandler>("EventHandler");
    // Only the materials and the page line are registered; the rectangle, corners and isHasTex are
    // computed while running. If tutuleType is not set it stays Ocean, and the check then looks
    // for an OceanScreenShot.
    r.component<Area, GameNode>("Area")
        .field("Green_Mate", &Area::Green_Mate)
        .field("Red_Mate", &Area::Red_Mate)
        .field("Tran_Mate", &Area::Tran_Mate)
        .field("tutuleType", &Area::tutuleType);
    // These fields are registered once on the shared base. The screen size, TextureShot and the
    // corners are left out because the capture fills them itself.
    r.component<ColouringCapture, GameNode>("ColouringCapture")
        .field("Plane", &ColouringCapture::Plane)
        .field("TransMat", &ColouringCapture::TransMat)
        .field("ColorMat", &ColouringCapture::ColorMat)
        .field("Model_Anim", &ColouringCapture::Model_Anim)
        .field("Bodys", &ColouringCapture::Bodys)
        .field("ScanClip", &ColouringCapture::ScanClip);
    // Adds no fields of its own but links the three page captures to ColouringCapture.
    r.component<PageScreenShot, ColouringCapture>("PageScreenShot");
    r.component<AirPlaneScreenShot, PageScreenShot>("AirPlaneScreenShot")
        .field("Models_Te", &AirPlaneScreenShot::Models_Te)
        .field("Models_Open", &AirPlaneScreenShot::Models_Open);
    r.component<DinosaurScreenShot, PageScreenShot>("DinosaurScreenShot").field("Models_Te", &DinosaurScreenShot::Models_Te);
    r.component<OceanScreenShot, PageScreenShot>("OceanScreenShot").field("Model_Te", &OceanScreenShot::Model_Te);
    // Derives from ColouringCapture directly, not through PageScreenShot, and has both the single
    // Model_Te and the list Models_Te.
    r.component<ScreenShotAssignment, ColouringCapture>("ScreenShotAssignment")
        .field("Model_Te", &ScreenShotAssignment::Model_Te)
        .field("Models_Te", &ScreenShotAssignment::Models_Te)
        .field("Models_Open", &ScreenShotAssignment::Models_Open)
        .field("Environment", &ScreenShotAssignment::Environment)
        .field("AirClips", &ScreenShotAssignment::AirClips);
    // The managers and models below name their general base class here, not the TuTuLe layer
    // between.
    r.component<ARTuTuLeAirPlaneManager, ContentModuleManager>("ARTuTuLeAirPlaneManager");
    r.component<ARTuTuLeDinosaurManager, ContentModuleManager>("ARTuTuLeDinosaurManager");
    r.component<ARTuTuLeOceanManager, ContentModuleManager>("ARTuTuLeOceanManager");
    r.component<ARTuTuLeAirPlaneModel, DisplayARTrackerModel>("ARTuTuLeAirPlaneModel");
    r.component<ARTuTuLeDinosaurModel, DisplayARTrackerModel>("ARTuTuLeDinosaurModel");
    r.component<ARTuTuLeOceanModel, DisplayARTrackerModel>("ARTuTuLeOceanModel");
    // Row types describe their own columns, so a new column is added in that type's
    // registerRecord, not here.
    AirPlaneTuTuLeInfoTableData::registerRecord();
    DinosaurTuTuLeInfoTableData::registerRecord();
    OceanTuTuLeInfoTableData::registerRecord();
}

}  // namespace Com::Ostrel::App
