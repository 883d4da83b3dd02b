#pragma once
// The aeroplane pages' content manager (TuTuLeModuleManager): its table "tutule_ airplane", its display
// model ARTuTuLeAirPlaneModel on its own object.
#include <string>

#include "app/colouring/ARTuTuLeAirPlaneModel.h"
#include "app/colouring/TuTuLeModuleManager.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class ARTuTuLeAirPlaneManager : public TuTuLeModuleManager {
public:
    inline static engine::Ref<ARTuTuLeAirPlaneManager> Instance;

    engine::Ref<ARTuTuLeAirPlaneModel> modelManager;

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
