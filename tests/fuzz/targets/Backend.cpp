// The reference backend's form posts, through its own service: whatever the body, an answer
// that is a JSON object with a state.
#include <filesystem>
#include <memory>

#include "engine/assets/AssetJson.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/ostrel-backend/BackendServer.h"
#include "tools/ostrel-backend/BackendStore.h"

using namespace ostrel::backend;

OSTREL_FUZZ_TARGET("form-post") {
    static const std::unique_ptr<BackendStore> store = [] {
        std::filesystem::create_directories(fuzz::scratch() / "backend");
        auto opened = BackendStore::open(fuzz::scratch() / "backend" / "reports.db");
        fuzz::check(static_cast<bool>(opened), "the backend's database opens");
        return std::move(*opened);
    }();
    BackendService service(*store);
    const Route routes[] = {Route::Login, Route::StartApp, Route::ScanProduct, Route::Logout};
    const Answer answer = service.handle(routes[fuzz::selector(input) % 4], fuzz::text(fuzz::rest(input)));
    auto body = engine::AssetJson::read(answer.body);
    fuzz::check(body && body->is_object() && body->contains("state"), "every answer is a JSON object with a state");
}
