#pragma once
// A content module in a main scene: a copy of the app's built-in resources (with the module's
// real manager and window templates) where a test adds small models, pictures and sounds; a
// catalog and the module's tables given as rows; and a running scan (the main logic manager
// with its tracker on the scripted tracking source), started by startScanning().
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/frame/MainLogicManager.h"
#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/app/MainSceneFixture.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/AudioFixtures.h"

namespace apptest {

inline bool near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::epsilonEqual(a, b, 1e-3f)); }

// The name of the sprite a UI node's image shows, or "".
inline std::string spriteOf(const Com::Ostrel::OstrelClientFrame::UINode* node) {
    auto* image = node ? node->sceneObject().getComponent<engine::Image>() : nullptr;
    return image && image->sprite ? image->sprite->name() : "";
}
inline std::string spriteOf(const engine::Ref<Com::Ostrel::OstrelClientFrame::UINode>& node) { return spriteOf(node.get()); }

class ModuleSceneTest : public MainSceneTest {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        builtin_ = root_ / "app-builtin";
    }

    void save(const std::string& path, const enginetest::Bytes& bytes) {
        const fs::path p = builtin_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void saveText(const std::string& path, const std::string& text) {
        const fs::path p = builtin_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A tone of `seconds` as the built-in sound at `path` (without extension).
    void sound(const std::string& path, double seconds) {
        enginetest::saveAudio(builtin_ / (path + ".wav"),
                              enginetest::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, enginetest::tone(1, 22050, seconds)));
    }
    // A tone of `seconds` as the sound `name` of the app resources (as a pack would give it).
    void packSound(const std::string& name, double seconds) {
        auto clip = engine::AudioClip::decode(
            enginetest::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, enginetest::tone(1, 22050, seconds)), name);
        ASSERT_TRUE(clip) << clip.error().text();
        res->resCache.insert_or_assign("audioClip_" + name, *clip);
    }
    // A picture the windows can show, as the built-in icon `name`.
    void picture(const std::string& name) { save("UIIcon/" + name + ".png", enginetest::testPng()); }

    // The catalog from the tables given, every menu's content groups downloaded and loaded, then
    // scanning: the main logic manager makes their managers, which take their first frame.
    void startScanning() {
        buildCatalog();
        engine::OrderedMap<std::string, Com::Ostrel::OstrelClientFrame::UpdateState> s;
        for (const auto& [id, menu] : Com::Ostrel::WebARLogicFrame::MenuData::MenuDataDic) {
            menu->isLoadOver = true;
            std::optional<std::vector<std::string>> keys;
            if (!menu->TryUpdateRes(keys) || !keys) continue;
            for (const auto& key : *keys) s.insert_or_assign(key, Com::Ostrel::OstrelClientFrame::UpdateState::Normal);
        }
        Com::Ostrel::OstrelClientFrame::UpdateResourceManager::checkedStates = s;
        Com::Ostrel::OstrelClientFrame::UpdateResourceManager::UpdateChecked = true;
        main = Com::Ostrel::OstrelClientFrame::GameNode::CreateGameNode<Com::Ostrel::App::MainLogicManager>("MainLogicManager");
        main->Init();
        main->CreateContentManager();
        eng().runFor(1.1);  // the managers' first frame; recognition restarted
    }

    engine::ar::ArSession* session() { return engine::ar::ArSystem::current().session(); }
    void found(const std::string& name) {
        ASSERT_TRUE(session()->scripted().found(name));
        eng().runFrame();
    }
    void lost(const std::string& name) {
        ASSERT_TRUE(session()->scripted().lost(name));
        eng().runFrame();
    }
    static Com::Ostrel::WebARLogicFrame::AudioAnimatorController& audio() {
        return *Com::Ostrel::WebARLogicFrame::AudioAnimatorController::Instance;
    }
    // The name of the clip a source plays now, or "" when it is silent.
    static std::string playing(const engine::AudioSource* source) {
        if (!source || !source->isPlaying() || !source->clip()) return "";
        return source->clip()->name();
    }
    static std::string playing(const engine::Ref<engine::AudioSource>& channel) { return playing(channel.get()); }

    fs::path builtin_;
    Com::Ostrel::App::MainLogicManager* main = nullptr;
};

}  // namespace apptest
