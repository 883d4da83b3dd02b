#pragma once
// The app's tracker factory on the AR session; installed into the logic framework at launch.
#include <memory>

#include "app/ar/OstrelVistraTextureExtractor.h"
#include "app/ar/OstrelVistraTracker.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "logicframe/tracker/OstrelARCamera.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"

namespace Com::Ostrel::App {

class OstrelVistraTrackerFactory : public WebARLogicFrame::OstrelARTrackerFactory {
public:
    static constexpr const char* kSessionName = "AR Session (Vistra)";

    // The session object of the last CreateARCamera.
    engine::Ref<engine::SceneObject> arObj;
    engine::Ref<OstrelVistraTracker> ostrelARTracker;
    engine::Ref<OstrelVistraTextureExtractor> _textureExtractor;

    // Makes a factory and installs it.
    static void InitFactory();

    // A session object named "AR Session (Vistra)" already in the scene is taken as the session
    // and its marker returned; otherwise the built-in template is instantiated, given a marker,
    // and the marker returned. nullptr (logged) when the template cannot be loaded.
    WebARLogicFrame::OstrelARCamera* CreateARCamera() override;
    // nullptr (logged) without a session made by CreateARCamera.
    WebARLogicFrame::OstrelARTracker* CreateARTracker() override;
    std::shared_ptr<engine::Texture> GetARTexture(int trackerid) override;
    void RefreshARTexture(int trackerid, engine::Material& material) override;

    // The kept extractor, made (on a new object "OstrelVistraTextureExtractor") when absent.
    OstrelVistraTextureExtractor* textureExtractor();
};

}  // namespace Com::Ostrel::App
