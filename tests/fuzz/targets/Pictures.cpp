// Pictures from outside: pack textures and sprites, model images and camera stills all decode
// through the texture decoder; image targets are read and their features extracted.
#include "engine/ar/ArImage.h"
#include "engine/ar/TargetDatabase.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Texture.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("texture") {
    auto size = engine::ImageDecoder::measure(input);
    auto texture = engine::Texture::decode(input, "fuzz");
    if (!texture) {
        fuzz::check(!texture.error().text().empty(), "a refused picture says why");
        return;
    }
    fuzz::check(size && size->width == (*texture)->width() && size->height == (*texture)->height(),
                "a decoded picture has the size its header names");
    fuzz::check((*texture)->pixels().size() == static_cast<std::size_t>((*texture)->width()) * (*texture)->height() * 4,
                "a decoded picture holds its pixels");
}

OSTREL_FUZZ_TARGET("image-target") {
    // A camera still, then the same bytes as an image target of the tracker.
    auto still = engine::ar::ArImage::decodeRgba(input);
    if (!still) fuzz::check(!still.error().text().empty(), "a refused still says why");
    const auto file = fuzz::scratch() / "image-target" / "card.png";
    fuzz::writeFile(file, input);
    engine::ar::TargetDefinition target;
    target.name = "card";
    target.file = file;
    const auto built = engine::ar::TargetDatabase::build({target}, {});
    fuzz::check(built.database != nullptr, "a build always gives a database");
    fuzz::check(built.database->targets().size() + built.errors.size() == 1, "the target is indexed or its error said");
}
