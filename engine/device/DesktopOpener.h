#pragma once
// Opens a web page with the desktop's opener (xdg-open): the address is handed over as one
// argument of a program started without a shell, so nothing in it is ever read as a command.
// The opener runs detached (nothing is left to reap) and the call does not wait for it.
#include <string>

namespace engine {

// Throws std::runtime_error when the opener cannot be started (the launcher contract of
// Device::urlLauncher: the failure is logged there).
void openWithDesktop(const std::string& url);

}  // namespace engine
