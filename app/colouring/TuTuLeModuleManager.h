#pragma once
// What the managers of the three colouring modules share (ARTuTuLeAirPlaneManager,
// ARTuTuLeDinosaurManager, ARTuTuLeOceanManager), on the module base: no window of their own
// (the scan window serves them), detached mode from creation on, and:
// - the table is loaded on the first frame; a structural error there stops the module's
//   set-up (logged by the table set), so it stays inactive;
// - a found page is ignored while any model shows (in every mode), silently when it has no
//   anchor; an accepted one logs the line's found text and lets the display model take the
//   page's anchor (Init) before it opens;
// - a lost page in detached mode logs "isDivorceding is ture" and changes nothing.
#include <string>

#include "app/colouring/TuTuLeDisplayModel.h"
#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class TuTuLeModuleManager : public ContentModuleManager {
protected:
    void onCreate() override { isDivorceding = true; }

    // --- What each line gives ---
    // Builds the line's table (raises after logging a structural error).
    virtual void initTables() = 0;
    // The found line: "风筝：识别到 " for aeroplanes and dinosaurs.
    virtual const char* foundText() const { return "风筝：识别到 "; }
    virtual TuTuLeDisplayModel* colouringModel() const = 0;

    bool prepareModule() override;
    bool ignoresFound() const override;
    bool logsMissingAnchorWhenFound() const override { return false; }
    void onTargetAccepted(const std::string& targetKey) override;
    void onDetachedLost(const std::string& targetKey) override;
    WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const override { return colouringModel(); }
};

// A line's manager: its Instance, its display model Model (modelManager, added by Init()) and
// its table set Tables (a row for every page the line owns).
template <class Self, class Model, class Tables>
class TuTuLeManagerOf : public TuTuLeModuleManager {
public:
    inline static engine::Ref<Self> Instance;

    engine::Ref<Model> modelManager;

    // Adds the display model to this object (attached mode) and keeps it.
    void Init() { modelManager = addDisplayModel<Model>(); }
    void InitList() override { Init(); }

protected:
    void onCreate() override {
        TuTuLeModuleManager::onCreate();
        Instance = static_cast<Self*>(this);
    }
    void onDestroy() override {
        if (Instance.get() == this) Instance.reset();
    }
    void initTables() override { Tables::Instance().initTableData(); }
    bool ownsTarget(const std::string& targetKey) const override { return Tables::Instance().row(targetKey) != nullptr; }
    TuTuLeDisplayModel* colouringModel() const override { return modelManager.get(); }
};

}  // namespace Com::Ostrel::App
