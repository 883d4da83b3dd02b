#pragma once
// The ocean pages' content manager: its table "tutule_ocean" (ARTuTuLeOceanTableData), its display
// model ARTuTuLeOceanModel on its own object (TuTuLeManagerOf).
#include "app/colouring/ARTuTuLeOceanModel.h"
#include "app/colouring/ARTuTuLeOceanTableData.h"
#include "app/colouring/TuTuLeModuleManager.h"

namespace Com::Ostrel::App {

class ARTuTuLeOceanManager
    : public TuTuLeManagerOf<ARTuTuLeOceanManager, ARTuTuLeOceanModel, ARTuTuLeOceanTableData> {

protected:
    const char* foundText() const override { return "涂涂乐：识别到 "; }
};

}  // namespace Com::Ostrel::App
