#include "clientframe/update/UpdateResourceManager.h"

namespace Com::Ostrel::OstrelClientFrame {

void UpdateResourceManager::StartUpdateHandle(std::function<void()> continuation, PreLoaderCallBack) {
    if (continuation) continuation();
}

}  // namespace Com::Ostrel::OstrelClientFrame
