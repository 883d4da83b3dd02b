#pragma once
// Where the backend is and who this device is to it: the two server base URLs (deployment
// settings), the guest identity from the login answer, and the device identity.
#include <cstdint>
#include <optional>
#include <string>

namespace Com::Ostrel::App {

class AppConfig {
public:
    // The deployment settings holding the two base URLs. Shipped as
    // "https://{backendHost}:8801" and "https://{backendHost}:5094": "{backendHost}" stands for
    // the setting "backendHost", the host name of the backend. With no host (or no address)
    // the usage reports are off.
    static constexpr const char* kAccountServerSetting = "accountServer";
    static constexpr const char* kPointServerSetting = "pointServer";
    static constexpr const char* kBackendHostSetting = "backendHost";

    // Base URLs without a trailing "/"; set by Init().
    inline static std::string AccountServerIPPort;
    inline static std::string PointServerIPPort;
    // The guest identity, absent until a login answer arrives.
    inline static std::optional<std::string> openid;
    inline static std::optional<std::string> nickname;
    // Sent with every later request. Kept in memory only: never logged, shown or written.
    inline static std::optional<std::string> AccountServerToken;
    // -1 until a guest login succeeded, then 0.
    inline static std::int32_t PlayerType = -1;

    // The running platform's name directly followed by the device's unique identifier
    // ("Android" + 32 hex digits on a phone).
    static std::string DEVICE_ID();
    // The device model the system reports.
    static std::string DEVICE_MODEL();

    // Reads the two base URLs from the deployment settings. When either is missing or empty
    // (or names "{backendHost}" while that setting is empty), a warning says the usage reports
    // are off and both stay empty: no request is sent.
    static void Init();
    // Both base URLs are set.
    static bool ReportsOn() { return !AccountServerIPPort.empty() && !PointServerIPPort.empty(); }
    static void InitAccount(std::string _openid, std::string _nickname);

    // Back to the state of a fresh launch: no URLs, not logged in.
    static void Reset();
};

}  // namespace Com::Ostrel::App
