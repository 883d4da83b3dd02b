#pragma once
// The dinosaur pages' content manager (TuTuLeModuleManager): its table "tutule_dinosaur", its display
// model ARTuTuLeDinosaurModel on its own object.
#include <string>

#include "app/colouring/ARTuTuLeDinosaurModel.h"
#include "app/colouring/TuTuLeModuleManager.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class ARTuTuLeDinosaurManager : public TuTuLeModuleManager {
public:
    inline static engine::Ref<ARTuTuLeDinosaurManager> Instance;

    engine::Ref<ARTuTuLeDinosaurModel> modelManager;

    // Adds the display model to this object (attached mode) and keeps it.
    void Init();
    void InitList() override { Init(); }

protected:
    void onCreate() override;
    void onDestroy() override;

    void initTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    TuTuLeDisplayModel* colouringModel() const override { return modelManager.get(); }
};

}  // namespace Com::Ostrel::App
