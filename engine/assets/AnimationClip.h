#pragma once
// An animation clip: keyframed channels that move named nodes of a model (translation,
// rotation, scale), with a length. glTF animations become clips of this form; the animator
// samples them onto the model's scene objects.
//
// A channel's `target` is the path of the node from the object the animator sits on ("" for
// that object itself, "Armature/Hips/Spine" for a node below it), found with the transform's
// "/"-path lookup. Times are seconds from the clip's start, strictly increasing. Values hold
// 3 floats a key for translation and scale, 4 for rotation (a quaternion x, y, z, w); cubic
// spline channels hold three times as many (in-tangent, value, out-tangent a key, as glTF
// writes them).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class AnimationClip : public Asset {
public:
    static constexpr std::string_view kKind = "clip";
    std::string_view kind() const override { return kKind; }

    enum class Property { Translation, Rotation, Scale };
    enum class Interpolation { Linear, Step, CubicSpline };

    struct Channel {
        std::string target;
        Property property = Property::Translation;
        Interpolation interpolation = Interpolation::Linear;
        std::vector<float> times;
        std::vector<float> values;
    };

    float length = 0;  // seconds: the last key time of any channel
    std::vector<Channel> channels;
};

}  // namespace engine
