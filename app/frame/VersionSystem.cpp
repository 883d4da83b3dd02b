#include "app/frame/VersionSystem.h"

#include "engine/core/Log.h"

namespace Com::Ostrel::App {

// The backend client joins here: its guest login runs before this line.
void VersionSystem::onFirstFrame() { engine::Log::Info("-----------------打开埋点----------------"); }

void TestFirstVersionSystem::onFirstFrame() {}
void TestFirstVersionSystem::OnStartButton() {}
void TestFirstVersionSystem::OnScanButton() {}

}  // namespace Com::Ostrel::App
