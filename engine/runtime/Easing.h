#pragma once
// Easing curves: map linear progress t (0..1) to eased progress.
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// f(0) = 0 and f(1) = 1 for every curve; back and elastic curves overshoot in between.
float evaluateEase(Ease ease, float t);
// By name ("Linear", "OutElastic", ...); Linear for an unknown name.
Ease easeFromName(std::string_view name, bool* known = nullptr);

}  // namespace engine
