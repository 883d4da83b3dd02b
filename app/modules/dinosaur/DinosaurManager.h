#pragma once
// The dinosaur boxes' content manager, made from the object template "DinosaurManager" (by
// the main logic manager for the content group "DinosaurBox", or by the stand-alone dinosaur
// scene). It runs on the module base (ContentModuleManager); what is the dinosaurs' own:
// - the tables: DinosaurTableData, loaded each time the manager is enabled; a key is a
//   dinosaur's when it has a bones row (also in stage 2);
// - the display part: a DinosaurFrame (with its DisplayDinosaur) on the manager's object;
// - the stage a found box opens (StartID: 1 the bones box, 2 the living box, kept for the
//   run), and the window "UIDinosaur_Template";
// - the tracker: the main logic manager's, else the stand-alone scene's; in that scene one
//   tracker, the scene root's, serves both the root's refresh and this manager.
// A key in stage 2 without a living row opens the window alone, with a hint; the found
// stands (AppData::isTracking set) until the reset clears it.
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleManager.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DinosaurFrame;

class DinosaurManager : public ContentModuleManager {
public:
    static constexpr const char* kTemplateName = "DinosaurManager";

    inline static engine::Ref<DinosaurManager> instance;
    // The stage a found box opens: 1 the bones box, 2 the living box.
    inline static int StartID = 1;

    engine::Ref<DinosaurFrame> dinosaurFrame;
    // The editor's debug buttons; this app has no editor, so it draws nothing.
    bool isShowOnGUI = false;
    std::optional<std::string> NowTargetKey;

    // Adds the DinosaurFrame to this object.
    void InitList() override;
    // The stage switch: image tracking stopped on the manager's tracker now and started again
    // on the next frame (the session sees a stop and a start within one frame as no change), so
    // that the box still in view is found anew, in its new stage.
    static void RestartImageTracking();

protected:
    void onCreate() override { instance = this; }
    void onDestroy() override;

    void loadTables() override;
    bool ownsTarget(const std::string& targetKey) const override;
    std::optional<std::string>* nowTargetKey() override { return &NowTargetKey; }
    void openWindow(const std::string& targetKey) override;
    void closeWindow() override;
    bool openContent(const std::string& targetKey, OstrelClientFrame::GameNode* parent) override;
    void lostContent(const std::string& targetKey) override;

private:
    engine::FrameTask<> restartImageTracking();
};

}  // namespace Com::Ostrel::App
