#pragma once
// The factory of the tracker family, reached through one static instance. The app installs
// its concrete family at launch; the main logic and the content managers make the AR camera
// and the tracker through it.
#include <functional>
#include <memory>
#include <string>

#include "clientframe/node/GameNode.h"

namespace engine {
class Material;
class Texture;
}  // namespace engine

namespace Com::Ostrel::WebARLogicFrame {

class OstrelARCamera;
class OstrelARTracker;

class OstrelARTrackerFactory {
public:
    virtual ~OstrelARTrackerFactory() = default;

    // The factory installed last.
    inline static std::shared_ptr<OstrelARTrackerFactory> Instance;
    inline static std::function<void()> RecognitionHandle;
    inline static std::function<void()> CloseWebLoadingHandle;
    inline static std::function<void(const std::string&)> SendMessageToLoadingHandle;

    // Installs `tracker` as Instance; a later call replaces the earlier factory.
    template <class T>
    static void InitOstrelARTracker(std::shared_ptr<T> tracker) {
        static_assert(std::is_base_of_v<OstrelARTrackerFactory, T>);
        Instance = std::move(tracker);
    }

    // Makes the AR session present in the current scene and returns its camera marker.
    virtual OstrelARCamera* CreateARCamera() = 0;
    // Adds the tracker to the session (after CreateARCamera in the same scene) and runs its
    // InitARTracker, so it holds an anchor for every catalog target.
    virtual OstrelARTracker* CreateARTracker() = 0;
    // A readable still of the current camera image.
    virtual std::shared_ptr<engine::Texture> GetARTexture(int trackerid) = 0;
    // Sets the material's main texture to GetARTexture(trackerid).
    virtual void RefreshARTexture(int trackerid, engine::Material& material) = 0;

    // An instance of the model template "ObjNormal" at the root, at local (0, -0.2, 0.7);
    // nullptr (with an error line) when the template is missing.
    OstrelClientFrame::GameNode* CreateObjNormalContainer();

    static void Recognition();
    static void CloseWebLoading();
    // Runs the handle when set, then always logs "msg:" + msg. It has the shape of a
    // loading-progress callback's message.
    static void SendMessageToLoading(const std::string& msg);
};

}  // namespace Com::Ostrel::WebARLogicFrame
