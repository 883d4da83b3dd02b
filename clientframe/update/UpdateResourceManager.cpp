#include "clientframe/update/UpdateResourceManager.h"

#include <algorithm>

namespace Com::Ostrel::OstrelClientFrame {

void UpdateResourceManager::StartUpdateHandle(std::function<void()> continuation, PreLoaderCallBack) {
    if (continuation) continuation();
}

UpdateState UpdateResourceManager::CheckUpdateResource(const std::string& UpdateKey) {
    if (!checkedStates) return UpdateState::None;
    const UpdateState* state = checkedStates->get(UpdateKey);
    return state ? *state : UpdateState::None;
}

std::vector<std::string> UpdateResourceManager::GetAllAbleBinderResource(const std::vector<std::string>& extRes) {
    std::vector<std::string> out;
    if (!checkedStates) return out;
    for (const auto& [key, state] : *checkedStates) {
        if (std::find(extRes.begin(), extRes.end(), key) != extRes.end()) continue;
        if (state == UpdateState::Update || state == UpdateState::Normal) out.push_back(key);
    }
    return out;
}

}  // namespace Com::Ostrel::OstrelClientFrame
