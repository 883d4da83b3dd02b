#pragma once
// The app's tracker factory for the AR tracking engine; installed into the logic framework
// at launch.
namespace Com::Ostrel::App {

class OstrelVistraTrackerFactory {
public:
    // Installs the factory. Until AR tracking is in place there is nothing to install.
    static void InitFactory();
    inline static bool installed = false;
};

}  // namespace Com::Ostrel::App
