#pragma once
// The back key: a second press within one second of the first quits the app.
#include "engine/core/Component.h"

namespace Com::Ostrel::App {

class QuitApp : public engine::Component {
public:
    bool isQuit = false;
    float time = 0;

protected:
    void onFrame() override;
};

}  // namespace Com::Ostrel::App
