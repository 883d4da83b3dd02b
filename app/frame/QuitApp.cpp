/*
 * Quits the app when the back key is released twice in quick succession, timing the gap with frame
 * deltas.
 */
#include "app/frame/QuitApp.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/core/Time.h"

namespace Com::Ostrel::App {

void QuitApp::onFrame() {
    if (engine::Input::current().getKeyUp(engine::Key::Back)) {
        if (isQuit) {
            engine::Device::current().quit();
            engine::Log::Info("APP退出");
        }
        // Control falls through to the timer, so the frame of the first release already counts.
        isQuit = true;
    } else if (!isQuit) {
        return;
    }
    time += engine::Time::deltaTime();
    if (time > 1.0f) {
        time = 0;
        isQuit = false;
    }
}

}  // namespace Com::Ostrel::App
