// What the app itself reads: drive scripts, and the answers of the backend to its posts.
#include "app/DriveScript.h"
#include "app/backend/AccountNetManager.h"
#include "app/backend/AppConfig.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace Com::Ostrel::App;

OSTREL_FUZZ_TARGET("drive-script") {
    auto script = DriveScript::parse(fuzz::text(input));
    if (!script) {
        fuzz::check(script.error().text().starts_with("line "), "a refused script names the line");
        return;
    }
    for (const auto& step : script->steps()) fuzz::check(!step.words.empty(), "a step has a name");
}

OSTREL_FUZZ_TARGET("backend-answer") {
    engine::Engine& eng = fuzz::engine();
    static AccountNetManager* account = engine::SceneObject::create("AccountNetManager")->addComponent<AccountNetManager>();
    // The answer to one of the four posts (no backend is set, so nothing is sent on).
    AppNetManager::AnswerHandler handlers[] = {
        [](const AppNetManager::Json& a) { account->GuestLoginResponse(a); },
        [](const AppNetManager::Json& a) { account->SendStartAppInfoResponse(a); },
        [](const AppNetManager::Json& a) { account->ScanARProductResponse(a); },
        [](const AppNetManager::Json& a) { account->AccountLogoutResponse(a); },
    };
    AppNetManager::HandleAnswer("http://backend/post", fuzz::text(fuzz::rest(input)), handlers[fuzz::selector(input) % 4],
                                [](const std::string& url, const AppNetManager::Json& a) { account->ErrorCallBack(url, a); });
    AppConfig::Reset();
    eng.runFrames(1);
}
