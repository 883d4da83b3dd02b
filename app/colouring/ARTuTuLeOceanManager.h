#pragma once
// The ocean pages' content manager (TuTuLeModuleManager): its table "tutule_ocean", its display
// model ARTuTuLeOceanModel on its own object.
#include <string>

#include "app/colouring/ARTuTuLeOceanModel.h"
#include "app/colouring/TuTuLeModuleManager.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class ARTuTuLeOceanManager : public TuTuLeModuleManager {
public:
    inline static engine::Ref<ARTuTuLeOceanManager> Instance;

    engine::Ref<ARTuTuLeOceanModel> modelManager;

    // Adds the display model to this object (attached mode) and keeps it.
    void Init();
    void InitList() override { Init(); }

protected:
    void onCreate() override;
    void onDestroy() override;

    void initTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    const char* foundText() const override { return "涂涂乐：识别到 "; }
    TuTuLeDisplayModel* colouringModel() const override { return modelManager.get(); }
};

}  // namespace Com::Ostrel::App
