/*
 * Provides the AR session object, the tracker on it and stills of the camera image. CreateARCamera
 * has to come first: it stores the session object in arObj, to which CreateARTracker adds the
 * tracker before filling it from the catalog. The texture calls do not use arObj; they go through
 * an extractor made on demand.
 */
#include "app/ar/OstrelVistraTrackerFactory.h"

#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::OstrelARCamera;

void OstrelVistraTrackerFactory::InitFactory() {
    OstrelARTrackerFactory::InitOstrelARTracker(std::make_shared<OstrelVistraTrackerFactory>());
}

OstrelARCamera* OstrelVistraTrackerFactory::CreateARCamera() {
    if (engine::World::hasCurrent()) {
        if (engine::SceneObject* existing = engine::World::current().findActiveObject(kSessionName)) {
            arObj = existing;
            // The session is there already: its marker (given one when it has none).
            OstrelARCamera* marker = existing->getComponent<OstrelARCamera>();
            return marker ? marker : existing->addComponent<OstrelARCamera>();
        }
    }
    std::shared_ptr<engine::ObjectTemplate> tmpl =
        engine::Engine::hasCurrent() ? engine::Engine::current().builtin().loadTemplate(kSessionName) : nullptr;
    // No engine, no template and a failed instantiation all end as a null session and share the
    // error path below.
    engine::SceneObject* session = tmpl ? tmpl->instantiate() : nullptr;
    if (!session) {
        engine::Log::Error("The AR session template \"{0}\" cannot be loaded from the built-in resources", kSessionName);
        // Drops a session from an earlier call, so that CreateARTracker refuses instead of using
        // it.
        arObj.reset();
        return nullptr;
    }
    arObj = session;
    return session->addComponent<OstrelARCamera>();
}

WebARLogicFrame::OstrelARTracker* OstrelVistraTrackerFactory::CreateARTracker() {
    if (!arObj) {
        engine::Log::Error("CreateARTracker needs the AR session of CreateARCamera in this scene");
        return nullptr;
    }
    // The component must be on the session object before InitARTracker runs, because that searches
    // the object's children. Each call adds another tracker, and ostrelARTracker refers to the
    // latest.
    ostrelARTracker = arObj->addComponent<OstrelVistraTracker>();
    ostrelARTracker->InitARTracker();
    return ostrelARTracker.get();
}

OstrelVistraTextureExtractor* OstrelVistraTrackerFactory::textureExtractor() {
    // A replacement extractor starts without a still, since freezedTexture belongs to the
    // component.
    if (!_textureExtractor) {
        engine::SceneObject* o = engine::SceneObject::create("OstrelVistraTextureExtractor");
        _textureExtractor = o->addComponent<OstrelVistraTextureExtractor>();
    }
    return _textureExtractor.get();
}

std::shared_ptr<engine::Texture> OstrelVistraTrackerFactory::GetARTexture(int trackerid) {
    return textureExtractor()->GetARTexture(trackerid);
}

void OstrelVistraTrackerFactory::RefreshARTexture(int trackerid, engine::Material& material) {
    textureExtractor()->RefreshARTexture(trackerid, material);
}

}  // namespace Com::Ostrel::App
