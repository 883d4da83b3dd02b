#pragma once
// The backend's requests: the guest login at launch, the start report that follows it, one
// scan report for each product shown, and the logout. Attached once per launch to an object
// that lives for the whole run; `Instance` is the one alive. While the deployment names no
// backend (AppConfig::ReportsOn() is false) the requests send nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "app/backend/AppNetManager.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::WebARLogicFrame {
class DisplayInfo;
}

namespace Com::Ostrel::App {

class AccountNetManager : public AppNetManager {
public:
    inline static engine::Ref<AccountNetManager> Instance;

    // Told of every failed request: (url, message). Nothing in the app sets it.
    std::function<void(const std::string& url, const std::string& message)> ErrorMsgCallBack;

    // "type" = 0, "deviceId" = AppConfig::DEVICE_ID() to AccountServerIPPort + "/Account/AccountLogin".
    void GuestLogin();
    // "openId", "deviceId", "deviceModel", "token" to PointServerIPPort + "/api/PointHandle/StartApp".
    void SendStartAppInfo();
    // "openId", "productId", "productName", "token" to PointServerIPPort + "/api/PointHandle/ScanProduct".
    void ScanARProduct(std::int32_t productId, const std::string& productName);
    // The scan report of a shown display info: the product it belongs to (several targets may
    // belong to one product). A display info without its catalog record is logged, not sent.
    void ScanARProduct(const WebARLogicFrame::DisplayInfo& entry);
    // "openId", "token" to PointServerIPPort + "/Account/AccountLogout"; nothing without a
    // token. The arguments are not used: the stored open id is sent.
    void Logout(const std::string& openId, const std::string& uId);

    // Answer handlers.
    // Takes "openid", "nickname" and "token" (all texts; an answer lacking one, or holding
    // another kind of value, raises an error and stores nothing), then sends the start report.
    void GuestLoginResponse(const Json& result);
    void SendStartAppInfoResponse(const Json& result);
    void ScanARProductResponse(const Json& result);
    void AccountLogoutResponse(const Json& result);
    void ErrorCallBack(const std::string& url, const Json& result);

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    ErrorHandler errorHandler();
};

}  // namespace Com::Ostrel::App
