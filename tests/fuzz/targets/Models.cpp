// glTF models from outside: read, then made into objects as a display model does.
#include "engine/assets/ModelAsset.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("model") {
    const bool binary = input.size() >= 4 && input[0] == 'g' && input[1] == 'l' && input[2] == 'T' && input[3] == 'F';
    auto model = engine::ModelAsset::read(input, "Fuzz", binary ? "fuzz.glb" : "fuzz.gltf");
    if (!model) {
        fuzz::check(!model.error().text().empty(), "a refused model says why");
        return;
    }
    engine::Engine& eng = fuzz::engine();
    if (engine::SceneObject* made = (*model)->instantiate()) engine::destroy(made);
    eng.runFrames(1);
}
