// Asset kinds: textures and sprites from images, audio clips from WAV and Ogg, video clips with
// their length, materials, meshes (and the built-in plane), animator controllers and fonts from
// their files, with a clear error and no asset for every bad file; and the built-in resources
// answering each kind by path and extension.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/assets/AnimatorController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/FontAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/Mesh.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

// Adds one helper to the engine fixture. Nearly all tests hand bytes or text straight to a kind's
// own decode, parse or make call. The last two instead put files on disk and go through
// eng().builtin(), then read the base fixture's log_ for what was reported.
class AssetKindsTest : public EngineTest {
protected:
    // The path is relative to the built-in folder under the test's root and needs its extension,
    // because loading picks a file by the extensions its kind accepts.
    void writeBuiltinBytes(const std::string& path, const Bytes& bytes) { writeFile(root_ / "builtin" / path, bytes); }
};

// A lookup that knows one texture, "wood".
TextureLookup woodOnly(std::shared_ptr<Texture> wood) {
    // The capture is by value, so the lookup shares ownership of the texture and stays valid after
    // the caller's pointer is gone. A null answer is what the parsers turn into a "no texture"
    // error.
    return [wood](const std::string& name) { return name == "wood" ? wood : nullptr; };
}

// Brackets nested to the given depth: 3 gives "[[[]]]". The text is well-formed JSON, so a parser
// that refuses it does so for its depth and not its syntax. The depth must not be negative, as it
// becomes a string length.
std::string deepJson(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// PNG is lossless, so every pixel must come back exactly. JPEG is lossy, so its colour only has to
// land within 8 of the one painted. It also stores no alpha, which is why the decoded alpha must
// be exactly 255.
TEST_F(AssetKindsTest, TextureDecodesPngExactlyAndJpegClosely) {
    auto decodedPng = Texture::decode(testPng(), "icon");
    ASSERT_TRUE(decodedPng) << decodedPng.error().text();
    auto png = *decodedPng;
    EXPECT_EQ(png->kind(), "texture");
    EXPECT_EQ(png->name(), "icon");
    EXPECT_EQ(png->width(), 4);
    EXPECT_EQ(png->height(), 2);
    // Four bytes per pixel, rows without padding: 4 wide, 2 high, 32 bytes.
    EXPECT_EQ(png->pixels().size(), 4u * 2 * 4);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(png->pixel(x, y), testPixel(x, y)) << x << "," << y;
    }
    // Column 4 is the first one past the right edge. In a flat array it would land on the pixel at
    // (0, 1), so x has to be checked against the width on its own and not just the final index
    // against the buffer size.
    EXPECT_EQ(png->pixel(4, 0), glm::u8vec4(0)) << "outside the image";

    auto decodedJpeg = Texture::decode(jpegBytes(16, 8, [](int, int) { return glm::u8vec4(200, 40, 40, 255); }), "photo");
    ASSERT_TRUE(decodedJpeg) << decodedJpeg.error().text();
    auto jpeg = *decodedJpeg;
    EXPECT_EQ(jpeg->width(), 16);
    EXPECT_EQ(jpeg->height(), 8);
    glm::u8vec4 p = jpeg->pixel(5, 5);
    EXPECT_NEAR(p.r, 200, 8);
    EXPECT_NEAR(p.g, 40, 8);
    EXPECT_EQ(p.a, 255);
}

// Each input must fail with its own reason, so a user can tell an empty file from a wrong format
// or a damaged one. Only a fragment of each message is compared, which leaves the wording around
// it free to change.
TEST_F(AssetKindsTest, TextureRefusesWhatIsNotAWholeImage) {
    Bytes png = testPng();
    // The first half keeps the PNG signature, so the bytes are still recognised as a PNG and fail
    // later as damaged, not as an unknown format.
    Bytes truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // The expected message for this one speaks of a limit and not of damage, so an oversized claim
    // has to be reported under its own reason.
    const Bytes huge = pngClaiming(png, 100000, 2);
    struct Case {
        const char* label;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty"},
        {"gif", bytesOf("GIF89a\x01\x00\x01\x00"), "not a PNG or JPEG"},
        {"text", bytesOf("hello"), "not a PNG or JPEG"},
        {"truncated png", truncated, "damaged"},
        {"huge png", huge, "more than the"},
    };
    for (const auto& c : cases) {
        auto decoded = Texture::decode(c.bytes, "x");
        EXPECT_FALSE(decoded) << c.label;
        std::string error = decoded.error().text();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
    }
}

TEST_F(AssetKindsTest, SpriteIsAWholeImageOrARectangleOfATexture) {
    // A blank texture is enough here, since sprites look only at its size and identity. It needs a
    // name because a whole-image sprite takes its own name from the texture.
    auto wood = std::make_shared<Texture>(64, 32);
    wood->name("wood");
    auto whole = Sprite::whole(wood);
    EXPECT_EQ(whole->kind(), "sprite");
    EXPECT_EQ(whole->name(), "wood");
    EXPECT_EQ(whole->rect(), (SpriteRect{0, 0, 64, 32}));
    EXPECT_EQ(whole->pivot(), glm::vec2(0.5f, 0.5f));

    // The rectangle is x, y, width, height. This one ends at 16 + 16 = 32 across and 8 + 24 = 32
    // down, which is exactly the texture's height: touching the edge is allowed, passing it is
    // not.
    auto parsed = Sprite::parse(R"({ "texture": "wood", "rect": [16, 8, 16, 24], "pivot": [0, 1] })", "knot", woodOnly(wood));
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto part = *parsed;
    EXPECT_EQ(part->name(), "knot");
    EXPECT_EQ(part->texture(), wood);
    EXPECT_EQ(part->rect(), (SpriteRect{16, 8, 16, 24}));
    EXPECT_EQ(part->pivot(), glm::vec2(0, 1));

    // The first rectangle starts inside but ends at 60 + 8 = 68, past the width of 64. A rectangle
    // of zero width is refused with the same message. Unknown keys are errors too, so a misspelt
    // key can't be silently ignored.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({ "texture": "wood", "rect": [60, 0, 8, 8] })", "not inside the 64 × 32 texture"},
        {R"({ "texture": "wood", "rect": [0, 0, 0, 8] })", "not inside"},
        {R"({ "texture": "oak", "rect": [0, 0, 8, 8] })", "no texture \"oak\""},
        {R"({ "texture": "wood", "rect": [0, 0, 8] })", "sprite.rect: expected an array of 4 numbers"},
        {R"({ "texture": "wood" })", "\"rect\" is missing"},
        {R"({ "texture": "wood", "rect": [0, 0, 8, 8], "size": 3 })", "unknown key \"size\""},
        {R"({ "texture": )", "not valid JSON"},
    };
    for (const auto& c : cases) {
        auto sprite = Sprite::parse(c.text, "s", woodOnly(wood));
        EXPECT_FALSE(sprite) << c.text;
        std::string error = sprite.error().text();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

TEST_F(AssetKindsTest, AudioClipDecodesWavAndOggWithTheirLength) {
    // The arguments are channels, sample rate and frames. A frame holds one sample per channel, so
    // the length is 11025 / 22050 = 0.5 seconds, while the sample array holds 11025 × 2 = 22050
    // values.
    auto decodedWav = AudioClip::decode(wavBytes(2, 22050, 11025), "click");
    ASSERT_TRUE(decodedWav) << decodedWav.error().text();
    const auto& wav = *decodedWav;
    EXPECT_EQ(wav->kind(), "audio");
    EXPECT_EQ(wav->name(), "click");
    EXPECT_EQ(wav->channels(), 2);
    EXPECT_EQ(wav->sampleRate(), 22050);
    EXPECT_EQ(wav->frameCount(), 11025);
    EXPECT_FLOAT_EQ(wav->length(), 0.5f);
    ASSERT_EQ(wav->samples().size(), 22050u);
    // Frame 5 of a 440 Hz sine at half amplitude, on both channels (16-bit precision).
    float expected = 0.5f * std::sin(6.2831853f * 440.0f * 5 / 22050);
    // Samples are interleaved, so frame 5 of a stereo clip sits at 5 × 2 = 10 for the first
    // channel and 11 for the second. The expected value is about 0.293, and a 16-bit step is about
    // 0.00003, far below the tolerance.
    EXPECT_NEAR(wav->samples()[10], expected, 1e-3);
    EXPECT_NEAR(wav->samples()[11], expected, 1e-3);

    // Ogg is checked more loosely than WAV: its length only has to be within 0.01 seconds, which
    // is 441 frames at this rate, and its sample values are not compared.
    auto decodedOgg = AudioClip::decode(oggBytes(1, 44100, 44100), "music");
    ASSERT_TRUE(decodedOgg) << decodedOgg.error().text();
    const auto& ogg = *decodedOgg;
    EXPECT_EQ(ogg->channels(), 1);
    EXPECT_EQ(ogg->sampleRate(), 44100);
    EXPECT_NEAR(ogg->length(), 1.0f, 0.01f);
}

TEST_F(AssetKindsTest, AudioClipRefusesOtherAndDamagedFiles) {
    // The "header only" case keeps the first 44 bytes, the size of a plain WAV header: 12 for
    // RIFF, 24 for the format chunk and 8 for the start of the data chunk. The file is
    // recognisable but has no audio, and must be refused rather than become a clip of zero length.
    Bytes wav = wavBytes(1, 8000, 800);
    // Two of the messages are close but distinct. Plain text can't be read as audio at all, "not
    // readable as WAV or Ogg", while the AIFF file is proper audio in a container that isn't
    // accepted, "not WAV or Ogg".
    struct Case {
        const char* label;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty"},
        {"text", bytesOf("this is not audio at all, not even close to it"), "not readable as WAV or Ogg"},
        {"aiff", audioBytes(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, 800), "not WAV or Ogg"},
        {"header only", Bytes(wav.begin(), wav.begin() + 44), "no samples"},
    };
    for (const auto& c : cases) {
        auto clip = AudioClip::decode(c.bytes, "x");
        EXPECT_FALSE(clip) << c.label;
        EXPECT_NE(clip.error().text().find(c.error), std::string::npos) << c.label << ": " << clip.error().text();
    }
}

TEST_F(AssetKindsTest, VideoClipKeepsItsBytesAndTakesItsLengthFromTheDescription) {
    using J = nlohmann::ordered_json;
    // The bytes are not decoded: these twelve hold no playable video and are still accepted. So
    // the length can't come from them and has to be given in the description, and the format is
    // simply what the caller passes.
    auto made = VideoClip::make(bytesOf("....ftypmp42"), J{{"length", 12.5}}, "mp4", "intro");
    ASSERT_TRUE(made) << made.error().text();
    auto clip = *made;
    EXPECT_EQ(clip->kind(), "video");
    EXPECT_EQ(clip->name(), "intro");
    EXPECT_FLOAT_EQ(clip->length(), 12.5f);
    EXPECT_EQ(clip->format(), "mp4");
    EXPECT_EQ(clip->bytes(), bytesOf("....ftypmp42"));
    // A missing length, one of the wrong type and a negative one are all refused, and each message
    // has to name the key.
    for (const J& bad : {J::object(), J{{"length", "long"}}, J{{"length", -1}}}) {
        auto refused = VideoClip::make(bytesOf("x"), bad, "mp4", "v");
        EXPECT_FALSE(refused) << bad.dump();
        std::string error = refused.error().text();
        EXPECT_NE(error.find("length"), std::string::npos) << error;
    }
    // The description is valid here, so the empty contents are the only possible reason for the
    // refusal.
    auto empty = VideoClip::make({}, J{{"length", 1}}, "mp4", "v");
    EXPECT_FALSE(empty);
    EXPECT_NE(empty.error().text().find("empty"), std::string::npos);
}

TEST_F(AssetKindsTest, MaterialReadsEveryPropertyAndMakesPerObjectCopies) {
    auto wood = std::make_shared<Texture>(2, 2);
    // Both texture properties give a name, not a path to open. The lookup resolves each one, so
    // mainTexture and "detail" end up as the same texture object.
    auto parsed = Material::parse(R"({ "shader": "Flat/Textured", "color": [1, 0.5, 0.25, 0.75], "mainTexture": "wood",
        "vectors": { "tiling": [2, 2, 0, 0], "offset": [0.5, 0, 0, 1] },
        "matrices": { "uvTransform": [1,0,0,3, 0,1,0,4, 0,0,1,5, 0,0,0,1] },
        "textures": { "detail": "wood" } })",
                                  "Wood", woodOnly(wood));
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto m = *parsed;
    EXPECT_EQ(m->kind(), "material");
    EXPECT_EQ(m->shader, "Flat/Textured");
    EXPECT_EQ(m->color, Color(1, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(m->mainTexture, wood);
    ASSERT_EQ(m->vectors.size(), 2u);
    // "tiling" is written first but sorts after "offset", so a container ordered by key would fail
    // here.
    EXPECT_EQ(m->vectors.begin()->first, "tiling") << "document order is kept";
    EXPECT_EQ(m->vectors.at("offset"), glm::vec4(0.5f, 0, 0, 1));
    // Row by row: the translation sits in the last column.
    EXPECT_EQ(m->matrices.at("uvTransform")[3], glm::vec4(3, 4, 5, 1));
    EXPECT_EQ(m->textures.at("detail"), wood);

    // The copy has its own colour and vectors, so one object can be changed without altering the
    // others that use the material. Textures are copied as pointers only, so an instance costs no
    // second image.
    auto copy = m->instantiate();
    EXPECT_EQ(copy->name(), "Wood (Instance)");
    copy->color = Color::red();
    copy->vectors.insert_or_assign("tiling", glm::vec4(9));
    EXPECT_EQ(m->color, Color(1, 0.5f, 0.25f, 0.75f)) << "the copy is the object's own";
    EXPECT_EQ(m->vectors.at("tiling"), glm::vec4(2, 2, 0, 0));
    EXPECT_EQ(copy->mainTexture, wood) << "textures are shared";

    // The lookup is empty because this text names no texture. Only the shader is required: the
    // colour falls back to white and the main texture to null.
    auto parsedPlain = Material::parse(R"({ "shader": "Lit" })", "Plain", {});
    ASSERT_TRUE(parsedPlain) << parsedPlain.error().text();
    auto plain = *parsedPlain;
    EXPECT_EQ(plain->color, Color::white());
    EXPECT_EQ(plain->mainTexture, nullptr);
}

TEST_F(AssetKindsTest, MaterialErrorsSayWhere) {
    auto wood = std::make_shared<Texture>(2, 2);
    // Messages carry the path to the faulty value, such as material.vectors.a, so an author can
    // find it in a long file. The text is a std::string because the last case is built at run
    // time. That case is an array and would also fail as "expected an object"; getting the depth
    // message shows that nesting is checked first.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {R"({ "color": [1, 1, 1] })", "\"shader\" is missing"},
        {R"({ "shader": "S", "color": [1, 1] })", "material.color: expected [r, g, b] or [r, g, b, a]"},
        {R"({ "shader": "S", "color": "red" })", "material.color"},
        {R"({ "shader": "S", "mainTexture": "oak" })", "material.mainTexture: no texture \"oak\""},
        {R"({ "shader": "S", "vectors": { "a": [1, 2, 3] } })", "material.vectors.a: expected an array of 4 numbers"},
        {R"({ "shader": "S", "matrices": { "m": [1, 2] } })", "material.matrices.m: expected an array of 16 numbers"},
        {R"({ "shader": "S", "textures": { "t": 3 } })", "material.textures.t: expected text"},
        {R"({ "shader": "S", "colour": [1, 1, 1] })", "unknown key \"colour\""},
        {R"([1, 2])", "material: expected an object"},
        {"{ \"shader\": ", "not valid JSON"},
        {deepJson(5000), "nests deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        auto material = Material::parse(c.text, "m", woodOnly(wood));
        // The nested case is 10,000 characters long, so the failure output is cut to the first 60.
        EXPECT_FALSE(material) << c.text.substr(0, 60);
        std::string error = material.error().text();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text.substr(0, 60) << ": " << error;
    }
}

TEST_F(AssetKindsTest, MeshReadsGeometryAndBounds) {
    auto parsed = Mesh::parse(R"({ "vertices": [[-1, 0, 2], [3, 1, -2], [0, 5, 0]], "uvs": [[0, 0], [1, 0], [0, 1]],
                              "triangles": [0, 2, 1] })",
                              "Shard");
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto m = *parsed;
    EXPECT_EQ(m->kind(), "mesh");
    EXPECT_EQ(m->vertices.size(), 3u);
    EXPECT_EQ(m->uvs[2], glm::vec2(0, 1));
    EXPECT_EQ(m->triangles, (std::vector<int32_t>{0, 2, 1}));
    // Each axis is taken separately over the three vertices: x runs from -1 to 3, y from 0 to 5
    // and z from -2 to 2. Neither corner is itself a vertex. The centre is the midpoint, (1, 2.5,
    // 0).
    EXPECT_EQ(m->bounds(), (Bounds{{-1, 0, -2}, {3, 5, 2}}));
    EXPECT_EQ(m->bounds().center(), glm::vec3(1, 2.5f, 0));
    // A mesh without vertices must give the default bounds and not the leftover start values of a
    // minimum and maximum search.
    EXPECT_EQ(Mesh().bounds(), Bounds{});

    // If uvs are given, there must be one per vertex, so an empty list is an error even though
    // leaving the key out is allowed. Triangle indices count from 0: with one vertex only 0 is
    // valid, so both 1 and -1 are refused, and the message gives the position in the list.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {R"({ "triangles": [] })", "\"vertices\" is missing"},
        {R"({ "vertices": [[0, 0]] })", "mesh.vertices[0]: expected an array of 3 numbers"},
        {R"({ "vertices": [[0, 0, 0]], "uvs": [] })", "mesh.uvs: 0 entries for 1 vertices"},
        {R"({ "vertices": [[0, 0, 0]], "triangles": [0, 0] })", "do not make whole triangles"},
        {R"({ "vertices": [[0, 0, 0]], "triangles": [0, 0, 1] })", "mesh.triangles[2]: expected the index of one of the 1"},
        {R"({ "vertices": [[0, 0, 0]], "triangles": [0, 0, -1] })", "mesh.triangles[2]"},
        {R"({ "vertices": [[0, 0, "x"]] })", "mesh.vertices[0][2]: expected a number"},
        {R"({ "vertices": [], "faces": [] })", "unknown key \"faces\""},
    };
    for (const auto& c : cases) {
        auto mesh = Mesh::parse(c.text, "m");
        EXPECT_FALSE(mesh) << c.text;
        std::string error = mesh.error().text();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

// Ten cells a side need 11 × 11 = 121 vertices. The 10 × 10 cells are split into two triangles of
// three indices each, which makes 600.
TEST_F(AssetKindsTest, PlaneIsTenByTenFacingUp) {
    auto p = Mesh::plane();
    EXPECT_EQ(p->name(), "Plane");
    ASSERT_EQ(p->vertices.size(), 121u);
    ASSERT_EQ(p->uvs.size(), 121u);
    ASSERT_EQ(p->triangles.size(), 600u);
    EXPECT_EQ(p->bounds(), (Bounds{{-5, 0, -5}, {5, 0, 5}}));
    EXPECT_EQ(p->vertices[0], glm::vec3(-5, 0, -5));
    EXPECT_EQ(p->uvs[0], glm::vec2(0, 0));
    // The last vertex is at 10 × 11 + 10 = 120, the corner opposite vertex 0, so position and uv
    // both run from one end of their range to the other.
    EXPECT_EQ(p->vertices[120], glm::vec3(5, 0, 5));
    EXPECT_EQ(p->uvs[120], glm::vec2(1, 1));
    for (std::size_t t = 0; t < p->triangles.size(); t += 3) {
        glm::vec3 a = p->vertices[p->triangles[t]], b = p->vertices[p->triangles[t + 1]], c = p->vertices[p->triangles[t + 2]];
        // The cross product of two edges points to the side the triangle faces, and its length is
        // twice the area. Half a unit cell has area 0.5, so y must be 1. Swapping two indices of a
        // triangle would flip the sign.
        glm::vec3 n = glm::cross(b - a, c - a);
        ASSERT_GT(n.y, 0) << "triangle " << t / 3 << " faces +y";
        ASSERT_FLOAT_EQ(std::abs(n.y), 1.0f) << "one unit square cell split in two";
    }
    for (const auto& n : p->normals) ASSERT_EQ(n, glm::vec3(0, 1, 0));
    // This compares pointers, not contents. Separate meshes matter because vertices and triangles
    // are public and a caller may change them.
    EXPECT_NE(Mesh::plane(), p) << "a fresh copy each call";
}

TEST_F(AssetKindsTest, AnimatorControllerReadsStatesParametersTransitionsAndEvents) {
    auto parsed = AnimatorController::parse(R"({
        "states": [ { "name": "idle", "clip": "idle", "length": 2.0, "loop": true },
                    { "name": "walk", "length": 1.2 } ],
        "triggers": ["Walk"], "bools": ["Happy"],
        "transitions": [ { "from": "idle", "to": "walk", "trigger": "Walk" },
                         { "from": "walk", "to": "idle", "bool": "Happy", "value": false },
                         { "from": "walk", "to": "idle" } ],
        "events": [ { "clip": "walk", "time": 0.5, "function": "DoEvent_Throw_A" } ] })",
                                       "Bear");
    ASSERT_TRUE(parsed) << parsed.error().text();
    const auto& c = *parsed;
    EXPECT_EQ(c->kind(), "animator");
    // The text names no default, so the first state is used.
    EXPECT_EQ(c->defaultState, "idle");
    ASSERT_EQ(c->states.size(), 2u);
    EXPECT_TRUE(c->states[0].loop);
    EXPECT_EQ(c->findState("walk")->clip, "walk") << "the clip is the state's name when not given";
    EXPECT_FLOAT_EQ(c->findState("walk")->length, 1.2f);
    // An unknown name gives null and not an error, so callers have to check before they
    // dereference.
    EXPECT_EQ(c->findState("run"), nullptr);
    EXPECT_EQ(c->triggers, std::vector<std::string>{"Walk"});
    EXPECT_EQ(c->bools, std::vector<std::string>{"Happy"});
    ASSERT_EQ(c->transitions.size(), 3u);
    // The three transitions cover the three forms: fired by a trigger, by a bool reaching a given
    // value (here false), and with no condition, which leaves both names empty.
    EXPECT_EQ(c->transitions[0].trigger, "Walk");
    EXPECT_EQ(c->transitions[1].boolName, "Happy");
    EXPECT_FALSE(c->transitions[1].boolValue);
    EXPECT_TRUE(c->transitions[2].trigger.empty() && c->transitions[2].boolName.empty());
    ASSERT_EQ(c->events.size(), 1u);
    EXPECT_EQ(c->events[0].function, "DoEvent_Throw_A");
    EXPECT_FLOAT_EQ(c->events[0].time, 0.5f);

    // A valid state list shared by the cases below, so that each has just one thing wrong with it.
    // It has no braces of its own; the cases add them along with the faulty part.
    const std::string states = R"("states": [ { "name": "idle", "length": 1 } ])";
    // Names are checked across sections: a transition must use existing states and declared
    // triggers or bools, and an event must name a clip that some state plays. "idle" counts as a
    // clip here because a state without one plays the clip of its own name.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {R"({ "states": [] })", "at least one state"},
        {R"({ "triggers": [] })", "\"states\" is missing"},
        {R"({ "states": [ { "name": "a" }, { "name": "a" } ] })", "animator.states[1].name: \"a\" is used twice"},
        {R"({ "states": [ { "name": "a", "length": -1 } ] })", "animator.states[0].length: must not be negative"},
        {"{ " + states + R"(, "default": "run" })", "animator.default: no state \"run\""},
        {"{ " + states + R"(, "transitions": [ { "from": "idle", "to": "run" } ] })", "animator.transitions[0].to: no state \"run\""},
        {"{ " + states + R"(, "transitions": [ { "from": "idle", "to": "idle", "trigger": "Go" } ] })", "\"Go\" is not among the triggers"},
        {"{ " + states + R"(, "transitions": [ { "from": "idle", "to": "idle", "bool": "B" } ] })", "\"B\" is not among the bools"},
        {"{ " + states + R"(, "triggers": ["T", "T"] })", "animator.triggers[1]: \"T\" is declared twice"},
        {"{ " + states + R"(, "events": [ { "clip": "run", "time": 0, "function": "F" } ] })", "no state plays a clip \"run\""},
        {"{ " + states + R"(, "events": [ { "clip": "idle", "function": "F" } ] })", "animator.events[0]: \"time\" is missing"},
        {"{ " + states + R"(, "layers": [] })", "unknown key \"layers\""},
    };
    for (const auto& c2 : cases) {
        auto bad = AnimatorController::parse(c2.text, "a");
        EXPECT_FALSE(bad) << c2.text;
        EXPECT_NE(bad.error().text().find(c2.error), std::string::npos) << c2.text << ": " << bad.error().text();
    }
}

TEST_F(AssetKindsTest, FontKeepsTrueTypeAndOpenTypeFiles) {
    // The first tag begins with a zero byte, so its length is given explicitly; built from the
    // literal alone, the view would end up empty.
    for (std::string_view head : {std::string_view("\0\1\0\0", 4), std::string_view("OTTO"), std::string_view("true"), std::string_view("ttcf")}) {
        Bytes b = bytesOf(head);
        // Padding with zeros gets past the minimum length. The rest stays zero and is still
        // accepted, so decoding checks the opening tag and the size but not the tables.
        b.resize(16, 0);
        auto decoded = FontAsset::decode(b, "Round");
        ASSERT_TRUE(decoded) << decoded.error().text();
        auto f = *decoded;
        EXPECT_EQ(f->kind(), "font");
        EXPECT_EQ(f->bytes(), b);
    }
    // Long enough to pass the size check, so the refusal can only come from the tag.
    auto woff = FontAsset::decode(bytesOf("wOFF and more bytes"), "x");
    EXPECT_FALSE(woff);
    EXPECT_NE(woff.error().text().find("not a TrueType or OpenType font"), std::string::npos);
    EXPECT_FALSE(FontAsset::decode(bytesOf("OTTO"), "x")) << "too short for a table directory";
}

TEST_F(AssetKindsTest, DecoderNamesEveryKindAndRefusesOthers) {
    // The count guards the list below: a kind added to the decoder fails here until it is named
    // there too.
    EXPECT_EQ(AssetDecoder::kinds().size(), 11u);
    for (auto k : {"template", "text", "texture", "sprite", "audio", "video", "material", "mesh", "animator", "font", "model"}) {
        EXPECT_TRUE(AssetDecoder::isKind(k)) << k;
    }
    EXPECT_FALSE(AssetDecoder::isKind("scene"));
    // A texture and a sprite can stand in for each other, and the answer must not depend on the
    // order of the arguments.
    EXPECT_TRUE(AssetDecoder::interchangeable("texture", "sprite"));
    EXPECT_TRUE(AssetDecoder::interchangeable("sprite", "texture"));
    EXPECT_FALSE(AssetDecoder::interchangeable("texture", "material"));
    // An unknown kind comes back as an error result, like bad contents do, and names the kind that
    // was asked for.
    auto shader = AssetDecoder::decode("shader", bytesOf("x"), {});
    EXPECT_FALSE(shader);
    EXPECT_NE(shader.error().text().find("\"shader\" is not a kind of asset"), std::string::npos);
    // A deeply nested object template is refused before its tree is read.
    auto deep = AssetDecoder::decode("template", bytesOf(deepJson(100000)), {});
    EXPECT_FALSE(deep);
    std::string error = deep.error().text();
    EXPECT_NE(error.find("nests deeper"), std::string::npos) << error;
}

TEST_F(AssetKindsTest, BuiltinResourcesAnswerEveryKindByPathAndExtension) {
    writeBuiltinBytes("UIIcon/star.png", testPng());
    writeBuiltinBytes("UIIcon/moon.jpg", jpegBytes(8, 8, [](int, int) { return glm::u8vec4(10, 20, 30, 255); }));
    // The description names its texture by resource path without extension, the same form load
    // takes. It gives no pivot, which is optional.
    writeBuiltinBytes("UIIcon/atlas.json", bytesOf(R"({ "texture": "UIIcon/star", "rect": [0, 0, 2, 1] })"));
    writeBuiltinBytes("Audio/click.wav", wavBytes(1, 8000, 800));
    writeBuiltinBytes("Audio/song.ogg", oggBytes(1, 8000, 8000));
    writeBuiltinBytes("Video/intro.mp4", bytesOf("....ftypisom"));
    // A video needs this second file: same path, .json instead of .mp4, holding the length that
    // the clip can't supply itself.
    writeBuiltinBytes("Video/intro.json", bytesOf(R"({ "length": 3.5 })"));
    writeBuiltinBytes("Materials/Star.json", bytesOf(R"({ "shader": "Flat", "mainTexture": "UIIcon/star" })"));
    writeBuiltinBytes("Models/Shard.json", bytesOf(R"({ "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0,2,1] })"));
    writeBuiltinBytes("Anim/Bear.json", bytesOf(R"({ "states": [ { "name": "idle", "length": 1 } ] })"));
    writeBuiltinBytes("Fonts/Round.ttf", fontBytes());
    writeBuiltinBytes("Text/hello.txt", bytesOf("hello"));
    BuiltinResources& b = eng().builtin();

    // No extension is given, so the loader tries those of the requested kind. The asset's name is
    // only the last part of the path.
    auto star = b.load<Texture>("UIIcon/star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->name(), "star");
    EXPECT_EQ(b.load<Texture>("UIIcon/star"), star) << "cached";
    EXPECT_EQ(b.load<Texture>("UIIcon/star.png"), b.load<Texture>("UIIcon/star.png")) << "a path with its extension";
    auto starSprite = b.load<Sprite>("UIIcon/star");
    ASSERT_TRUE(starSprite);
    // Pointer equality shows that the sprite was built on the cached texture and the image was not
    // decoded a second time. The material check further down relies on the same sharing.
    EXPECT_EQ(starSprite->texture(), star) << "the sprite shares the texture";
    EXPECT_EQ(b.load<Sprite>("UIIcon/moon")->rect(), (SpriteRect{0, 0, 8, 8})) << ".jpg";
    EXPECT_EQ(b.load<Sprite>("UIIcon/atlas")->rect(), (SpriteRect{0, 0, 2, 1})) << "a sprite description";
    EXPECT_EQ(b.load<AudioClip>("Audio/click")->frameCount(), 800) << ".wav";
    EXPECT_NEAR(b.load<AudioClip>("Audio/song")->length(), 1.0f, 0.01f) << ".ogg";
    EXPECT_FLOAT_EQ(b.load<VideoClip>("Video/intro")->length(), 3.5f);
    EXPECT_EQ(b.load<Material>("Materials/Star")->mainTexture, star) << "textures by name through the database";
    EXPECT_EQ(b.load<Mesh>("Models/Shard")->triangles.size(), 3u);
    EXPECT_EQ(b.load<AnimatorController>("Anim/Bear")->defaultState, "idle");
    EXPECT_EQ(b.load<FontAsset>("Fonts/Round")->bytes(), fontBytes());
    EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(b.load("text", "Text/hello"))->text, "hello");
    // The engine's asset database reaches the same cached object, so an asset is not duplicated by
    // which of the two was asked.
    EXPECT_EQ(eng().assets().resolveAs<AudioClip>("Audio/click"), b.load<AudioClip>("Audio/click"));
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << "nothing went wrong";

    // Missing: nothing, silently. Another kind's file: not found under this kind's extensions.
    EXPECT_EQ(b.load<Texture>("UIIcon/none"), nullptr);
    // The star exists, but only as a PNG, which is not an audio extension. Spelling out the
    // extension doesn't get round this: the font file below is not found as a mesh either.
    EXPECT_EQ(b.load<AudioClip>("UIIcon/star"), nullptr);
    EXPECT_EQ(b.load<Mesh>("Fonts/Round.ttf"), nullptr);
    // Checked again after the failed loads, because a missing resource must give null without
    // logging an error. Only a file that is present but malformed gets one.
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

TEST_F(AssetKindsTest, BuiltinResourcesReportMalformedFilesAndUnsafePaths) {
    // The contents begin with the PNG signature, so the image is taken for a PNG and reported as
    // damaged, not as an unknown format.
    writeBuiltinBytes("UIIcon/bad.png", bytesOf("\x89PNG\r\n\x1a\n not really"));
    // The mesh has one vertex, so index 7, at position 2 of the list, is out of range. The logged
    // message must carry that position along with the file's name.
    writeBuiltinBytes("Models/Bad.json", bytesOf(R"({ "vertices": [[0, 0, 0]], "triangles": [0, 0, 7] })"));
    writeBuiltinBytes("Video/silent.mp4", bytesOf("....ftypisom"));
    BuiltinResources& b = eng().builtin();
    EXPECT_EQ(b.load<Texture>("UIIcon/bad"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Built-in resource \"UIIcon/bad.png\" is not a valid texture: the PNG image is damaged"));
    // A sprite made from a whole image depends on that image decoding, so the same damaged file
    // gives null here as well.
    EXPECT_EQ(b.load<Sprite>("UIIcon/bad"), nullptr);
    EXPECT_EQ(b.load<Mesh>("Models/Bad"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Models/Bad.json\" is not a valid mesh: mesh.triangles[2]"));
    EXPECT_EQ(b.load<VideoClip>("Video/silent"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "has no side description \"Video/silent.json\""));
    EXPECT_EQ(b.load<Texture>("../outside"), nullptr);
    EXPECT_EQ(b.load<Texture>("/etc/passwd"), nullptr);
    // One log line for each of the two paths above: one climbs out of the built-in folder and the
    // other is absolute. Both give null like a missing file, but unlike a missing file they are
    // reported.
    EXPECT_EQ(log_.count("refused"), 2u);
}

}  // namespace
