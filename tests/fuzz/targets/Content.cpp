// Content the app reads from packs and built-in resources: resource packs and every asset in
// them, object templates made into objects, and scene files loaded.
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/ResourcePack.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/SceneManager.h"
#include "tests/fuzz/FuzzTarget.h"

// The input goes to disk first because the pack is opened by path. Each asset named in it is then
// loaded, and a template among them is also made into an object and destroyed.
OSTREL_FUZZ_TARGET("pack") {
    engine::Engine& eng = fuzz::engine();
    const auto file = fuzz::scratch() / "pack" / "fuzz.vpak3d";
    fuzz::writeFile(file, input);
    engine::ResourcePack::Limits limits;  // a fuzzer's packs are small: smaller bounds, the same checks
    // 16 MiB for one entry and 64 MiB for the pack, so four entries of full size already reach the
    // total.
    limits.maxEntryBytes = std::uint64_t{16} << 20;
    limits.maxTotalBytes = std::uint64_t{64} << 20;
    auto pack = engine::ResourcePack::open(file, limits);
    if (!pack) {
        fuzz::check(!pack.error().text().empty(), "a refused pack says why");
        return;
    }
    for (const auto& name : (*pack)->names()) {
        auto asset = (*pack)->load({}, name);
        // A dynamic_cast of a null pointer gives null, so a load that returned nothing and an
        // asset of another type both pass over this step.
        if (auto* tpl = dynamic_cast<engine::ObjectTemplate*>(asset.get())) {
            if (engine::SceneObject* made = tpl->instantiate()) engine::destroy(made);
        }
    }
    eng.runFrames(1);
}

OSTREL_FUZZ_TARGET("template") {
    engine::Engine& eng = fuzz::engine();
    auto tpl = engine::ObjectTemplate::parse(fuzz::text(input), "Fuzz");
    if (!tpl) {
        fuzz::check(!tpl.error().text().empty(), "a refused template says why");
        return;
    }
    if (engine::SceneObject* made = (*tpl)->instantiate()) engine::destroy(made);
    eng.runFrames(1);
}

OSTREL_FUZZ_TARGET("scene") {
    engine::Engine& eng = fuzz::engine();
    // The initializer of a function-local static runs once per process: the build list and the
    // empty scene are written for the first input, and later inputs replace just Fuzz.json.
    static const bool listed = [&] {
        fuzz::writeFile(eng.options().builtinDir / "Scenes/build.json", R"({"scenes":["Fuzz","Empty"]})");
        fuzz::writeFile(eng.options().builtinDir / "Scenes/Empty.json", R"({"objects":[]})");
        eng.scenes().readBuildList();
        return true;
    }();
    fuzz::check(listed, "the build list is written");
    fuzz::writeFile(eng.options().builtinDir / "Scenes/Fuzz.json", input);
    fuzz::check(eng.scenes().loadNow("Fuzz", engine::LoadSceneMode::Single) != nullptr, "a scene file loads, empty at worst");
    // Ends each input on the scene without objects, not on the one it brought.
    eng.scenes().loadNow("Empty", engine::LoadSceneMode::Single);
    eng.runFrames(1);
}
