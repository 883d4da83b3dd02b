#pragma once
// Device services: platform facts, the device identifier, screen, network, web pages and
// permissions. Headless and deterministic: every value has a desktop default and a setter,
// so tests and drive scripts stand in for the phone. Main thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Device {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using UrlLauncher = std::function<void(const std::string&)>;

    // `dataFolder` is the writable data folder that keeps "device-id"; empty keeps nothing.
    explicit Device(std::filesystem::path dataFolder = {}, std::string appVersion = "0.1.0");
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The instance the engine runs; current() throws std::logic_error when none is set.
    static Device& current();
    static bool hasCurrent();
    static void setCurrent(Device* device);

    // "Linux" by default; other code tests for "Android".
    const std::string& platformName() const { return platformName_; }
    void platformName(std::string name) { platformName_ = std::move(name); }

    // 32 lowercase hex digits, stable across runs: read from "device-id" in the data folder,
    // or drawn from std::random_device and written there (atomically) when that file is
    // missing or malformed. With no data folder, or when the write fails (logged), it lasts
    // one run. The setter overrides it for this run only (std::invalid_argument unless 32 hex).
    const std::string& uniqueIdentifier() const;
    void uniqueIdentifier(std::string id);

    const std::string& deviceModel() const { return deviceModel_; }  // "Desktop (headless)"
    void deviceModel(std::string model) { deviceModel_ = std::move(model); }
    const std::string& appVersion() const { return appVersion_; }
    void appVersion(std::string version) { appVersion_ = std::move(version); }

    // 0..1, or -1 when not available (the default). Other values: std::invalid_argument.
    float batteryLevel() const { return batteryLevel_; }
    void batteryLevel(float level);

    NetworkReachability internetReachability() const { return reachability_; }
    void internetReachability(NetworkReachability reachability) { reachability_ = reachability; }

    // The local time the app shows (the status bar, texts of dates and times): the clock set
    // here when there is one (an empty one takes it away); else, while the app's clock runs
    // (appClockStart), its start plus the app time; else the system clock.
    std::chrono::system_clock::time_point localTime() const;
    void clock(Clock clock) { clock_ = std::move(clock); }
    // Now on the wall clock (the clock set here when there is one): for what a peer checks
    // against its own clock, such as a signed post's time.
    std::chrono::system_clock::time_point wallClock() const;
    // Runs the app's clock from `start` with app time (Time::unscaledTime), so that a run on
    // virtual time shows the same times on every replay; nullopt: localTime() is the wall clock.
    void appClockStart(std::optional<std::chrono::system_clock::time_point> start) { appClockStart_ = start; }

    // 1080 x 1920 by default; sizes must be positive (std::invalid_argument otherwise).
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    void screenSize(int width, int height);
    ScreenOrientation orientation() const { return orientation_; }
    void orientation(ScreenOrientation orientation) { orientation_ = orientation; }

    // 60 by default; 0 or less means the platform's default. Recorded for the frame loop.
    int targetFrameRate() const { return targetFrameRate_; }
    void targetFrameRate(int fps) { targetFrameRate_ = fps; }

    // The frame loop stops once it sees quitRequested().
    void quit();
    bool quitRequested() const { return quitRequested_; }
    void resetQuit() { quitRequested_ = false; }

    // Opens an absolute http:// or https:// address: ASCII only (other characters
    // percent-encoded), a host name or IP literal, an optional port, no user part, at most
    // 8192 characters. Anything else is refused, logged as an error, and returns false.
    // Accepted addresses are recorded, logged and handed to the launcher when one is set
    // (never to a shell); a launcher that throws makes it return false.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    void urlLauncher(UrlLauncher launcher) { urlLauncher_ = std::move(launcher); }
    static bool isOpenableUrl(const std::string& url);

    // Permissions such as the camera's. A request is recorded; with an automatic answer set it
    // is answered at once, otherwise grantPermission()/revokePermission() answer it as the user
    // would in the system dialog. Names must not be empty (std::invalid_argument).
    bool hasUserAuthorizedPermission(const std::string& name) const;
    void requestUserPermission(const std::string& name);
    const std::vector<std::string>& requestedPermissions() const { return requestedPermissions_; }
    void permissionAutoAnswer(std::optional<bool> answer) { permissionAutoAnswer_ = answer; }
    std::optional<bool> permissionAutoAnswer() const { return permissionAutoAnswer_; }
    void grantPermission(const std::string& name);
    void revokePermission(const std::string& name);

private:
    std::filesystem::path dataFolder_;
    std::string platformName_ = "Linux";
    mutable std::string uniqueIdentifier_;  // filled on first use
    std::string deviceModel_ = "Desktop (headless)";
    std::string appVersion_;
    float batteryLevel_ = -1.0f;
    NetworkReachability reachability_ = NetworkReachability::ViaLocalAreaNetwork;
    Clock clock_;
    std::optional<std::chrono::system_clock::time_point> appClockStart_;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    ScreenOrientation orientation_ = ScreenOrientation::Portrait;
    int targetFrameRate_ = 60;
    bool quitRequested_ = false;
    std::vector<std::string> openedUrls_;
    UrlLauncher urlLauncher_;
    std::set<std::string> grantedPermissions_;
    std::vector<std::string> requestedPermissions_;
    std::optional<bool> permissionAutoAnswer_;
};

}  // namespace engine
