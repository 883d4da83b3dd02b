#pragma once
// Ctrl-C and a polite kill end the app as its own quit does: SIGINT and SIGTERM only raise a
// flag, and the next frame asks the app to quit, so the run ends cleanly (a sound file is
// finished, the log says why). A second signal while the first is pending ends the process
// at once, as it would have without the handlers.
namespace engine {

class QuitSignals {
public:
    // Installs the handlers (the executable does, once; tests never).
    static void install();
    // Whether a signal came since install(); async-signal-safe to set, read on the main thread.
    static bool raised();
};

}  // namespace engine
