/*
 * Reports app usage to the backend as signed forms. GuestLogin() comes first: its answer stores
 * the open id, nickname and token in AppConfig and then sends the start report, which carries the
 * id and token. The later requests read those stored values when they are called, so a scan report
 * sent before the login answer carries both as empty text. Answers come back through
 * HandleAnswer() in the base class, which picks the answer handler for state 0 and the error
 * handler otherwise.
 */
#include "app/backend/AccountNetManager.h"

#include <stdexcept>

#include "app/backend/AppConfig.h"
#include "engine/core/Log.h"
#include "logicframe/catalog/DisplayInfo.h"

namespace Com::Ostrel::App {

namespace {

// A member of the login answer that must be text.
std::string requiredText(const AppNetManager::Json& result, const char* name) {
    // Through HandleAnswer() the answer is known to be an object, since other JSON is turned away
    // there; what is thrown below ends in its catch and is logged.
    const auto member = result.find(name);
    if (member == result.end()) throw std::runtime_error(std::string("the login answer has no \"") + name + "\"");
    if (!member->is_string()) {
        // Only the kind of the value is named, never the value: a numeric token reads "is a
        // number, not text".
        throw std::runtime_error(std::string("the login answer's \"") + name + "\" is a " + member->type_name() +
                                 ", not text");
    }
    return member->get<std::string>();
}

}  // namespace

void AccountNetManager::onCreate() { Instance = this; }

void AccountNetManager::onDestroy() {
    // A newer manager may have taken over Instance; only the current holder clears it.
    if (Instance.get() == this) Instance.reset();
}

AppNetManager::ErrorHandler AccountNetManager::errorHandler() {
    return [this](const std::string& url, const Json& result) { ErrorCallBack(url, result); };
}

void AccountNetManager::GuestLogin() {
    if (!AppConfig::ReportsOn()) return;
    // The literal 0 picks PostValue's integer constructor and is sent as "0", not as a null text.
    SendPostRequest(
        AppConfig::AccountServerIPPort + "/Account/AccountLogin", [this](const Json& result) { GuestLoginResponse(result); },
        errorHandler(), {"type", 0, "deviceId", AppConfig::DEVICE_ID()});
}

void AccountNetManager::SendStartAppInfo() {
    if (!AppConfig::ReportsOn()) return;
    SendPostRequest(
        AppConfig::PointServerIPPort + "/api/PointHandle/StartApp",
        [this](const Json& result) { SendStartAppInfoResponse(result); }, errorHandler(),
        {"openId", AppConfig::openid, "deviceId", AppConfig::DEVICE_ID(), "deviceModel", AppConfig::DEVICE_MODEL(), "token",
         AppConfig::AccountServerToken});
}

void AccountNetManager::ScanARProduct(std::int32_t productId, const std::string& productName) {
    if (!AppConfig::ReportsOn()) return;
    SendPostRequest(
        AppConfig::PointServerIPPort + "/api/PointHandle/ScanProduct",
        [this](const Json& result) { ScanARProductResponse(result); }, errorHandler(),
        {"openId", AppConfig::openid, "productId", productId, "productName", productName, "token",
         AppConfig::AccountServerToken});
}

void AccountNetManager::ScanARProduct(const WebARLogicFrame::DisplayInfo& entry) {
    if (!entry.table()) {
        engine::Log::Error("Display info {0} has no catalog record; no scan report is sent", entry.id);
        return;
    }
    ScanARProduct(entry.productId(), entry.productName());
}

void AccountNetManager::Logout(const std::string&, const std::string&) {
    if (!AppConfig::ReportsOn()) return;
    if (!AppConfig::AccountServerToken || AppConfig::AccountServerToken->empty()) return;
    // With the empty error handler a refused logout is only logged by HandleAnswer() and does not
    // reach ErrorMsgCallBack.
    SendPostRequest(
        AppConfig::PointServerIPPort + "/Account/AccountLogout",
        [this](const Json& result) { AccountLogoutResponse(result); }, {},
        {"openId", AppConfig::openid, "token", AppConfig::AccountServerToken});
}

void AccountNetManager::GuestLoginResponse(const Json& result) {
    // All three are read before anything is stored, so an answer that lacks one leaves the earlier
    // identity and token in place.
    std::string openid = requiredText(result, "openid");
    std::string nickname = requiredText(result, "nickname");
    std::string token = requiredText(result, "token");
    // This token is not in AppConfig yet, so HideHeldToken() would miss it; it is handed to
    // HideSecret() directly.
    engine::Log::Info(HideSecret(engine::Log::format("游客登录信息成功：openid:{0},nickname:{1}", openid, nickname), token));
    AppConfig::InitAccount(std::move(openid), std::move(nickname));
    AppConfig::PlayerType = 0;
    AppConfig::AccountServerToken = std::move(token);
    // Must come last: the start report's form takes the open id and token from AppConfig at this
    // call.
    SendStartAppInfo();
}

void AccountNetManager::SendStartAppInfoResponse(const Json& result) {
    engine::Log::Info(HideHeldToken(engine::Log::format("发送设备信息成功：state:{0},msg:{1}", MemberText(result, "state", "0"),
                                                        MemberText(result, "msg"))));
}

void AccountNetManager::ScanARProductResponse(const Json& result) {
    engine::Log::Info(HideHeldToken(engine::Log::format("发送扫描数字内容信息成功：state:{0},msg:{1}",
                                                        MemberText(result, "state", "0"), MemberText(result, "msg"))));
}

void AccountNetManager::AccountLogoutResponse(const Json& result) {
    engine::Log::Info(HideHeldToken(engine::Log::format(" AccountLogout返回：state:{0},msg:{1}", MemberText(result, "state", "0"),
                                                        MemberText(result, "msg"))));
}

void AccountNetManager::ErrorCallBack(const std::string& url, const Json& result) {
    const std::string message = result.contains("msg") ? MemberText(result, "msg") : std::string("未知服务器异常");
    if (ErrorMsgCallBack) ErrorMsgCallBack(url, message);
    engine::Log::Info(HideHeldToken(engine::Log::format("ErrorCallBack：state:{0},msg:{1}", MemberText(result, "state"), message)));
}

}  // namespace Com::Ostrel::App
