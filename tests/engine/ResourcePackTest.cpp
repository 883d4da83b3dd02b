// Resource packs: the manifest's names and kinds, lazy decoding with a cache per (kind, name),
// texture and sprite taken for each other, clear errors for wrong kinds, bad assets and every
// kind of hostile pack (with nothing written anywhere), asynchronous opening with progress
// delivered on the main thread, and the pack writer's atomic, checked output.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "engine/assets/AnimatorController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/FontAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/Mesh.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/PackOpening.h"
#include "engine/assets/ResourcePack.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/SceneObject.h"
#include "engine/core/FrameTask.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;
using namespace enginetest;
using Json = nlohmann::ordered_json;

namespace {

// The same length and seed give the same bytes in every run, because mt19937's sequence is set by
// the standard, so a failure can be repeated. Each draw keeps just its low eight bits. Pass
// different seeds when several blobs in one pack must differ.
Bytes randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(gen());
    return b;
}

// The double braces matter: a list whose one element is a pair starting with a string becomes a
// JSON object, here {"assets": [...]}. Callers pass the whole array, not a single asset.
std::string manifestOf(const Json& assets) { return Json{{"assets", assets}}.dump(); }

// Adds pack building to the engine fixture. Well-formed packs go through ResourcePackWriter, while
// broken ones go through writeRaw or writeZip, since the writer throws on items that break its
// rules.
class ResourcePackTest : public EngineTest {
protected:
    // Builds the path only and touches no file. The name given here comes back as the opened
    // pack's name(), so pack("full") opens as "full".
    std::filesystem::path pack(const std::string& name) { return root_ / "writable/respack" / (name + ".vpak3d"); }

    // One asset of every kind.
    std::filesystem::path writeFullPack() {
        // The order of these items is compared with names() in the manifest test, so an item added
        // or moved here must be changed there too. "knot" and "Wood" refer to "star" by its asset
        // name, not by its path icons/star.png, and the tests expect them to share the pack's one
        // texture object.
        ResourcePackWriter w;
        w.add("star", "texture", "icons/star.png", testPng())
            .add("icon", "sprite", "icons/icon.png", pngBytes(8, 8, [](int, int) { return glm::u8vec4(1, 2, 3, 4); }))
            .addText("knot", "sprite", "sprites/knot.json", R"({ "texture": "star", "rect": [0, 0, 2, 1], "pivot": [0, 0] })")
            .add("click", "audio", "audio/click.wav", wavBytes(1, 8000, 4000))
            .add("music", "audio", "audio/music.ogg", oggBytes(2, 22050, 22050))
            .add("intro", "video", "video/intro.mp4", bytesOf("....ftypisom"), Json{{"length", 12.5}})
            .addText("Wood", "material", "materials/wood.json", R"({ "shader": "Flat", "mainTexture": "star" })")
            .addText("Shard", "mesh", "meshes/shard.json", R"({ "vertices": [[0,0,0],[2,0,0],[0,1,3]], "triangles": [0,2,1] })")
            .addText("Bear", "animator", "anim/bear.json", R"({ "states": [ { "name": "idle", "length": 2 } ] })")
            .add("Round", "font", "fonts/round.ttf", fontBytes())
            .addText("readme", "text", "readme.txt", "hello pack")
            .addText("Card", "template", "templates/card.json", R"({ "name": "Card", "children": [ { "name": "Face" } ] })");
        w.write(pack("full"));
        return pack("full");
    }

    // Runs frames until the opening is done, giving the worker time between frames.
    bool runUntilDone(const std::shared_ptr<PackOpening>& op, const std::function<void()>& eachFrame = {}) {
        // Returns what runUntil returns, so callers assert on it before they look at the result.
        // The 600 bounds the wait, so an opening that never finishes ends in a failed assertion
        // rather than a hang.
        return eng().runUntil(
            [&] {
                // Runs before isDone() is asked, so the callback is also called in the last round,
                // when the opening may already be done. A caller that samples progress has to
                // expect that last sample to be 1.
                if (eachFrame) eachFrame();
                if (!op->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return op->isDone();
            },
            600);
    }

    // A zip holding `manifest` and the given further entries.
    std::filesystem::path writeRaw(const std::string& name, const std::string& manifest,
                                   std::vector<std::pair<std::string, Bytes>> entries = {}, bool deflate = false) {
        // The manifest goes in as the first entry, ahead of the caller's. The vector was taken by
        // value, so the caller's own list stays as it was. Nothing is checked here, which lets a
        // test name entries the manifest lacks, or the reverse.
        entries.insert(entries.begin(), {"manifest.json", bytesOf(manifest)});
        writeZip(pack(name), entries, deflate);
        return pack(name);
    }
};

// Checks what opening alone gives, before any asset is decoded. An unknown name gets an empty kind
// rather than an error, and a manifest field beyond name, kind and entry, such as the video's
// length, is kept under fields.
TEST_F(ResourcePackTest, OpensAndListsItsManifest) {
    auto opened = ResourcePack::open(writeFullPack());
    ASSERT_TRUE(opened) << opened.error().text();
    auto p = *opened;
    EXPECT_EQ(p->name(), "full");
    EXPECT_EQ(p->names(), (std::vector<std::string>{"star", "icon", "knot", "click", "music", "intro", "Wood", "Shard",
                                                    "Bear", "Round", "readme", "Card"}))
        << "manifest order";
    EXPECT_TRUE(p->contains("Wood"));
    EXPECT_FALSE(p->contains("wood")) << "names are exact";
    EXPECT_EQ(p->kindOf("intro"), "video");
    EXPECT_EQ(p->kindOf("nothing"), "");
    ASSERT_TRUE(p->entry("intro"));
    EXPECT_EQ(p->entry("intro")->path, "video/intro.mp4");
    EXPECT_EQ(p->entry("intro")->fields["length"], 12.5);
    EXPECT_EQ(p->readBytes("readme").valueOr(Bytes{}), bytesOf("hello pack"));
    // Every text contains the empty string, so this asks whether any error at all was logged. The
    // same idiom is used throughout the tests below.
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

// Loads one asset of each kind through a table and applies the same three checks to all: right
// kind and name, right content, and the same object on repeated loads.
TEST_F(ResourcePackTest, DecodesEveryKindOnceAndCachesIt) {
    auto p = ResourcePack::open(writeFullPack()).valueOr(nullptr);
    ASSERT_TRUE(p);
    // The expected values follow from writeFullPack: 4000 samples at 8000 per second make the
    // click 0.5 long, and the shard's corners (0,0,0), (2,0,0) and (0,1,3) span bounds from
    // (0,0,0) to (2,1,3).
    struct Case {
        const char* name;
        std::string_view kind;
        std::function<void(const std::shared_ptr<Asset>&)> check;
    } cases[] = {
        {"star", Texture::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<Texture>(a)->pixel(2, 0), testPixel(2, 0)); }},
        {"icon", Sprite::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<Sprite>(a)->rect(), (SpriteRect{0, 0, 8, 8})); }},
        {"knot", Sprite::kKind, [&](auto a) {
             auto s = std::static_pointer_cast<Sprite>(a);
             // The rect comes from the sprite's JSON, not from the image size: the texture is 4 by
             // 2, the sprite covers 2 by 1 of it.
             EXPECT_EQ(s->rect(), (SpriteRect{0, 0, 2, 1}));
             EXPECT_EQ(s->texture(), p->load<Texture>("star")) << "its texture from the same pack";
         }},
        {"click", AudioClip::kKind, [](auto a) { EXPECT_FLOAT_EQ(std::static_pointer_cast<AudioClip>(a)->length(), 0.5f); }},
        {"music", AudioClip::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<AudioClip>(a)->channels(), 2); }},
        {"intro", VideoClip::kKind, [](auto a) {
             // The stored bytes are a mere twelve characters with no duration in them, so 12.5 can
             // only have come from the manifest.
             EXPECT_FLOAT_EQ(std::static_pointer_cast<VideoClip>(a)->length(), 12.5f) << "from the manifest entry";
             EXPECT_EQ(std::static_pointer_cast<VideoClip>(a)->format(), "mp4");
         }},
        {"Wood", Material::kKind, [&](auto a) { EXPECT_EQ(std::static_pointer_cast<Material>(a)->mainTexture, p->load<Texture>("star")); }},
        {"Shard", Mesh::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<Mesh>(a)->bounds(), (Bounds{{0, 0, 0}, {2, 1, 3}})); }},
        {"Bear", AnimatorController::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<AnimatorController>(a)->defaultState, "idle"); }},
        {"Round", FontAsset::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<FontAsset>(a)->bytes(), fontBytes()); }},
        {"readme", TextAsset::kKind, [](auto a) { EXPECT_EQ(std::static_pointer_cast<TextAsset>(a)->text, "hello pack"); }},
        {"Card", ObjectTemplate::kKind, [](auto a) {
             SceneObject* o = std::static_pointer_cast<ObjectTemplate>(a)->instantiate();
             // ASSERT leaves only this lambda when it fails. That is enough to keep the lines
             // below from using a null object, and the loop still goes on with the next case.
             ASSERT_TRUE(o);
             EXPECT_EQ(o->name(), "Card");
             EXPECT_TRUE(o->transform().find("Face"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = p->load(c.kind, c.name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind(), c.kind);
        EXPECT_EQ(a->name(), c.name);
        c.check(a);
        // shared_ptr compares addresses, and `a` keeps the first object alive, so a second decode
        // would have to show up as a different pointer.
        EXPECT_EQ(p->load(c.kind, c.name), a) << "cached";
        EXPECT_EQ(p->load("", c.name), a) << "no kind: the manifest's";
    }
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

// Either image kind can be asked for under the other, whichever the manifest states. The pointer
// comparisons show that the sprite wraps the very texture the pack hands out, so the image isn't
// held twice.
TEST_F(ResourcePackTest, AnImageIsATextureAndASpriteAlike) {
    auto p = ResourcePack::open(writeFullPack()).valueOr(nullptr);
    ASSERT_TRUE(p);
    auto starSprite = p->load<Sprite>("star");  // stored as a texture
    ASSERT_TRUE(starSprite);
    // A sprite made from a plain image covers all of it, here the test image's 4 by 2 pixels.
    EXPECT_EQ(starSprite->rect(), (SpriteRect{0, 0, 4, 2}));
    EXPECT_EQ(starSprite->texture(), p->load<Texture>("star")) << "one texture for both";
    auto iconTexture = p->load<Texture>("icon");  // stored as a sprite
    ASSERT_TRUE(iconTexture);
    EXPECT_EQ(p->load<Sprite>("icon")->texture(), iconTexture);
    EXPECT_EQ(p->resolveAsset("sprite", "star"), starSprite);
}

// Separates three outcomes that all return null: a kind that doesn't fit the manifest's, a kind
// that fits but whose bytes don't decode, and a name the pack doesn't have. The first two log an
// error, the last is silent.
TEST_F(ResourcePackTest, AnotherKindGivesAnErrorAndAnAbsentNameNothing) {
    auto p = ResourcePack::open(writeFullPack()).valueOr(nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->load<AudioClip>("star"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Resource pack \"full\": \"star\" is a texture asset, asked for as audio"));
    EXPECT_EQ(p->load<Texture>("Wood"), nullptr);
    // "knot" is a sprite, so asking for a texture passes the kind check. It fails one step later,
    // when its JSON text is read as an image, which is why the message differs from the one for
    // "star" as audio.
    EXPECT_EQ(p->load<Texture>("knot"), nullptr) << "a sprite description is no image";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "asset \"knot\" (sprites/knot.json) is not a valid texture: not a PNG or JPEG"));
    // Drops the errors provoked above; without this the check for a silent lookup would find them
    // and fail.
    log_.clear();
    EXPECT_EQ(p->load<Texture>("moon"), nullptr);
    EXPECT_EQ(p->load("", "moon"), nullptr);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << "an absent name is no error";
}

// The writer accepts all these items, because it checks names, kinds and entries but doesn't
// decode contents. Opening succeeds for the same reason, so each problem appears only when its own
// asset is loaded.
TEST_F(ResourcePackTest, ABadAssetFailsAloneWithAClearError) {
    ResourcePackWriter w;
    // "broken" starts with a real PNG signature, so it is recognised as PNG and reported as
    // damaged, not as an unknown format. In "odd" the mesh has one vertex, so the index 3 at
    // position 2 of the triangles is out of range, hence triangles[2] in the expected text.
    w.add("good", "texture", "good.png", testPng())
        .add("broken", "texture", "broken.png", bytesOf("\x89PNG\r\n\x1a\n and then nothing"))
        .addText("lost", "material", "lost.json", R"({ "shader": "S", "mainTexture": "nowhere" })")
        .addText("odd", "mesh", "odd.json", R"({ "vertices": [[0,0,0]], "triangles": [0, 0, 3] })")
        .add("noise", "audio", "noise.wav", randomBytes(500))
        .add("font", "font", "font.ttf", bytesOf("not a font at all"))
        .addText("card", "template", "card.json", R"({ "name": 3 })");
    w.write(pack("mixed"));
    auto p = ResourcePack::open(pack("mixed")).valueOr(nullptr);
    ASSERT_TRUE(p);
    struct Case {
        const char* name;
        std::string_view kind;
        const char* error;
    } cases[] = {
        {"broken", Texture::kKind, "asset \"broken\" (broken.png) is not a valid texture: the PNG image is damaged"},
        {"broken", Sprite::kKind, "asset \"broken\" (broken.png) is not a valid sprite: the PNG image is damaged"},
        {"lost", Material::kKind, "is not a valid material: material.mainTexture: no texture \"nowhere\""},
        {"odd", Mesh::kKind, "is not a valid mesh: mesh.triangles[2]"},
        {"noise", AudioClip::kKind, "is not a valid audio: not readable as WAV or Ogg"},
        {"font", FontAsset::kKind, "is not a valid font: not a TrueType or OpenType font"},
        {"card", ObjectTemplate::kKind, "is not a valid template: root.name: expected text"},
    };
    for (const auto& c : cases) {
        // Has to be cleared for each case, since the count of 2 below must cover just this case's
        // two loads.
        log_.clear();
        EXPECT_EQ(p->load(c.kind, c.name), nullptr) << c.name;
        EXPECT_TRUE(log_.contains(LogLevel::Error, c.error)) << c.name << ": " << ::testing::PrintToString(log_.texts());
        EXPECT_EQ(p->load(c.kind, c.name), nullptr);
        // A failed load isn't remembered as a quiet null: the second request reports the same
        // error again.
        EXPECT_EQ(log_.count(c.error), 2u) << "told again on every request";
    }
    EXPECT_TRUE(p->load<Texture>("good")) << "the rest of the pack is fine";
}

// Each row breaks one rule and must be turned away at opening, with its own message and no change
// to the files on disk. Rows are built by hand with writeRaw, writeZip or writeFile, and expect
// only a part of the error text, so wording around that part may change.
TEST_F(ResourcePackTest, HostilePacksFailToOpenAndWriteNothing) {
    Json ok = Json::array({{{"name", "a"}, {"kind", "text"}, {"entry", "a.txt"}}});
    auto one = [](Json fields) { return Json::array({fields}); };
    // A valid pack with stored entries, for damaging.
    Json ab = Json::array({ok[0], {{"name", "b"}, {"kind", "font"}, {"entry", "b.ttf"}}});
    // Kept as bytes in memory and never altered. The 4096 letters are stored uncompressed, so they
    // can be found in the file as plain text.
    Bytes valid = readFile(writeRaw("valid", manifestOf(ab), {{"a.txt", Bytes(4096, 'a')}, {"b.ttf", fontBytes()}}));
    // Works on a copy, so each damaged pack differs from the valid one by its own change alone.
    auto damaged = [&](std::function<void(Bytes&)> change) {
        Bytes b = valid;
        change(b);
        return b;
    };
    // Throws when the text isn't there instead of returning the end position, which the callers
    // would otherwise write to, past the last byte. Pass `from` to skip earlier matches.
    auto find = [](const Bytes& b, std::string_view what, std::size_t from = 0) {
        auto it = std::search(b.begin() + static_cast<long>(from), b.end(), what.begin(), what.end());
        if (it == b.end()) throw std::runtime_error("the test pack lacks " + std::string(what));
        return static_cast<std::size_t>(it - b.begin());
    };
    // Used only by the two rows about size limits, so that 1000 or 2000 byte entries are enough to
    // reach them. The other rows run with the default limits.
    ResourcePack::Limits small;
    small.maxEntryBytes = 1000;
    small.maxTotalBytes = 2500;

    // `make` is a function so that each pack is written when its row's turn comes, inside the
    // loop. The zip bomb row deflates 8 MiB of zeros, which shrink to far less than the 1/200th,
    // about 42 KB, that a 200:1 limit would need.
    struct Case {
        const char* label;
        std::function<std::filesystem::path()> make;
        const char* error;
        ResourcePack::Limits limits = {};
    } cases[] = {
        {"missing file", [&] { return pack("absent"); }, "there is no such file"},
        {"a folder", [&] { std::filesystem::create_directories(pack("folder")); return pack("folder"); }, "it is not a file"},
        {"empty file", [&] { writeFile(pack("empty"), {}); return pack("empty"); }, "not a zip archive"},
        {"not a zip", [&] { writeFile(pack("junk"), randomBytes(3000)); return pack("junk"); }, "not a zip archive"},
        {"truncated", [&] { writeFile(pack("cut"), Bytes(valid.begin(), valid.begin() + static_cast<long>(valid.size() * 2 / 3))); return pack("cut"); },
         "zip archive"},
        {"damaged data", [&] {
             // Changing one letter leaves every size and offset intact, so the structure still
             // reads well and only the checksum can tell.
             writeFile(pack("flip"), damaged([&](Bytes& b) { b[find(b, "aaaa")] = 'b'; }));
             return pack("flip");
         }, "entry \"a.txt\": its data is damaged: CRC error"},
        {"lying size", [&] {
             // The central directory claims the entry unpacks to 5000 bytes.
             writeFile(pack("lie"), damaged([&](Bytes& b) {
                 // The search starts after the first "a.txt" and stops at the next central
                 // directory signature. In such a record the unpacked size lies at offset 24, low
                 // byte first, so 0x88 and 0x13 make 0x1388, which is 5000. The data itself is
                 // unchanged, so the sizes no longer agree.
                 std::size_t cd = find(b, "PK\x01\x02", find(b, "a.txt") + 1);
                 b[cd + 24] = 0x88, b[cd + 25] = 0x13;
             }));
             return pack("lie");
         }, "inconsistent"},
        {"no manifest", [&] { writeZip(pack("nomanifest"), {{"a.txt", bytesOf("a")}}); return pack("nomanifest"); }, "the pack has no manifest.json"},
        {"manifest not JSON", [&] { return writeRaw("m1", "{ \"assets\": [", {}); }, "manifest.json is malformed: not valid JSON"},
        {"manifest too deep", [&] { return writeRaw("m2", std::string(100000, '['), {}); }, "nests deeper than 128 levels"},
        {"no assets array", [&] { return writeRaw("m3", R"({ "files": [] })"); }, "expected an object with an \"assets\" array"},
        {"asset not an object", [&] { return writeRaw("m4", R"({ "assets": [ "a.txt" ] })"); }, "manifest.json: assets[0]: expected an object"},
        {"no entry", [&] { return writeRaw("m5", manifestOf(one({{"name", "a"}, {"kind", "text"}}))); }, "assets[0] (\"a\"): \"entry\" is missing"},
        {"unknown kind", [&] { return writeRaw("m6", manifestOf(one({{"name", "a"}, {"kind", "shader"}, {"entry", "a.txt"}})), {{"a.txt", bytesOf("a")}}); },
         "\"shader\" is not a kind of asset"},
        {"absolute entry", [&] { return writeRaw("m7", manifestOf(one({{"name", "a"}, {"kind", "text"}, {"entry", "/etc/passwd"}}))); },
         "entry \"/etc/passwd\" is refused: the path is absolute"},
        {"dot-dot entry", [&] { return writeRaw("m8", manifestOf(one({{"name", "a"}, {"kind", "text"}, {"entry", "../a.txt"}})), {{"../a.txt", bytesOf("a")}}); },
         "entry \"../a.txt\" is refused: the path has a \".\" or \"..\" part"},
        {"entry not in the zip", [&] { return writeRaw("m9", manifestOf(ok)); }, "entry \"a.txt\" is not in the archive"},
        {"name used twice", [&] {
             // The second asset has an entry of its own that exists in the zip, so the repeated
             // name is the only thing wrong. The message names the later of the two, assets[1].
             Json twice = Json::array({ok[0], {{"name", "a"}, {"kind", "text"}, {"entry", "b.txt"}}});
             return writeRaw("m10", manifestOf(twice), {{"a.txt", bytesOf("a")}, {"b.txt", bytesOf("b")}});
         }, "assets[1] (\"a\"): the name is used twice"},
        {"video without length", [&] { return writeRaw("m11", manifestOf(one({{"name", "v"}, {"kind", "video"}, {"entry", "v.mp4"}})), {{"v.mp4", bytesOf("v")}}); },
         "the video's \"length\" is missing"},
        {"entry over its limit", [&] { return writeRaw("m12", manifestOf(ok), {{"a.txt", Bytes(2000, 'a')}}); },
         "entry \"a.txt\" is 2000 bytes, more than the 1000 allowed", small},
        {"entries over the total", [&] {
             // Each entry holds exactly 1000 bytes, which the limit per entry still allows.
             // Together they pass the total at the third: 1000, 2000, then 3000 against 2500. The
             // zip also holds d.txt, which the manifest doesn't list.
             Json two = Json::array({ok[0], {{"name", "b"}, {"kind", "text"}, {"entry", "b.txt"}}, {{"name", "c"}, {"kind", "text"}, {"entry", "c.txt"}}});
             return writeRaw("m13", manifestOf(two), {{"a.txt", Bytes(1000, 'a')}, {"b.txt", Bytes(1000, 'b')}, {"c.txt", Bytes(1000, 'c')}, {"d.txt", Bytes(1, 'd')}});
         }, "the manifest's entries hold more than the 2500 bytes allowed in all", small},
        {"zip bomb", [&] { return writeRaw("m14", manifestOf(ok), {{"a.txt", Bytes(std::size_t{8} << 20, 0)}}, true); },
         "beyond the 200:1 compression allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::path file = c.make();
        // Taken after make(), so the row's own pack is part of the listing and only files created
        // by opening would make a difference.
        auto before = filesBelow(root_);
        log_.clear();
        auto opened = ResourcePack::open(file, c.limits);
        EXPECT_FALSE(opened);
        std::string error = opened.error().text();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The log carries the same text the caller gets, prefixed with the full path, so both can
        // be matched to each other.
        EXPECT_TRUE(log_.contains(LogLevel::Error, "Resource pack \"" + file.string() + "\" cannot be opened: " + error));
        EXPECT_EQ(filesBelow(root_), before) << "nothing written";
    }
}

// With verifyEntries off the checksum is looked at on loading instead of on opening. The same kind
// of damage that stops the whole pack in the test above then costs one asset, and "b" still loads.
TEST_F(ResourcePackTest, WithoutVerifyingADamagedEntryFailsOnlyItsAsset) {
    Json ab = Json::array({{{"name", "a"}, {"kind", "text"}, {"entry", "a.txt"}}, {{"name", "b"}, {"kind", "text"}, {"entry", "b.txt"}}});
    Bytes b = readFile(writeRaw("p", manifestOf(ab), {{"a.txt", Bytes(4096, 'a')}, {"b.txt", bytesOf("fine")}}));
    std::string_view run = "aaaa";
    // Alters the first letter of the stored run, so a.txt keeps its length but no longer matches
    // its checksum.
    b[static_cast<std::size_t>(std::search(b.begin(), b.end(), run.begin(), run.end()) - b.begin())] = 'b';
    writeFile(pack("p"), b);
    ResourcePack::Limits lazy;
    lazy.verifyEntries = false;
    auto p = ResourcePack::open(pack("p"), lazy).valueOr(nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->load("text", "a"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "asset \"a\" (a.txt) is not a valid text: entry \"a.txt\": its data is damaged: CRC error"));
    EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(p->load("text", "b"))->text, "fine");
}

TEST_F(ResourcePackTest, OpensAsynchronouslyWithProgressDeliveredOnTheMainThread) {
    ResourcePackWriter w;
    // Random data hardly compresses, so the worker has about 8 MiB to get through. The blobs are
    // listed as fonts though they aren't; that doesn't matter, because opening never decodes them.
    for (int i = 0; i < 4; ++i) w.add("blob" + std::to_string(i), "font", "blobs/" + std::to_string(i) + ".ttf", randomBytes(std::size_t{2} << 20, i));
    w.add("star", "texture", "star.png", testPng());
    w.write(pack("big"));

    auto op = ResourcePack::openAsync(pack("big"));
    int completions = 0;
    // Adding the handler after openAsync loses nothing, since the result is handed over during a
    // frame and none has run yet.
    op->completed.add([&](PackOpening& o) {
        ++completions;
        EXPECT_EQ(&o, op.get());
    });
    EXPECT_FALSE(op->isDone()) << "the result comes in a later frame";
    std::vector<float> seen;
    ASSERT_TRUE(runUntilDone(op, [&] { seen.push_back(op->progress()); }));
    // Leaves out the last sample, which is taken in the round that finds the opening done and is
    // 1. With samples 0, 0.4, 0.9 and 1, the first three are checked to be below 1. Writing i + 1
    // on the left also avoids wrapping below zero when there are no samples.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_LE(seen[i], seen[i + 1]) << "progress never goes back";
        EXPECT_GE(seen[i], 0.0f);
        EXPECT_LT(seen[i], 1.0f) << "1 only once done";
    }
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(op->succeeded()) << op->failure();
    ASSERT_TRUE(op->result());
    EXPECT_EQ(op->result()->names().size(), 5u);
    EXPECT_EQ(op->result()->load<Texture>("star")->width(), 4);
    // Further frames give a repeated delivery the chance to appear.
    eng().runFrames(3);
    EXPECT_EQ(completions, 1) << "once";
}

// The completed event fires for failures too, so a listener must ask succeeded() before it uses
// the result. failure() holds the same text that goes to the log.
TEST_F(ResourcePackTest, AFailedAsynchronousOpeningIsDeliveredWithItsError) {
    writeFile(pack("junk"), randomBytes(100));
    auto op = ResourcePack::openAsync(pack("junk"));
    bool called = false;
    op->completed.add([&](PackOpening&) { called = true; });
    ASSERT_TRUE(runUntilDone(op));
    EXPECT_TRUE(called);
    EXPECT_FALSE(op->succeeded());
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->failure().find("not a zip archive"), std::string::npos) << op->failure();
    EXPECT_TRUE(log_.contains(LogLevel::Error, "cannot be opened: " + op->failure()));
}

// Keeps the opening in a member, which holds it alive while the task waits; dropping the last
// reference would stop it. `result` stays empty until the task is through.
class PackUser : public Component {
public:
    std::shared_ptr<PackOpening> op;
    std::string result;
    // Takes the path by value because a coroutine copies its parameters into its own frame. A
    // reference would dangle after the first suspension, as the test passes a temporary.
    FrameTask<> Open(std::filesystem::path file) {
        op = ResourcePack::openAsync(file);
        Result<std::shared_ptr<ResourcePack>> opened = co_await op;
        // A failed opening leaves its error text here, so the waiting test ends either way and
        // shows the reason when it compares.
        result = opened ? (*opened)->kindOf("star") : opened.error().text();
    }
};

TEST_F(ResourcePackTest, AFrameTaskAwaitsTheOpening) {
    writeFullPack();
    auto* user = SceneObject::create("User")->addComponent<PackUser>();
    user->startTask(user->Open(pack("full")));
    // Starting the task must not finish it: at this point it has no result, because that needs a
    // later frame.
    EXPECT_EQ(user->result, "");
    ASSERT_TRUE(eng().runUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !user->result.empty();
        },
        600));
    EXPECT_EQ(user->result, "texture");
}

// Covers two ends of an opening's life: its owner letting go while the worker is busy, and a
// request made with no engine running.
TEST_F(ResourcePackTest, DroppingAnOpeningInFlightStopsItQuietly) {
    ResourcePackWriter w;
    w.add("blob", "font", "blob.ttf", randomBytes(std::size_t{8} << 20));
    w.write(pack("big"));
    auto op = ResourcePack::openAsync(pack("big"));
    op.reset();  // stops and waits for the worker
    // Runs frames after the drop, when a leftover delivery would show up as a logged error.
    eng().runFrames(5);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
    // Without an engine there is no frame to deliver in: it fails at once.
    engine_.reset();
    // The file exists and is valid, so the failure comes from the engine's absence alone. It is
    // there as soon as openAsync returns, with no frame to wait for.
    auto lonely = ResourcePack::openAsync(pack("big"));
    EXPECT_TRUE(lonely->isDone());
    EXPECT_NE(lonely->failure().find("no engine is running"), std::string::npos);
}

// Once added as a resolver, the pack answers the database's lookups with its own cached objects,
// as the pointer comparisons show. A name that nobody knows gives null without an error.
TEST_F(ResourcePackTest, AnOpenPackServesTheAssetDatabase) {
    auto p = ResourcePack::open(writeFullPack()).valueOr(nullptr);
    ASSERT_TRUE(p);
    writeBuiltin("star.png", "");  // a built-in file of the same name is asked after the pack
    eng().assets().addResolver(p);
    EXPECT_EQ(eng().assets().resolveAs<Sprite>("star"), p->load<Sprite>("star"));
    EXPECT_EQ(eng().assets().resolveAs<Material>("Wood"), p->load<Material>("Wood"));
    EXPECT_EQ(eng().assets().resolveAs<Mesh>("nothing"), nullptr);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << "the empty built-in star.png was never read";
}

// Sixteen threads ask for two assets, the even ones for the music and the odd ones for the shard,
// so both the same asset and different ones are requested at once.
TEST_F(ResourcePackTest, ThreadsLoadingAtOnceShareOneAsset) {
    auto p = ResourcePack::open(writeFullPack()).valueOr(nullptr);
    ASSERT_TRUE(p);
    // Sized before the threads start, so each writes to its own element and the vector never moves
    // under them. The joins below come before the first read.
    std::vector<std::shared_ptr<Asset>> got(16);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] { got[i] = i % 2 ? p->load("mesh", "Shard") : p->load("audio", "music"); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(got[i]);
        // Compares with the first result of the same parity, so thread 5 is held against thread 1
        // and thread 6 against thread 0.
        EXPECT_EQ(got[i], got[i % 2]) << i;
    }
}

// First checks that writing is repeatable and replaces an existing pack, then that a refused write
// leaves the pack on disk byte for byte as it was.
TEST_F(ResourcePackTest, TheWriterReplacesAtomicallyAndRefusesBadItems) {
    std::filesystem::path file = pack("w");
    ResourcePackWriter first;
    first.addText("a", "text", "a.txt", "one");
    first.write(file);
    Bytes written = readFile(file);
    // The writer keeps its items after writing, so one object can write again.
    first.write(file);
    EXPECT_EQ(readFile(file), written) << "the same items make the same file";

    writeFile(root_ / "source.png", testPng());
    ResourcePackWriter second;
    second.addText("a", "text", "a.txt", "two").addFile("star", "sprite", "star.png", root_ / "source.png");
    second.write(file);
    auto p = ResourcePack::open(file).valueOr(nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(p->load("text", "a"))->text, "two");
    EXPECT_EQ(p->load<Sprite>("star")->rect().width, 4);
    EXPECT_EQ(p->entry("star")->packedSize, p->entry("star")->size) << "images are stored";
    Bytes now = readFile(file);

    // Each row breaks a single rule: the repeated name comes with two different entries, and the
    // repeated entry with two different names.
    struct Case {
        const char* label;
        std::function<void(ResourcePackWriter&)> add;
        const char* error;
    } cases[] = {
        {"empty name", [](auto& w) { w.addText("", "text", "x.txt", "x"); }, "the name is empty"},
        {"unknown kind", [](auto& w) { w.addText("x", "shader", "x.txt", "x"); }, "\"shader\" is not a kind of asset"},
        {"unsafe entry", [](auto& w) { w.addText("x", "text", "../x.txt", "x"); }, "entry \"../x.txt\" is refused"},
        {"manifest entry", [](auto& w) { w.addText("x", "text", "manifest.json", "x"); }, "kept for the manifest"},
        {"name twice", [](auto& w) { w.addText("x", "text", "x.txt", "x").addText("x", "text", "y.txt", "y"); }, "the name is used twice"},
        {"entry twice", [](auto& w) { w.addText("x", "text", "x.txt", "x").addText("y", "text", "x.txt", "y"); }, "entry \"x.txt\" is used twice"},
        {"video without length", [](auto& w) { w.add("v", "video", "v.mp4", bytesOf("v")); }, "\"length\" is missing"},
        {"reserved field", [](auto& w) { w.addText("x", "text", "x.txt", "x", Json{{"kind", "font"}}); }, "\"kind\" cannot be a further field"},
        {"missing source", [&](auto& w) { w.addFile("x", "texture", "x.png", root_ / "none.png"); }, "no file"},
    };
    for (const auto& c : cases) {
        ResourcePackWriter bad;
        // A fresh writer for each row, since items stay in it and one bad item would spoil the
        // rows after it. The add calls stand outside the try block: they must accept anything,
        // because the checks are expected from write().
        c.add(bad);
        try {
            bad.write(file);
            ADD_FAILURE() << c.label << ": written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.label << ": " << e.what();
        }
        // Compares contents, not just existence, so a write that began replacing the pack before
        // refusing would be noticed.
        EXPECT_EQ(readFile(file), now) << c.label << ": the pack is as it was";
    }
    EXPECT_EQ(filesBelow(file.parent_path()), std::vector<std::string>{"w.vpak3d"}) << "no temp file left";
}

}  // namespace
