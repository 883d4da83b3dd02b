// Screen composition cost: a 1080 × 1920 screen of 300 images (textured, tinted, a third
// translucent) and 50 texts, composed from the UI as it stands and from a collected draw list.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

engine::SceneObject* place(const std::string& name, engine::SceneObject* parent, float x, float y, float w, float h) {
    auto* o = engine::SceneObject::createUI(name, &parent->transform());
    auto* r = o->rectTransform();
    r->anchorMin = r->anchorMax = {0, 0};
    r->pivot = {0, 0};
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return o;
}

struct Screen {
    engine::Engine eng;
    engine::ScreenRenderer renderer;
    Screen() {
        engine::Log::consoleEnabled(false);
        auto* root = engine::SceneObject::createUI("Canvas");
        root->addComponent<engine::Canvas>();
        std::vector<std::uint8_t> px(64 * 64 * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = static_cast<std::uint8_t>(i / 4 % 64 * 4);
            px[i + 1] = static_cast<std::uint8_t>(i / 256 * 4);
            px[i + 2] = 160;
            px[i + 3] = 255;
        }
        auto sprite = engine::Sprite::whole(std::make_shared<engine::Texture>(64, 64, std::move(px)));
        for (int i = 0; i < 300; ++i) {
            // 15 columns of 20 rows of 100 × 100 images, overlapping their neighbours a little.
            auto* image = place("Image" + std::to_string(i), root, static_cast<float>(i % 15) * 70.0f,
                                static_cast<float>(i / 15) * 95.0f, 100, 100)
                              ->addComponent<engine::Image>();
            image->sprite = sprite;
            image->color = engine::Color(1, 0.8f, 0.6f, i % 3 == 0 ? 0.5f : 1.0f);
        }
        for (int i = 0; i < 50; ++i) {
            auto* text = place("Text" + std::to_string(i), root, static_cast<float>(i % 5) * 210.0f,
                               static_cast<float>(i / 5) * 190.0f, 200, 60)
                             ->addComponent<engine::Text>();
            text->text = "Hello 你好 " + std::to_string(i);
            text->fontSize = 36;
            text->color = engine::Color(1, 1, 1, 1);
        }
        renderer.attach(eng);
        renderer.compose();  // glyphs rasterised once
    }
};

void BM_ComposeScreenOf300ImagesAnd50Texts(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) benchmark::DoNotOptimize(screen.renderer.compose().pixels.data());
    state.SetItemsProcessed(state.iterations() * 350);
}
BENCHMARK(BM_ComposeScreenOf300ImagesAnd50Texts)->Unit(benchmark::kMillisecond);

void BM_ComposeCollectedDrawList(benchmark::State& state) {
    Screen screen;
    const engine::UiDrawList list = engine::collectDrawList();
    for (auto _ : state) benchmark::DoNotOptimize(screen.renderer.compose(list, 1080, 1920).pixels.data());
    state.SetItemsProcessed(state.iterations() * 350);
}
BENCHMARK(BM_ComposeCollectedDrawList)->Unit(benchmark::kMillisecond);

void BM_SaveScreenAsPng(benchmark::State& state) {
    Screen screen;
    const std::string path = "/tmp/bench_render-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) screen.renderer.savePNG(path);
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveScreenAsPng)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
