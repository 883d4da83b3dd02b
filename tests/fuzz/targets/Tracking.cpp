// The image tracker's feature cache: a file of the writable folder, read back as the features
// of a target image (and written again as it would be).
#include "engine/ar/TargetFeatures.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("feature-cache") {
    auto features = engine::ar::TargetFeatures::deserialize(fuzz::text(input));
    if (!features) {
        fuzz::check(!features.error().text().empty(), "a refused cache file says why");
        return;
    }
    auto again = engine::ar::TargetFeatures::deserialize(features->serialize());
    fuzz::check(again && again->serialize() == features->serialize(), "features read back as they were written");
}
