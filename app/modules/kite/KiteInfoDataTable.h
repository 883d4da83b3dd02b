#pragma once
// A row of the kites' table "kiteinfo", keyed by the target name: the kite's model with its
// placement (the root's own position, angles and per-axis scale), the animator state it plays,
// the sound attached to it, and the window's picture.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class KiteInfoDataTable {
public:
    inline static std::vector<std::string> fieldarr{
        "id",         "name",         "model_prefab_name", "model_pos", "model_rotation", "model_scale",
        "content_sprite_atlas_name", "content_image_name", "content_pos", "audio_name", "target_name", "animation_name"};
    std::int32_t id = 0;
    // The target name of the kite.
    std::string name;
    std::string model_prefab_name;
    // Local position, Euler angles (degrees) and scale of the model root itself (columns
    // "model_pos", "model_rotation", "model_scale").
    glm::vec3 modelpos{0.0f};
    glm::vec3 modelrotation{0.0f};
    glm::vec3 modelscale{1.0f};
    // Read with the row, used by nothing.
    std::string content_sprite_atlas_name;
    glm::vec3 contentpos{0.0f};
    std::string target_name;
    // The window's picture.
    std::string content_image_name;
    // The sound played on the model, and the state its animator plays.
    std::string audio_name;
    std::string animation_name;

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
