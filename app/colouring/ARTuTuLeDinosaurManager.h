#pragma once
// The dinosaur pages' content manager: its table "tutule_dinosaur" (ARTuTuLeDinosaurTableData), its display
// model ARTuTuLeDinosaurModel on its own object (TuTuLeManagerOf).
#include "app/colouring/ARTuTuLeDinosaurModel.h"
#include "app/colouring/ARTuTuLeDinosaurTableData.h"
#include "app/colouring/TuTuLeModuleManager.h"

namespace Com::Ostrel::App {

class ARTuTuLeDinosaurManager
    : public TuTuLeManagerOf<ARTuTuLeDinosaurManager, ARTuTuLeDinosaurModel, ARTuTuLeDinosaurTableData> {};

}  // namespace Com::Ostrel::App
