/*
 * Places the "ObjNormal" template instance in front of the root's origin and forwards three
 * notifications to static handles, which may be unset.
 */
#include "logicframe/tracker/OstrelARTrackerFactory.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::WebARLogicFrame {

OstrelClientFrame::GameNode* OstrelARTrackerFactory::CreateObjNormalContainer() {
    auto* node = OstrelClientFrame::GameNode::CreateGamePrefab<OstrelClientFrame::GameNode>("ObjNormal", nullptr);
    if (!node) {
        engine::Log::Error("The model template \"ObjNormal\" is missing");
        return nullptr;
    }
    // Reached only with a node, because the missing template has already returned above.
    node->transform().localPosition(glm::vec3(0.0f, -0.2f, 0.7f));
    return node;
}

void OstrelARTrackerFactory::Recognition() {
    // Calling an empty std::function throws std::bad_function_call, so an unset handle is skipped
    // and the notification is dropped.
    if (RecognitionHandle) RecognitionHandle();
}

void OstrelARTrackerFactory::CloseWebLoading() {
    if (CloseWebLoadingHandle) CloseWebLoadingHandle();
}

void OstrelARTrackerFactory::SendMessageToLoading(const std::string& msg) {
    if (SendMessageToLoadingHandle) SendMessageToLoadingHandle(msg);
    engine::Log::Info("msg:" + msg);
}

}  // namespace Com::Ostrel::WebARLogicFrame
