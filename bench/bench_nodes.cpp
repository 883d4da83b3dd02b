// Child lookups of the node tree: a cached single name, a cached two-level path (the goal: about
// what a cached single name costs, per level), and a fresh search among 100 siblings.
#include <benchmark/benchmark.h>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace {

using Com::Ostrel::OstrelClientFrame::GameNode;

struct Tree {
    engine::Engine eng;
    GameNode* root;
    Tree() {
        Com::Ostrel::OstrelClientFrame::registerClientFrameTypes();
        root = GameNode::CreateGameNode<GameNode>("Root");
        for (int i = 0; i < 100; ++i) {
            auto* child = engine::SceneObject::create("Child" + std::to_string(i), &root->transform());
            engine::SceneObject::create("Leaf", &child->transform());
        }
    }
};

void BM_CachedSingleName(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    Tree t;
    (*t.root)["Child99"];
    for (auto _ : state) benchmark::DoNotOptimize((*t.root)["Child99"]);
}
BENCHMARK(BM_CachedSingleName);

void BM_PathLookup(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    Tree t;
    for (auto _ : state) benchmark::DoNotOptimize((*t.root)["Child99/Leaf"]);
}
BENCHMARK(BM_PathLookup);

void BM_FreshSearchOf100Siblings(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    Tree t;
    for (auto _ : state) benchmark::DoNotOptimize(t.root->transform().find("Child99"));
}
BENCHMARK(BM_FreshSearchOf100Siblings);

}  // namespace

BENCHMARK_MAIN();
