#pragma once
// The aeroplane pages' content manager: its table "tutule_ airplane" (ARTuTuLeAirPlaneTableData), its display
// model ARTuTuLeAirPlaneModel on its own object (TuTuLeManagerOf).
#include "app/colouring/ARTuTuLeAirPlaneModel.h"
#include "app/colouring/ARTuTuLeAirPlaneTableData.h"
#include "app/colouring/TuTuLeModuleManager.h"

namespace Com::Ostrel::App {

class ARTuTuLeAirPlaneManager
    : public TuTuLeManagerOf<ARTuTuLeAirPlaneManager, ARTuTuLeAirPlaneModel, ARTuTuLeAirPlaneTableData> {};

}  // namespace Com::Ostrel::App
