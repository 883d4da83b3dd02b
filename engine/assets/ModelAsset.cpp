/*
 * Turns the bytes of a .gltf or .glb file into a ModelAsset with its meshes, materials, textures,
 * clips and a template of nodes. ModelAsset::read takes the JSON out of the container, checks it
 * with precheck and Schema, lets tinygltf parse the file with the callbacks defined here, and
 * hands the result to ModelReader, which builds the parts. A check that fails throws a Refusal,
 * which becomes the returned Error, so no half-built model gets out. One BudgetUse serves both the
 * image callback and ModelReader. Geometry is mirrored in x on the way: vertices, node transforms,
 * bind poses and animation keys must all follow the same turn.
 */
#include "engine/assets/ModelAsset.h"

// The same configuration as the implementation unit (TinyGltf.cpp): the class's inline parts
// depend on it.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/assets/AssetJson.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

namespace {

using json = nlohmann::ordered_json;

// Carries a reason worded for the user up from any depth. ModelAsset::read returns its text
// unchanged, while other exceptions get a general prefix. loadImage catches it itself, because it
// runs inside tinygltf.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Formats the reason and throws, so the lines after a call may rely on the condition just tested.
// [[noreturn]] also lets a function end in a refusal without a return value, as the wrap lambda in
// buildTextures does.
template <class... A>
[[noreturn]] void refuse(fmt::format_string<A...> text, A&&... args) {
    throw Refusal(fmt::format(text, std::forward<A>(args)...));
}

// Written as u32 reads them, lowest byte first: the first byte in the file is 0x67, the letter g.
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;
// The largest size, offset or index that whole() lets through. Two of them add up to 2^41 at most,
// so a sum such as offset + length in precheck cannot wrap in 64 bits.
constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 40;
// Such an accessor takes no bytes in the file, so its count alone decides how much memory it
// claims. 2^24 values are 64 MiB of floats.
constexpr std::size_t kMaxImplicitValues = std::size_t{1} << 24;  // of an accessor without data

// Puts the number together byte by byte, so neither the machine's byte order nor alignment
// matters: the bytes 02 00 00 00 give 2. Each byte is widened before its shift, since a byte of
// 0x80 or more shifted by 24 would not fit a signed int. The caller makes sure that four bytes
// exist at `at`.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// What split learns about the wrapping of the file. `json` is a view into the caller's bytes,
// which must outlive it. `binSize` is the length stated by the binary chunk's header and means
// something only when `hasBin` is set.
struct Container {
    std::string_view json;
    std::size_t binSize = 0;
    bool binary = false;
    bool hasBin = false;
};

// Finds the JSON in either form of file. Only a file that starts with the magic number counts as
// binary; anything else, even one of fewer than 4 bytes, is passed on whole as JSON text, and the
// JSON reader decides about it. A binary file is a header of 12 bytes followed by chunks, each
// with a header of 8 bytes (length, type) and its data.
Container split(std::span<const std::uint8_t> bytes) {
    Container c;
    if (bytes.size() >= 4 && u32(bytes, 0) == kGlbMagic) {
        c.binary = true;
        // 20 bytes are the file header and the first chunk's header (12 + 8). The reads at 4, 8,
        // 12 and 16 below depend on this.
        if (bytes.size() < 20) refuse("the binary glTF file is cut short ({} bytes)", bytes.size());
        const std::uint32_t version = u32(bytes, 4), length = u32(bytes, 8);
        if (version != 2) refuse("it is a binary glTF file of version {}; only version 2 is read", version);
        // The lengths must be equal: extra bytes at the end are refused just like a file that
        // stops early. As the header's length has 32 bits, this also bounds the file's size for
        // the sums below.
        if (length != bytes.size()) refuse("the file is {} bytes long but its header says {} (cut short?)", bytes.size(), length);
        std::size_t at = 12;
        const std::uint32_t jsonLength = u32(bytes, at), jsonType = u32(bytes, at + 4);
        if (jsonType != kChunkJson) refuse("the first chunk of the binary file is not its JSON");
        // Compares with what is left instead of adding to `at`. The file has 20 bytes or more, so
        // the subtraction cannot go below zero: a file of 100 bytes leaves 100 - 12 - 8 = 80 for
        // the JSON.
        if (jsonLength > bytes.size() - at - 8) refuse("the JSON chunk of {} bytes reaches beyond the end of the file", jsonLength);
        c.json = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 8), jsonLength);
        // Moves to the end of the JSON chunk. The check above keeps this within the file, so
        // `bytes.size() - at` below is never negative.
        at += 8 + jsonLength;
        // A second chunk is optional. One of another type is passed over and leaves `hasBin`
        // false, so precheck then refuses a first buffer without a uri. Chunks after the second
        // are not looked at.
        if (bytes.size() - at >= 8) {
            const std::uint32_t binLength = u32(bytes, at), binType = u32(bytes, at + 4);
            if (binType == kChunkBin) {
                if (binLength > bytes.size() - at - 8) refuse("the binary chunk of {} bytes reaches beyond the end of the file", binLength);
                c.hasBin = true;
                c.binSize = binLength;
            }
        } else if (bytes.size() != at) {
            // From 1 to 7 bytes are left over, too few for a chunk header. None left over is a
            // file without a second chunk.
            refuse("the file ends inside a chunk header");
        }
    } else {
        c.json = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return c;
}

// A whole number from 0 to kMaxCount, for sizes and indices the reader relies on.
std::uint64_t whole(const json& obj, const char* key, std::uint64_t fallback, const std::string& where, bool required = false) {
    // An absent member gives the fallback, which may stand for "not written", so a caller that
    // cannot do without the member passes `required`.
    if (!obj.contains(key)) {
        if (required) refuse("{} has no \"{}\"", where, key);
        return fallback;
    }
    const json& v = obj[key];
    // A number written as 3.0 is refused too: the JSON library holds it as a real number, not as a
    // whole one.
    if (!v.is_number_integer() && !v.is_number_unsigned()) refuse("{}'s \"{}\" is not a whole number", where, key);
    if (v.is_number_integer() && v.get<std::int64_t>() < 0) refuse("{}'s \"{}\" is negative", where, key);
    const std::uint64_t n = v.get<std::uint64_t>();
    if (n > kMaxCount) refuse("{}'s \"{}\" of {} is too large", where, key, n);
    return n;
}

// Returns a shared empty list for an absent member, so that callers can loop and ask for its size
// without a test of their own. Otherwise the reference points into `doc` and lives as long as it
// does.
const json& array(const json& doc, const char* key) {
    static const json empty = json::array();
    if (!doc.contains(key)) return empty;
    if (!doc[key].is_array()) refuse("\"{}\" is not a list", key);
    return doc[key];
}

// What must hold before tinygltf reads the document: it trusts these.
void precheck(const json& doc, const Container& c) {
    if (!doc.is_object()) refuse("the document is not a JSON object");
    if (!doc.contains("asset") || !doc["asset"].is_object() || !doc["asset"].contains("version") ||
        !doc["asset"]["version"].is_string()) {
        refuse("it names no glTF version (asset.version)");
    }
    const std::string version = doc["asset"]["version"].get<std::string>();
    // Tests the start "2." with its dot: "2.0" and "2.1" pass, while "20.0" does not.
    if (version.rfind("2.", 0) != 0) refuse("it is glTF version {}; only version 2 is read", version);
    // Stricter than the version above: a file may say it is 2.1, but if it demands a reader of
    // anything other than exactly "2.0" it is refused.
    if (doc["asset"].contains("minVersion")) {
        const json& mv = doc["asset"]["minVersion"];
        if (!mv.is_string() || mv.get<std::string>() != "2.0") refuse("it needs a glTF reader of version {}", mv.dump());
    }
    // Only extensions that are required are refused; ones merely used do not matter here. The two
    // accepted are those the reader can honour: run() picks unlit shaders, and component() turns
    // integer attributes into floats.
    for (const json& e : array(doc, "extensionsRequired")) {
        if (!e.is_string()) refuse("\"extensionsRequired\" holds something that is not a name");
        const std::string name = e.get<std::string>();
        if (name != "KHR_materials_unlit" && name != "KHR_mesh_quantization") {
            refuse("it requires the extension {}, which is not supported", name);
        }
    }
    const json& buffers = array(doc, "buffers");
    // The stated length of each buffer, in the order of the file, so that the views below can be
    // checked against it by index.
    std::vector<std::uint64_t> bufferLengths;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const std::string where = fmt::format("buffer {}", i);
        if (!buffers[i].is_object()) refuse("{} is not an object", where);
        const std::uint64_t length = whole(buffers[i], "byteLength", 0, where, true);
        if (length == 0) refuse("{} is empty", where);
        const bool hasUri = buffers[i].contains("uri");
        if (hasUri && !buffers[i]["uri"].is_string()) refuse("{}'s uri is not text", where);
        if (hasUri) {
            const std::string uri = buffers[i]["uri"].get<std::string>();
            if (uri.rfind("data:", 0) == 0) {
                const std::size_t comma = uri.find(',');
                // Searches backwards from the comma, so that only the part before the data counts;
                // the text ";base64" further on would not do.
                if (comma == std::string::npos || uri.rfind(";base64", comma) == std::string::npos) {
                    refuse("{}'s data is not base64 (a data: URI)", where);
                }
                std::size_t digits = uri.size() - comma - 1;
                std::size_t padding = 0;
                for (std::size_t k = uri.size(); k > comma + 1 && uri[k - 1] == '='; --k) ++padding;
                // Four base64 digits hold three bytes, less one for each '=' at the end, of which
                // two at most count. "TQ==" has 4 digits and 2 '=', which gives 4 / 4 * 3 - 2 = 1
                // byte. With fewer than four digits the subtraction may wrap, so the test for
                // whole groups of four has to come before `held` is used.
                const std::uint64_t held = digits / 4 * 3 - std::min<std::size_t>(padding, 2);
                if (digits % 4 != 0) refuse("{}'s base64 data is cut short", where);
                if (held < length) refuse("{} holds {} bytes but says it holds {} (a short buffer)", where, held, length);
            }
        }
        // Only the first buffer of a binary file may go without a uri: its data is the binary
        // chunk. The chunk may be longer than the buffer, since chunks are padded to four bytes,
        // but not shorter.
        if (!hasUri) {
            if (!c.binary || i != 0) refuse("{} names no data (uri)", where);
            if (!c.hasBin) refuse("{} lies in the binary chunk, but the file has none (a missing buffer)", where);
            if (length > c.binSize) refuse("{} of {} bytes is longer than the binary chunk's {} (a short buffer)", where, length, c.binSize);
        }
        bufferLengths.push_back(length);
    }
    const json& views = array(doc, "bufferViews");
    for (std::size_t i = 0; i < views.size(); ++i) {
        const std::string where = fmt::format("buffer view {}", i);
        if (!views[i].is_object()) refuse("{} is not an object", where);
        const std::uint64_t buffer = whole(views[i], "buffer", 0, where, true);
        if (buffer >= bufferLengths.size()) refuse("{} names buffer {}, but the file has {}", where, buffer, bufferLengths.size());
        const std::uint64_t offset = whole(views[i], "byteOffset", 0, where), length = whole(views[i], "byteLength", 0, where, true);
        // Checked against the stated length, as the data is not loaded yet. spanOf checks the view
        // again against the bytes that really arrived.
        if (offset + length > bufferLengths[buffer]) {
            refuse("{} reaches byte {} of buffer {}, which holds {}", where, offset + length, buffer, bufferLengths[buffer]);
        }
        // A stride that is written must be in range, so 0 is refused here. spanOf can therefore
        // take 0 to mean that none was written and the elements lie close together.
        if (views[i].contains("byteStride")) {
            const std::uint64_t stride = whole(views[i], "byteStride", 0, where);
            if (stride < 4 || stride > 252 || stride % 4 != 0) refuse("{}'s byte stride {} is not a multiple of 4 from 4 to 252", where, stride);
        }
    }
    const json& images = array(doc, "images");
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string where = fmt::format("image {}", i);
        if (!images[i].is_object()) refuse("{} is not an object", where);
        // whole() refuses anything but a whole number first, so the comparison and the dump() in
        // the message work on a valid one.
        if (images[i].contains("bufferView") && whole(images[i], "bufferView", 0, where) >= views.size()) {
            refuse("{} names buffer view {}, but the file has {}", where, images[i]["bufferView"].dump(), views.size());
        }
    }
    for (const char* key : {"accessors", "meshes", "nodes", "scenes", "skins", "animations", "materials", "textures", "samplers"}) {
        for (const json& item : array(doc, key)) {
            if (!item.is_object()) refuse("\"{}\" holds something that is not an object", key);
        }
    }
    const json& accessors = array(doc, "accessors");
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        const std::string where = fmt::format("accessor {}", i);
        // The results are not kept: the calls are made for their refusals. Whether the range fits
        // its buffer view is checked by spanOf once the bytes are there.
        whole(accessors[i], "count", 0, where, true);
        whole(accessors[i], "byteOffset", 0, where);
        if (accessors[i].contains("bufferView")) whole(accessors[i], "bufferView", 0, where);
        if (accessors[i].contains("sparse")) {
            const json& s = accessors[i]["sparse"];
            if (!s.is_object() || !s.contains("indices") || !s.contains("values") || !s["indices"].is_object() ||
                !s["values"].is_object()) {
                refuse("{}'s sparse part is incomplete", where);
            }
            whole(s, "count", 0, where + " (sparse)", true);
            // Offsets are checked here in 64 bits against their views: the reader keeps a sparse
            // part's offset in 32 bits, where 2^32 would wrap round to 0.
            for (const char* part : {"indices", "values"}) {
                const std::string at = fmt::format("{} (sparse {})", where, part);
                const std::uint64_t view = whole(s[part], "bufferView", 0, at, true);
                const std::uint64_t offset = whole(s[part], "byteOffset", 0, at);
                // Must come before `views[view]` is read below.
                if (view >= views.size()) refuse("{} names buffer view {}, but the file has {}", at, view, views.size());
                const std::uint64_t length = whole(views[view], "byteLength", 0, fmt::format("buffer view {}", view), true);
                // An offset equal to the length is refused as well, because no element could start
                // there. That count × size also fits is left to spanOf.
                if (offset >= length || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    refuse("{} starts at byte {} of buffer view {}, which holds {} (accessors[{}].sparse.{}.byteOffset)", at,
                           offset, view, length, i, part);
                }
            }
        }
    }
}

// The types and required members of the glTF 2.0 schema for everything the reader takes
// from the document; a member of the wrong type is refused with its JSON path, never ignored
// (tinygltf would skip it silently: "scene": "hello" reads as no scene).
class Schema {
public:
    // Keeps only a reference, so the document must live until run() has ended.
    explicit Schema(const json& doc) : doc_(doc) {}

    // Goes through the lists one after the other and stops at the first thing wrong. Each check
    // passes its place on in `at`, so a message can name, for example, nodes[3].children[1]. This
    // is about types and form only: that an index names something that exists is left to
    // ModelReader::checkedIndex, so "mesh": 99 passes here in a file with two meshes.
    void run() {
        if (doc_.contains("scene")) index(doc_, "scene", "");
        each("scenes", [&](const json& s, const std::string& at) { indexList(s, "nodes", at, false); });
        each("nodes", [&](const json& n, const std::string& at) {
            for (const char* k : {"mesh", "skin", "camera"}) {
                if (n.contains(k)) index(n, k, at);
            }
            indexList(n, "children", at, false);
            numbers(n, "matrix", at, 16);
            numbers(n, "translation", at, 3);
            numbers(n, "rotation", at, 4);
            numbers(n, "scale", at, 3);
            numbers(n, "weights", at, 0);
            text(n, "name", at, false);
        });
        each("meshes", [&](const json& m, const std::string& at) {
            const json& prims = list(m, "primitives", at, true);
            if (prims.empty()) refuse("{}.primitives is empty", at);
            for (std::size_t i = 0; i < prims.size(); ++i) primitive(prims[i], fmt::format("{}.primitives[{}]", at, i));
            numbers(m, "weights", at, 0);
        });
        each("accessors", [&](const json& a, const std::string& at) {
            index(a, "componentType", at, true);
            text(a, "type", at, true);
            if (a.contains("bufferView")) index(a, "bufferView", at);
            flag(a, "normalized", at);
            numbers(a, "min", at, 0);
            numbers(a, "max", at, 0);
        });
        each("materials", [&](const json& m, const std::string& at) {
            if (m.contains("pbrMetallicRoughness")) {
                const std::string pbr = at + ".pbrMetallicRoughness";
                const json& p = object(m, "pbrMetallicRoughness", at);
                numbers(p, "baseColorFactor", pbr, 4);
                textureInfo(p, "baseColorTexture", pbr);
                textureInfo(p, "metallicRoughnessTexture", pbr);
            }
            for (const char* t : {"normalTexture", "occlusionTexture", "emissiveTexture"}) textureInfo(m, t, at);
            text(m, "alphaMode", at, false);
            if (m.contains("alphaCutoff") && !m["alphaCutoff"].is_number()) refuse("{}.alphaCutoff is not a number", at);
            flag(m, "doubleSided", at);
        });
        each("textures", [&](const json& t, const std::string& at) {
            for (const char* k : {"sampler", "source"}) {
                if (t.contains(k)) index(t, k, at);
            }
        });
        each("samplers", [&](const json& t, const std::string& at) {
            for (const char* k : {"magFilter", "minFilter", "wrapS", "wrapT"}) {
                if (t.contains(k)) index(t, k, at);
            }
        });
        each("images", [&](const json& i, const std::string& at) {
            text(i, "uri", at, false);
            text(i, "mimeType", at, false);
        });
        each("skins", [&](const json& s, const std::string& at) {
            indexList(s, "joints", at, true);
            for (const char* k : {"inverseBindMatrices", "skeleton"}) {
                if (s.contains(k)) index(s, k, at);
            }
        });
        each("animations", [&](const json& a, const std::string& at) {
            const json& channels = list(a, "channels", at, true);
            for (std::size_t i = 0; i < channels.size(); ++i) {
                const std::string c = fmt::format("{}.channels[{}]", at, i);
                if (!channels[i].is_object()) refuse("{} is not an object", c);
                index(channels[i], "sampler", c, true);
                // The target itself is required but its node is not: ModelReader::animations skips
                // a channel without one.
                const json& target = object(channels[i], "target", c, true);
                if (target.contains("node")) index(target, "node", c + ".target");
                text(target, "path", c + ".target", true);
            }
            const json& samplers = list(a, "samplers", at, true);
            for (std::size_t i = 0; i < samplers.size(); ++i) {
                const std::string c = fmt::format("{}.samplers[{}]", at, i);
                if (!samplers[i].is_object()) refuse("{} is not an object", c);
                index(samplers[i], "input", c, true);
                index(samplers[i], "output", c, true);
                text(samplers[i], "interpolation", c, false);
            }
        });
    }

private:
    const json& doc_;

    // Calls `check` with each item of a top-level list and its path, such as "nodes[2]". An absent
    // list leaves nothing to check.
    template <class F>
    void each(const char* key, F&& check) {
        if (!doc_.contains(key)) return;
        if (!doc_[key].is_array()) refuse("{} is not a list", key);
        for (std::size_t i = 0; i < doc_[key].size(); ++i) {
            const std::string at = fmt::format("{}[{}]", key, i);
            if (!doc_[key][i].is_object()) refuse("{} is not an object", at);
            check(doc_[key][i], at);
        }
    }
    // An index (at "" for a member of the document itself).
    static void index(const json& obj, const char* key, const std::string& at, bool required = false) {
        if (!obj.contains(key)) {
            if (required) refuse("{} has no \"{}\"", at, key);
            return;
        }
        // A member of the document itself has no place in front of it, so its path is the bare key
        // ("scene") without a leading dot.
        const std::string path = at.empty() ? std::string(key) : at + "." + key;
        const json& v = obj[key];
        if (!v.is_number_integer() && !v.is_number_unsigned()) refuse("{} is not a whole number", path);
        if (v.is_number_integer() && v.get<std::int64_t>() < 0) refuse("{} is negative", path);
        // tinygltf keeps these numbers in an int, where a larger one would turn into another
        // number. Component types, modes and filters pass through here too, not just indices.
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            refuse("{} of {} is too large", path, v.get<std::uint64_t>());
        }
    }
    // A member that must be a list (or an object); an empty one when it is absent and may be.
    static const json& member(const json& obj, const char* key, const std::string& at, bool required, bool isList) {
        // Static, because references to them are returned and must outlive the call.
        static const json emptyList = json::array(), emptyObject = json::object();
        if (!obj.contains(key)) {
            if (required) refuse("{} has no \"{}\"", at, key);
            return isList ? emptyList : emptyObject;
        }
        if (isList ? !obj[key].is_array() : !obj[key].is_object()) {
            refuse("{}.{} is not {}", at, key, isList ? "a list" : "an object");
        }
        return obj[key];
    }
    static const json& list(const json& obj, const char* key, const std::string& at, bool required) {
        return member(obj, key, at, required, true);
    }
    static const json& object(const json& obj, const char* key, const std::string& at, bool required = false) {
        return member(obj, key, at, required, false);
    }
    static void indexList(const json& obj, const char* key, const std::string& at, bool required) {
        const json& l = list(obj, key, at, required);
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (!l[i].is_number_integer() && !l[i].is_number_unsigned()) refuse("{}.{}[{}] is not a whole number", at, key, i);
            if (l[i].is_number_integer() && l[i].get<std::int64_t>() < 0) refuse("{}.{}[{}] is negative", at, key, i);
        }
    }
    // A list of numbers, of exactly `count` when count > 0.
    static void numbers(const json& obj, const char* key, const std::string& at, std::size_t count) {
        if (!obj.contains(key)) return;
        const json& l = list(obj, key, at, false);
        // An empty list also fails when a count is wanted. So once the file has passed, an empty
        // vector in tinygltf's node means that the member was absent, which ModelReader::node
        // relies on.
        if (count > 0 && l.size() != count) refuse("{}.{} holds {} numbers, not {}", at, key, l.size(), count);
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (!l[i].is_number()) refuse("{}.{}[{}] is not a number", at, key, i);
        }
    }
    static void text(const json& obj, const char* key, const std::string& at, bool required) {
        if (!obj.contains(key)) {
            if (required) refuse("{} has no \"{}\"", at, key);
            return;
        }
        if (!obj[key].is_string()) refuse("{}.{} is not text", at, key);
    }
    static void flag(const json& obj, const char* key, const std::string& at) {
        if (obj.contains(key) && !obj[key].is_boolean()) refuse("{}.{} is not true or false", at, key);
    }
    static void textureInfo(const json& obj, const char* key, const std::string& at) {
        if (!obj.contains(key)) return;
        const json& t = object(obj, key, at);
        const std::string here = at + "." + key;
        index(t, "index", here, true);
        if (t.contains("texCoord")) index(t, "texCoord", here);
    }
    static void primitive(const json& p, const std::string& at) {
        if (!p.is_object()) refuse("{} is not an object", at);
        const json& attributes = object(p, "attributes", at, true);
        // A set of attributes (TEXCOORD_n, COLOR_n, JOINTS_n, WEIGHTS_n) counts from 0 without gaps.
        std::map<std::string, std::vector<std::uint64_t>> sets;
        for (const auto& [name, value] : attributes.items()) {
            // Each attribute must be an index, also those that no one reads afterwards.
            index(attributes, name.c_str(), at + ".attributes");
            const std::size_t underscore = name.rfind('_');
            // POSITION and NORMAL have no number, and a name that starts with an underscore is the
            // application's own in glTF, so neither belongs to a set.
            if (underscore == std::string::npos || name.starts_with("_")) continue;
            const std::string base = name.substr(0, underscore), digits = name.substr(underscore + 1);
            if (base != "TEXCOORD" && base != "COLOR" && base != "JOINTS" && base != "WEIGHTS") continue;
            // At most six digits also keeps std::stoull below from overflowing.
            if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                refuse("{}.attributes.{} is not a numbered attribute", at, name);
            }
            sets[base].push_back(std::stoull(digits));
        }
        for (auto& [base, numbers] : sets) {
            std::sort(numbers.begin(), numbers.end());
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                // After sorting, a set without gaps has the number i at place i. TEXCOORD_0 and
                // TEXCOORD_2 give [0, 2], which fails at i = 1 and names TEXCOORD_1. The same
                // number twice, as TEXCOORD_0 and TEXCOORD_00, gives [0, 0] and fails at the same
                // place.
                if (numbers[i] != i) refuse("{}.attributes: {}_{} is missing (a set counts from {}_0 without gaps)", at, base, i, base);
            }
        }
        for (const char* k : {"indices", "material", "mode"}) {
            if (p.contains(k)) index(p, k, at);
        }
        const json& targets = list(p, "targets", at, false);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!targets[i].is_object()) refuse("{}.targets[{}] is not an object", at, i);
        }
    }
};

// What a model has used of its budget so far.
class BudgetUse {
public:
    using Figure = std::uint64_t ModelAsset::Budget::*;
    // Counts `n` more of a figure for `who`, refusing the model when that passes the budget.
    void charge(Figure figure, std::uint64_t n, const char* what, const std::string& who) {
        // The limit for pixels can be changed while the program runs, so it is asked for at each
        // charge; the other figures have fixed limits in kBudget.
        const std::uint64_t limit = figure == &ModelAsset::Budget::pixels ? ModelAsset::pixelBudget() : ModelAsset::kBudget.*figure;
        std::uint64_t& used = used_.*figure;
        // Compares with what is left, not with the sum, so that a huge `n` cannot wrap the total
        // round to a small number. With a limit of 100 and 90 used, 10 more pass and 11 are
        // refused, and a refused charge leaves `used` as it was.
        if (n > limit - used) {
            refuse("the model holds more than {} {} in all ({} brings them to {})", limit, what, who, used + n);
        }
        used += n;
    }

private:
    ModelAsset::Budget used_{0, 0, 0, 0, 0};
};

// Where tinygltf's file callbacks look for a .gltf's external files.
struct Files {
    // May be null or point to an empty function; fileExists tests for both and then refuses
    // external files.
    const ModelAsset::FileReader* reader = nullptr;
    // Contents by plain path: fileExists fills it and readWholeFile takes from it.
    std::map<std::string, std::vector<std::uint8_t>> read;
    std::string problem;  // the first refusal, said better than tinygltf would
};

// Strips each "./" from the start, so "././a.bin" becomes "a.bin". Both callbacks go through it:
// they must arrive at the same key in Files::read.
std::string plainPath(const std::string& path) {
    std::string p = path;
    while (p.rfind("./", 0) == 0) p.erase(0, 2);
    return p;
}

// Does more than it is asked: it fetches the file at once and keeps the bytes. That way a refused
// name, a model read from memory and an absent file can each leave their own reason in `problem`,
// which ModelAsset::read shows in place of tinygltf's message.
bool fileExists(const std::string& path, void* user) {
    auto* files = static_cast<Files*>(user);
    const std::string p = plainPath(path);
    if (files->read.count(p)) return true;
    // An inline URI is not a file. It is answered with no and without a problem, since that is not
    // an error of the model.
    if (p.rfind("data:", 0) == 0) return false;
    // The name comes from the model, so it is judged before the reader function gets to see it.
    const std::string unsafe = SafePath::whyUnsafe(p);
    if (!unsafe.empty()) {
        if (files->problem.empty()) files->problem = fmt::format("it names the file \"{}\", which is refused: {}", p, unsafe);
        return false;
    }
    if (!files->reader || !*files->reader) {
        if (files->problem.empty()) {
            files->problem = fmt::format("it names the external file \"{}\"; a model read from memory must carry its data inline", p);
        }
        return false;
    }
    auto bytes = (*files->reader)(p);
    if (!bytes) {
        if (files->problem.empty()) files->problem = fmt::format("the file \"{}\" it names is missing", p);
        return false;
    }
    files->read.emplace(p, std::move(*bytes));
    return true;
}

// Gives the path back as it is, so a ~ or a variable in a model's file name is not expanded.
std::string expandPath(const std::string& path, void*) { return path; }

// Only hands out what fileExists has fetched before; it opens nothing itself, so a path that was
// refused there cannot be read here. The bytes are copied and stay in the map, because two entries
// of the model may name one file.
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* files = static_cast<Files*>(user);
    auto it = files->read.find(plainPath(path));
    if (it == files->read.end()) {
        if (err) *err = "not found";
        return false;
    }
    *out = it->second;
    return true;
}

// Fills the place that tinygltf's set of callbacks has for writing, and fails.
bool writeWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "models are never written";
    return false;
}

// The state that the calls of loadImage for one model share. `decoded` is in the order of the
// file's images and may have empty places; `budget` may be null, and then nothing is charged.
struct Images {
    std::vector<std::shared_ptr<Texture>> decoded;
    BudgetUse* budget = nullptr;
    std::string problem;  // a refusal of the budget, said as the model's own
    // Each image's source (its uri or its buffer view): entries naming one source share one
    // decoded picture, decoded and charged once.
    std::vector<std::string> sources;
    std::map<std::string, std::shared_ptr<Texture>> bySource;
};

// Gives one entry per image in the order of the file, so that loadImage can look its own up by
// index. The prefixes keep the kinds apart: the uri "3" becomes "uri 3" and buffer view 3 becomes
// "view 3". An image with neither gets an empty text, which loadImage does not share. Runs after
// precheck, which has made sure that the images are a list of objects.
std::vector<std::string> imageSources(const json& doc) {
    std::vector<std::string> out;
    if (!doc.contains("images")) return out;
    for (const json& image : doc["images"]) {
        if (image.contains("uri") && image["uri"].is_string()) out.push_back("uri " + image["uri"].get<std::string>());
        else if (image.contains("bufferView")) out.push_back("view " + image["bufferView"].dump());
        else out.emplace_back();
    }
    return out;
}

// Atomic, so that it can be set while another thread is reading a model.
std::atomic<std::uint64_t> gPixelBudget{ModelAsset::kBudget.pixels};

// Called by tinygltf with the encoded bytes of each image. The picture goes into Images::decoded
// as a Texture, and only its measurements are written to tinygltf's own image, whose pixels stay
// empty. Everything later must take the pixels from the Texture.
bool loadImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int, const unsigned char* bytes,
               int size, void* user) {
    auto* images = static_cast<Images*>(user);
    if (index < 0 || size <= 0 || !bytes) {
        if (err) *err += fmt::format("image {} is empty", index);
        return false;
    }
    const std::span<const std::uint8_t> file(bytes, static_cast<std::size_t>(size));
    const std::string source =
        static_cast<std::size_t>(index) < images->sources.size() ? images->sources[static_cast<std::size_t>(index)] : std::string();
    // Stores the picture at the image's own index. If earlier ones are still to come or failed,
    // resize leaves their places null, and buildTextures refuses a model with such a gap.
    auto keep = [&](const std::shared_ptr<Texture>& texture) {
        if (images->decoded.size() <= static_cast<std::size_t>(index)) images->decoded.resize(static_cast<std::size_t>(index) + 1);
        images->decoded[static_cast<std::size_t>(index)] = texture;
        image->width = texture->width();
        image->height = texture->height();
        image->component = 4;
        image->bits = 8;
        return true;
    };
    // Looked up before the charge below, so ten images that name one file cost its pixels once.
    if (auto done = images->bySource.find(source); !source.empty() && done != images->bySource.end()) return keep(done->second);
    // Charged by the size its header names, before the pixels are decoded.
    if (auto measured = ImageDecoder::measure(file); measured && images->budget) {
        // The refusal is caught here and not thrown through tinygltf. It is kept in `problem`,
        // from where ModelAsset::read repeats it word for word.
        try {
            // Both sides are widened before they are multiplied: 70000 × 70000 is 4.9 billion,
            // more than 32 bits hold.
            images->budget->charge(&ModelAsset::Budget::pixels,
                                   static_cast<std::uint64_t>(measured->width) * static_cast<std::uint64_t>(measured->height),
                                   "image pixels", fmt::format("image {}", index));
        } catch (const Refusal& e) {
            if (images->problem.empty()) images->problem = e.what();
            if (err) *err += e.what();
            return false;
        }
    }
    auto decoded = Texture::decode(file, image->name.empty() ? fmt::format("image{}", index) : image->name);
    if (!decoded) {
        if (err) *err += fmt::format("image {} does not decode: {}", index, decoded.error().text());
        return false;
    }
    std::shared_ptr<Texture> texture = *decoded;
    // An empty source says nothing about where the picture came from, so it must not become a key
    // that strangers share.
    if (!source.empty()) images->bySource.emplace(source, texture);
    return keep(texture);
}

// Shortens tinygltf's error text, which may run over several lines, for use inside one sentence:
// the first line without trailing blanks, and "..." after 200 characters.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    return line;
}

// Numbers per element. Anything unknown gives 0, which read() does not get to see, because it
// first compares the type with those its caller accepts.
int componentsOf(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT2: return 4;
        case TINYGLTF_TYPE_MAT3: return 9;
        case TINYGLTF_TYPE_MAT4: return 16;
        default: return 0;
    }
}

const char* typeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return "SCALAR";
        case TINYGLTF_TYPE_VEC2: return "VEC2";
        case TINYGLTF_TYPE_VEC3: return "VEC3";
        case TINYGLTF_TYPE_VEC4: return "VEC4";
        case TINYGLTF_TYPE_MAT2: return "MAT2";
        case TINYGLTF_TYPE_MAT3: return "MAT3";
        case TINYGLTF_TYPE_MAT4: return "MAT4";
        default: return "of no known type";
    }
}

// Bytes per number, or 0 for a type that is not supported, signed 32-bit whole numbers and doubles
// among them. read() and its sparse part turn the 0 into a refusal, and must do so before they
// divide by a stride made from it.
int componentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// Reads one number at `p`. It copies with memcpy because the address need not be a multiple of the
// number's size. The result is a double since that holds each 32-bit whole number exactly, which
// the sparse indices need.
double component(const std::uint8_t* p, int componentType, bool normalized) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            std::int8_t v;
            std::memcpy(&v, p, 1);
            // -127 and -128 both mean -1 in a normalised byte: -128 / 127 is about -1.008 and is
            // raised to -1. The 16-bit case below does the same for -32768.
            return normalized ? std::max(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(v / 32767.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return normalized ? v / 4294967295.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: return 0;
    }
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Computes S · m · S, where S flips x: the same transform as seen in the mirrored space. A
// translation of (2, 3, 4) becomes (-2, 3, 4), while a scale stays the same. As S undoes itself,
// mirrored(a) · mirrored(b) equals mirrored(a · b), so nodes and bind poses can be turned one at a
// time and still fit together.
glm::mat4 mirrored(const glm::mat4& m) {
    glm::mat4 s(1.0f);
    s[0][0] = -1.0f;
    return s * m * s;
}

}  // namespace

// Turns a parsed glTF document into the model's parts, checking everything it reads.
class ModelReader {
public:
    // Keeps references to the parsed model, the asset and the budget, which must all outlive the
    // reader. The budget arrives with the image pixels already charged. `images` is in the order
    // of the file's images.
    ModelReader(const tinygltf::Model& m, ModelAsset& out, std::vector<std::shared_ptr<Texture>> images, BudgetUse& budget)
        : m_(m), out_(out), images_(std::move(images)), budget_(budget) {}

    void run();

private:
    struct Data {
        int components = 0;
        std::size_t count = 0;
        std::vector<float> values;  // count × components
    };
    // `materials` has one entry for each submesh of the mesh, in the same order.
    struct Built {
        std::shared_ptr<Mesh> mesh;
        std::vector<std::shared_ptr<Material>> materials;
    };

    // Turns an index from the file into one that may be used, or refuses the model. tinygltf marks
    // an absent index with -1, which fails here too, so callers test optional ones before they
    // ask.
    template <class V>
    static std::size_t checkedIndex(int index, const V& list, const std::string& who, const char* what) {
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
            refuse("{} names {} {}, but the file has {}", who, what, index, list.size());
        }
        return static_cast<std::size_t>(index);
    }

    // The bytes of an accessor's elements: where the first is and how far apart they lie.
    struct Span {
        const std::uint8_t* data = nullptr;
        std::size_t stride = 0;
    };
    Span spanOf(int viewIndex, std::size_t offset, std::size_t count, std::size_t elementSize, const std::string& who) const;
    // An accessor's values, checked for the use `who` makes of them; decoded once, however
    // many uses read it.
    using Values = std::shared_ptr<const Data>;
    Values read(int accessor, const std::string& who, std::initializer_list<int> types, bool integersOnly = false);

    void checkNodes();
    void buildTextures();
    std::shared_ptr<Material> material(int index);
    Built mesh(int meshIndex, int skinIndex, const std::string& who);
    std::vector<glm::mat4> inverseBinds(int skinIndex);
    ObjectTemplate::Node node(int index, std::vector<int> path);
    void animations();
    void summarise();
    std::string pathOf(int node) const;

    const tinygltf::Model& m_;
    ModelAsset& out_;
    std::vector<std::shared_ptr<Texture>> images_;
    BudgetUse& budget_;
    std::map<int, Values> decoded_;  // by accessor
    // The parent of each node, or -1 for one without; checkNodes fills it.
    std::vector<int> parent_;
    std::vector<int> roots_;
    // Whether a node can be reached from the roots. Only such nodes are built, so only they have a
    // real entry in indexPath_ and restWorld_.
    std::vector<bool> inScene_;
    std::vector<std::vector<int>> indexPath_;  // of each built node, from the root object
    std::vector<glm::mat4> restWorld_;        // of each built node, in the root object's space
    std::set<const Texture*> handedOut_;  // decoded pictures already given to a texture
    std::map<std::tuple<int, int, int>, std::shared_ptr<Texture>> textureFor_;  // image, sampler, wanted
    // By the file's texture index; null for a texture that names no image.
    std::vector<std::shared_ptr<Texture>> textures_;
    std::vector<std::shared_ptr<Material>> materials_;
    // For each material, the set of texture coordinates that its base colour picture uses; grows
    // together with materials_.
    std::vector<int> uvSet_;
    std::shared_ptr<Material> plain_;
    // By mesh and skin (-1 for none). The bind poses are part of the Mesh, so one glTF mesh drawn
    // with two skins has to be built twice.
    std::map<std::pair<int, int>, Built> meshes_;
    std::map<int, std::vector<glm::mat4>> inverseBinds_;
    // Lists promised to a renderer's setUp before they can be filled. The closure holds the same
    // shared vectors, so what run() puts in later is what it sees.
    struct PendingBones {
        int skin;
        std::shared_ptr<std::vector<std::vector<int>>> bones;
        std::shared_ptr<std::vector<int>> root;
    };
    std::vector<PendingBones> pendingBones_;
};

// Checks a whole range of elements once, so that the loops which walk it need no tests of their
// own. Returns where the first element lies and the distance from one to the next.
ModelReader::Span ModelReader::spanOf(int viewIndex, std::size_t offset, std::size_t count, std::size_t elementSize,
                                      const std::string& who) const {
    const std::size_t v = checkedIndex(viewIndex, m_.bufferViews, who, "buffer view");
    const tinygltf::BufferView& view = m_.bufferViews[v];
    const std::size_t b = checkedIndex(view.buffer, m_.buffers, fmt::format("buffer view {}", v), "buffer");
    const tinygltf::Buffer& buffer = m_.buffers[b];
    // Measured against the bytes really loaded, which for an external file may be fewer than the
    // JSON states. The offset is tested first, so that the subtraction cannot go below zero.
    if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset) {
        refuse("buffer view {} reaches byte {} of buffer {}, which holds {} (a short buffer)", v, view.byteOffset + view.byteLength, b,
               buffer.data.size());
    }
    const std::size_t stride = view.byteStride ? view.byteStride : elementSize;
    if (stride < elementSize) refuse("{}: buffer view {}'s stride of {} bytes is shorter than an element ({})", who, v, stride, elementSize);
    // offset + stride × (count - 1) + elementSize, without overflow.
    const std::size_t length = view.byteLength;
    // Each test makes the subtraction in the next one valid. With 36 bytes, offset 0 and elements
    // of 12 bytes lying close together, (36 - 0 - 12) / 12 = 2, so a count of 3 passes (3 - 1 = 2)
    // and 4 is refused. The stride is 1 or more here, because it is not shorter than an element.
    if (count == 0 || offset > length || elementSize > length - offset || (count - 1) > (length - offset - elementSize) / stride) {
        refuse("{} reads beyond the {} bytes of buffer view {}", who, length, v);
    }
    return {buffer.data.data() + view.byteOffset + offset, stride};
}

// Gives an accessor's elements as floats. What the caller asks for is checked before the cache is
// consulted, since another use may have accepted what this one cannot: values that served as
// positions are still refused as indices. The result is shared and const, so whoever wants to
// change values copies them.
ModelReader::Values ModelReader::read(int index, const std::string& who, std::initializer_list<int> types, bool integersOnly) {
    const std::size_t ai = checkedIndex(index, m_.accessors, who, "accessor");
    const tinygltf::Accessor& a = m_.accessors[ai];
    const std::string self = fmt::format("accessor {} ({})", ai, who);
    if (std::find(types.begin(), types.end(), a.type) == types.end()) {
        std::string wanted;
        for (int t : types) wanted += std::string(wanted.empty() ? "" : " or ") + typeName(t);
        refuse("{} is {}, expected {}", self, typeName(a.type), wanted);
    }
    const int components = componentsOf(a.type);
    const int size = componentSize(a.componentType);
    if (size == 0) refuse("{} has no known component type ({})", self, a.componentType);
    if (integersOnly && (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT || a.normalized)) {
        refuse("{} holds {} values, expected whole numbers", self, a.normalized ? "normalised" : "real");
    }
    if (a.type >= TINYGLTF_TYPE_MAT2 && a.type <= TINYGLTF_TYPE_MAT4 && a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        refuse("{} is a matrix of whole numbers", self);
    }
    if (a.count == 0) refuse("{} has no elements", self);
    // Four times 2^22 is 2^24 elements. The limit holds for each accessor by itself; the budget
    // below counts them together.
    if (a.count > Mesh::kMaxVertices * 4) refuse("{} has {} elements, too many", self, a.count);
    if (auto it = decoded_.find(index); it != decoded_.end()) return it->second;
    // Charged before the memory is claimed, and only once per accessor, because later uses have
    // returned from the cache above.
    budget_.charge(&ModelAsset::Budget::values, static_cast<std::uint64_t>(a.count) * static_cast<std::uint64_t>(components),
                   "accessor values", self);
    const std::size_t element = static_cast<std::size_t>(components) * static_cast<std::size_t>(size);
    // Elements read from a buffer view exist in the file, which bounds them; elements that are
    // all zero (no buffer view) are bounded here.
    std::optional<Span> stored;
    if (a.bufferView >= 0) stored = spanOf(a.bufferView, a.byteOffset, a.count, element, self);
    else if (a.count * static_cast<std::size_t>(components) > kMaxImplicitValues) refuse("{} has {} elements and no data", self, a.count);
    auto data = std::make_shared<Data>();
    Data& d = *data;
    d.components = components;
    d.count = a.count;
    d.values.assign(a.count * static_cast<std::size_t>(components), 0.0f);
    // Converts `n` elements from `s` into the places that `index` gives. For the plain values that
    // is i itself; for sparse ones it is the place each of them replaces.
    auto fill = [&](const Span& s, std::size_t n, auto&& index) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = s.data + i * s.stride;
            float* dst = d.values.data() + index(i) * static_cast<std::size_t>(components);
            for (int c = 0; c < components; ++c) {
                dst[c] = static_cast<float>(component(p + static_cast<std::size_t>(c * size), a.componentType, a.normalized));
            }
        }
    };
    if (stored) fill(*stored, a.count, [](std::size_t i) { return i; });
    // A sparse accessor replaces single elements of what has been filled so far, or of the zeros
    // when there is no buffer view.
    if (a.sparse.isSparse) {
        const auto n = static_cast<std::size_t>(a.sparse.count);
        // A negative count has become a huge `n` by the cast, but the test on the original number
        // comes first and catches it.
        if (a.sparse.count <= 0 || n > a.count) refuse("{} replaces {} of its {} elements", self, a.sparse.count, a.count);
        const int indexType = a.sparse.indices.componentType;
        const int indexSize = componentSize(indexType);
        if (indexSize == 0 || indexType == TINYGLTF_COMPONENT_TYPE_FLOAT || indexType == TINYGLTF_COMPONENT_TYPE_BYTE ||
            indexType == TINYGLTF_COMPONENT_TYPE_SHORT) {
            refuse("{}'s sparse indices are not unsigned whole numbers", self);
        }
        // spanOf checks the range with the view's stride if it has one. The loops below step by
        // the bare element size, which is never longer, so they stay inside the checked range.
        const Span is = spanOf(a.sparse.indices.bufferView, static_cast<std::size_t>(a.sparse.indices.byteOffset), n,
                               static_cast<std::size_t>(indexSize), self + " sparse indices");
        const Span vs = spanOf(a.sparse.values.bufferView, static_cast<std::size_t>(a.sparse.values.byteOffset), n, element,
                               self + " sparse values");
        std::vector<std::size_t> at(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double k = component(is.data + i * static_cast<std::size_t>(indexSize), indexType, false);
            // Tested before the cast and before fill() writes to that place. The comparison is
            // made in double, where both sides are exact.
            if (k >= static_cast<double>(a.count)) refuse("{}'s sparse index {} names no element", self, k);
            at[i] = static_cast<std::size_t>(k);
        }
        fill(Span{vs.data, element}, n, [&](std::size_t i) { return at[i]; });
    }
    // Runs after the sparse values are in, so it covers everything. Users of the data need not
    // look for infinities or NaN again.
    for (float v : d.values) {
        if (!std::isfinite(v)) refuse("{} holds a value that is not a finite number", self);
    }
    decoded_.emplace(index, data);
    return data;
}

// Fills parent_, roots_ and inScene_, and proves that the nodes form trees. The rest depends on
// this: node() follows children by recursion, and pathOf walks up the parents until it meets -1.
void ModelReader::checkNodes() {
    const std::size_t n = m_.nodes.size();
    parent_.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        for (int c : m_.nodes[i].children) {
            const std::size_t ci = checkedIndex(c, m_.nodes, fmt::format("node {}", i), "child node");
            if (ci == i) refuse("node {} is its own child", i);
            // With at most one parent for each node, the children lists can only describe trees or
            // closed loops; the next step rules out the loops.
            if (parent_[ci] >= 0) refuse("node {} has two parents, nodes {} and {}", ci, parent_[ci], i);
            parent_[ci] = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {  // every chain of parents ends, or nodes form a loop
        std::size_t steps = 0;
        for (int p = parent_[i]; p >= 0; p = parent_[static_cast<std::size_t>(p)]) {
            // A chain that ends passes each node at most once and so takes fewer than n steps.
            // More than n can only be a loop.
            if (++steps > n) refuse("nodes form a loop through node {}", i);
        }
        // A root has 0 steps, so kMaxDepth levels are allowed. This also bounds how deep node()
        // calls itself.
        if (steps >= static_cast<std::size_t>(ModelAsset::kMaxDepth)) refuse("nodes nest deeper than {} levels", ModelAsset::kMaxDepth);
    }
    // Takes the default scene, or the first one if none is named. In a file without scenes each
    // node that has no parent is a root.
    if (m_.defaultScene >= 0 || !m_.scenes.empty()) {
        const int s = m_.defaultScene >= 0 ? m_.defaultScene : 0;
        const std::size_t si = checkedIndex(s, m_.scenes, "the default scene", "scene");
        for (int r : m_.scenes[si].nodes) {
            const std::size_t ri = checkedIndex(r, m_.nodes, fmt::format("scene {}", si), "node");
            if (parent_[ri] >= 0) refuse("scene {} lists node {}, which is a child of node {}", si, ri, parent_[ri]);
            // Listing a node twice would build it twice, though it has only one place in
            // indexPath_ and restWorld_.
            if (std::find(roots_.begin(), roots_.end(), r) != roots_.end()) refuse("scene {} lists node {} twice", si, ri);
            roots_.push_back(r);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (parent_[i] < 0) roots_.push_back(static_cast<int>(i));
        }
    }
    inScene_.assign(n, false);
    // Visits everything below the roots with a stack. It ends without marking visits, because the
    // nodes are known to be trees by now.
    std::vector<int> stack(roots_.begin(), roots_.end());
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        inScene_[static_cast<std::size_t>(i)] = true;
        for (int c : m_.nodes[static_cast<std::size_t>(i)].children) stack.push_back(c);
    }
}

// Makes textures_ from pairs of picture and sampler. Wrap and filter modes are fields of Texture,
// so one picture used with two samplers needs two Texture objects, while equal pairs share one.
void ModelReader::buildTextures() {
    for (std::size_t i = 0; i < m_.images.size(); ++i) {
        // Holds for images that no texture uses as well: one picture that cannot be read refuses
        // the model.
        if (i >= images_.size() || !images_[i]) {
            const tinygltf::Image& image = m_.images[i];
            refuse("image {} ({}) cannot be read", i, image.uri.empty() ? "in a buffer view" : "\"" + image.uri + "\"");
        }
    }
    for (std::size_t i = 0; i < m_.textures.size(); ++i) {
        const tinygltf::Texture& t = m_.textures[i];
        const std::string who = fmt::format("texture {}", i);
        if (t.source < 0) {
            textures_.push_back(nullptr);  // an image only an extension knows: drawn untextured
            continue;
        }
        const std::size_t image = checkedIndex(t.source, m_.images, who, "image");
        // What applies without a sampler: repeat in both directions, bilinear filter.
        Texture::WrapMode wrapU = Texture::WrapMode::Repeat, wrapV = Texture::WrapMode::Repeat;
        Texture::FilterMode filter = Texture::FilterMode::Bilinear;
        if (t.sampler >= 0) {
            const tinygltf::Sampler& s = m_.samplers[checkedIndex(t.sampler, m_.samplers, who, "sampler")];
            auto wrap = [&](int mode) {
                switch (mode) {
                    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return Texture::WrapMode::Clamp;
                    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return Texture::WrapMode::Mirror;
                    case TINYGLTF_TEXTURE_WRAP_REPEAT: return Texture::WrapMode::Repeat;
                    default: refuse("sampler {} has an unknown wrap mode {}", t.sampler, mode);
                }
            };
            wrapU = wrap(s.wrapS);
            wrapV = wrap(s.wrapT);
            // Nearest magnification decides first. After that only the fully linear mipmap filter
            // gives Trilinear, and the other minification filters stay Bilinear.
            if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) filter = Texture::FilterMode::Point;
            else if (s.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR) filter = Texture::FilterMode::Trilinear;
        }
        // The texture coordinates flip to v up, so the vertical wrap stays as it was.
        const int key = static_cast<int>(wrapU) * 16 + static_cast<int>(wrapV) * 4 + static_cast<int>(filter);
        // Image entries naming one source share its one decoded picture.
        std::size_t source = image;
        // Finds the first image with the same picture. loadImage gave entries with one source the
        // same pointer, so comparing pointers is enough.
        for (std::size_t j = 0; j < image; ++j) {
            if (images_[j] == images_[image]) {
                source = j;
                break;
            }
        }
        // The entry is null the first time this pair of picture and modes comes up, and is then
        // filled through the reference.
        auto& shared = textureFor_[{static_cast<int>(source), key, 0}];
        if (!shared) {
            const auto& decoded = images_[source];
            // The first use takes the decoded object itself, which spares a copy in the usual
            // case. Later ones with other modes must not write to it, as that would change a
            // texture already handed out.
            const bool firstUse = handedOut_.insert(decoded.get()).second;  // else a copy with its own modes
            shared = firstUse ? decoded : std::make_shared<Texture>(*decoded);
            shared->wrapModeU = wrapU;
            shared->wrapModeV = wrapV;
            shared->filterMode = filter;
            if (!t.name.empty()) shared->name(t.name);
            out_.textures_.push_back(shared);
        }
        textures_.push_back(shared);
    }
}

// Gives the material for a primitive. -1 means the primitive names none: it gets a plain lit one,
// made on first need and shared by all such primitives. Other indices are used without a test,
// because mesh() has checked them when it looked up the texture coordinate set.
std::shared_ptr<Material> ModelReader::material(int index) {
    if (index < 0) {
        if (!plain_) {
            plain_ = std::make_shared<Material>();
            plain_->shader = "Lit";
            plain_->name("Default");
            out_.materials_.push_back(plain_);
        }
        return plain_;
    }
    return materials_[static_cast<std::size_t>(index)];
}

// Gives one matrix per joint. Without an accessor each is the identity, which is what glTF
// prescribes. The skin index must have been checked; node() does that.
std::vector<glm::mat4> ModelReader::inverseBinds(int skinIndex) {
    if (auto it = inverseBinds_.find(skinIndex); it != inverseBinds_.end()) return it->second;
    const tinygltf::Skin& skin = m_.skins[static_cast<std::size_t>(skinIndex)];
    std::vector<glm::mat4> out(skin.joints.size(), glm::mat4(1.0f));
    if (skin.inverseBindMatrices >= 0) {
        const Values d = read(skin.inverseBindMatrices, fmt::format("inverse bind matrices of skin {}", skinIndex), {TINYGLTF_TYPE_MAT4});
        // More matrices than joints are allowed, and the extra ones are ignored.
        if (d->count < skin.joints.size()) refuse("skin {} has {} joints but {} inverse bind matrices", skinIndex, skin.joints.size(), d->count);
        // glTF and glm both store a matrix column by column, so the 16 floats can be taken as they
        // lie. They are mirrored to match the mirrored vertices and joints.
        for (std::size_t j = 0; j < out.size(); ++j) out[j] = mirrored(glm::make_mat4(d->values.data() + j * 16));
    }
    inverseBinds_[skinIndex] = out;
    return out;
}

// Joins the primitives of a glTF mesh into one Mesh: each appends its own vertices and becomes a
// submesh with its own material. The lists per vertex must grow by the same number for each
// primitive, which is why absent normals and texture coordinates are filled in below. Results are
// kept by mesh and skin, so nodes that draw the same pair share one Mesh.
ModelReader::Built ModelReader::mesh(int meshIndex, int skinIndex, const std::string& who) {
    const std::size_t mi = checkedIndex(meshIndex, m_.meshes, who, "mesh");
    if (auto it = meshes_.find({meshIndex, skinIndex}); it != meshes_.end()) return it->second;
    const tinygltf::Mesh& gm = m_.meshes[mi];
    Built built;
    auto mesh = std::make_shared<Mesh>();
    mesh->name(gm.name.empty() ? fmt::format("mesh{}", mi) : gm.name);
    const bool skinned = skinIndex >= 0;
    std::size_t joints = 0;
    if (skinned) {
        joints = m_.skins[static_cast<std::size_t>(skinIndex)].joints.size();
        mesh->bindposes = inverseBinds(skinIndex);
    }
    for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
        const tinygltf::Primitive& p = gm.primitives[pi];
        const std::string where = fmt::format("mesh {} primitive {}", mi, pi);
        const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        // Skipping leaves neither a submesh nor a material behind, so the two lists stay in step.
        if (mode == TINYGLTF_MODE_POINTS || mode == TINYGLTF_MODE_LINE || mode == TINYGLTF_MODE_LINE_LOOP ||
            mode == TINYGLTF_MODE_LINE_STRIP) {
            continue;  // points and lines are not drawn
        }
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
            refuse("{} has an unknown mode {}", where, mode);
        }
        auto attribute = [&](const char* name) -> int {
            auto it = p.attributes.find(name);
            return it == p.attributes.end() ? -1 : it->second;
        };
        if (attribute("POSITION") < 0) refuse("{} has no positions", where);
        const Values positions = read(attribute("POSITION"), where + " POSITION", {TINYGLTF_TYPE_VEC3});
        const std::size_t n = positions->count;
        // Counts all primitives together, as they end up in one list of vertices.
        if (mesh->vertices.size() + n > Mesh::kMaxVertices) refuse("mesh {} has more than {} vertices", mi, Mesh::kMaxVertices);
        budget_.charge(&ModelAsset::Budget::vertices, n, "vertices", fmt::format("mesh {}", mi));
        // Reads an attribute that must have one element per position. Returns null if the
        // primitive lacks it and refuses it if the count differs, so the loops below may use `n`
        // for all of them.
        auto perVertex = [&](const char* name, std::initializer_list<int> types, bool integers = false) -> Values {
            const int a = attribute(name);
            if (a < 0) return nullptr;
            Values d = read(a, where + " " + name, types, integers);
            if (d->count != n) refuse("{} has {} {} for {} positions", where, d->count, name, n);
            return d;
        };
        const auto normals = perVertex("NORMAL", {TINYGLTF_TYPE_VEC3});
        const int uvSet = p.material >= 0 ? uvSet_[checkedIndex(p.material, m_.materials, where, "material")] : 0;
        auto uvs = perVertex(fmt::format("TEXCOORD_{}", uvSet).c_str(), {TINYGLTF_TYPE_VEC2});
        // If the primitive lacks the set its material asks for, set 0 is used instead.
        if (!uvs && uvSet != 0) uvs = perVertex("TEXCOORD_0", {TINYGLTF_TYPE_VEC2});
        Values jointData, weightData;
        if (skinned) {
            // Joints must be whole numbers, weights may be real or normalised. Only the first set
            // of four is read, the number of bones a Mesh holds per vertex.
            jointData = perVertex("JOINTS_0", {TINYGLTF_TYPE_VEC4}, true);
            weightData = perVertex("WEIGHTS_0", {TINYGLTF_TYPE_VEC4});
            if (!jointData || !weightData) refuse("{} is drawn with skin {} but has no JOINTS_0 and WEIGHTS_0", where, skinIndex);
        }
        std::vector<std::uint32_t> order;
        if (p.indices >= 0) {
            const Values ix = read(p.indices, where + " indices", {TINYGLTF_TYPE_SCALAR}, true);
            order.reserve(ix->count);
            for (float v : ix->values) {
                // The indices have passed through float, which is exact for whole numbers up to
                // 2^24. A mesh has at most 2^22 vertices, so an index that passes here is
                // unchanged.
                if (v < 0 || static_cast<std::size_t>(v) >= n) refuse("{} has index {}, but {} vertices", where, v, n);
                order.push_back(static_cast<std::uint32_t>(v));
            }
        } else {
            // Without indices the vertices are used in their order: 0, 1, 2 and so on.
            order.resize(n);
            for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
        }
        // A strip or fan gives a triangle for each index from the third on: 5 indices make 3
        // triangles, which is 3 × (5 - 2) = 9 corners. Fewer than 3 make none, and the test keeps
        // the subtraction from wrapping. Charged before the triangles are written out.
        const std::size_t corners = mode == TINYGLTF_MODE_TRIANGLES ? order.size() : order.size() >= 3 ? 3 * (order.size() - 2) : 0;
        budget_.charge(&ModelAsset::Budget::corners, corners, "triangle corners", fmt::format("mesh {}", mi));
        std::vector<std::uint32_t> tris;
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            if (order.size() % 3 != 0) refuse("{} has {} indices, which do not make whole triangles", where, order.size());
            tris = order;
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (std::size_t i = 2; i < order.size(); ++i) {
                // Each second triangle of a strip would face the other way, so its first two
                // corners are swapped. The indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3).
                if (i % 2 == 0) tris.insert(tris.end(), {order[i - 2], order[i - 1], order[i]});
                else tris.insert(tris.end(), {order[i - 1], order[i - 2], order[i]});
            }
        } else {
            // All triangles of a fan share the first corner: 0, 1, 2, 3 give (0, 1, 2) and (0, 2,
            // 3).
            for (std::size_t i = 2; i < order.size(); ++i) tris.insert(tris.end(), {order[0], order[i - 1], order[i]});
        }
        // The indices in `tris` count from this primitive's first vertex, so this has to be taken
        // before its vertices are appended.
        const std::size_t base = mesh->vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const float* v = positions->values.data() + i * 3;
            // x is negated, the one turn that all the other conversions match; positions and
            // normals need the same sign.
            mesh->vertices.emplace_back(-v[0], v[1], v[2]);
        }
        if (normals) {
            for (std::size_t i = 0; i < n; ++i) {
                const float* v = normals->values.data() + i * 3;
                mesh->normals.emplace_back(-v[0], v[1], v[2]);
            }
        } else {
            // Smooth normals of this primitive's faces (the engine's winding: computed after turning).
            std::vector<glm::vec3> acc(n, glm::vec3(0.0f));
            // The second and third corner are swapped as they are for the final triangles below,
            // so these normals agree with the fronts of the faces. The cross product's length
            // grows with the area, so larger faces weigh more.
            for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
                const glm::vec3 a = mesh->vertices[base + tris[t]], b = mesh->vertices[base + tris[t + 2]],
                                c = mesh->vertices[base + tris[t + 1]];
                const glm::vec3 face = glm::cross(b - a, c - a);
                // Very large positions can overflow in the cross product. Such a face is left out,
                // so that it does not spoil the sum of its three corners.
                if (finite(face)) {
                    acc[tris[t]] += face;
                    acc[tris[t + 1]] += face;
                    acc[tris[t + 2]] += face;
                }
            }
            for (auto& v : acc) {
                const float len = glm::length(v);
                // A vertex that no face uses, or only faces without area, has a sum of 0 and gets
                // a normal pointing up, which avoids a division by zero.
                mesh->normals.push_back(len > 0 ? v / len : glm::vec3(0, 1, 0));
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // glTF counts v down from the top of the image and Mesh counts up from the bottom, so
            // v = 0.25 becomes 0.75. Without coordinates each vertex gets (0, 0), to keep the list
            // at one entry per vertex.
            mesh->uvs.emplace_back(uvs ? glm::vec2(uvs->values[i * 2], 1.0f - uvs->values[i * 2 + 1]) : glm::vec2(0.0f));
        }
        if (skinned) {
            for (std::size_t i = 0; i < n; ++i) {
                glm::u16vec4 bones(0);
                glm::vec4 weights(0.0f);
                for (int k = 0; k < 4; ++k) {
                    const float j = jointData->values[i * 4 + static_cast<std::size_t>(k)];
                    const float w = weightData->values[i * 4 + static_cast<std::size_t>(k)];
                    if (w < 0) refuse("{} has a negative joint weight", where);
                    // The joint matters only where it has weight. An unused slot may hold any
                    // number in the file and is set to 0 below, so each bone stored in the mesh is
                    // one the skin has.
                    if (w > 0 && j >= static_cast<float>(joints)) refuse("{} names joint {}, but skin {} has {}", where, j, skinIndex, joints);
                    bones[k] = w > 0 ? static_cast<std::uint16_t>(j) : 0;
                    weights[k] = w;
                }
                // The weights are scaled to add up to 1: (0.5, 0.25, 0, 0) adds up to 0.75 and
                // becomes about (0.67, 0.33, 0, 0). The first joint, used when there is no weight,
                // exists because run() refuses a skin without joints.
                const float sum = weights.x + weights.y + weights.z + weights.w;
                if (sum > 0) weights /= sum;
                else weights = glm::vec4(1, 0, 0, 0);  // bound to nothing: follows the first joint
                mesh->boneIndices.push_back(bones);
                mesh->boneWeights.push_back(weights);
            }
        }
        // Notes where this primitive's triangles begin, so it must be made before they are
        // appended.
        Mesh::Submesh sub{mesh->triangles.size(), tris.size()};
        // Mirrored, so each triangle turns round to keep its front.
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            // The glTF triangle (0,0,0), (1,0,0), (0,1,0) faces +z. Mirrored and with its last two
            // corners swapped it is (0,0,0), (0,1,0), (-1,0,0), and (v1 - v0) × (v2 - v0) is again
            // (0, 0, 1). Without the swap it would face -z.
            mesh->triangles.insert(mesh->triangles.end(), {static_cast<std::int32_t>(base + tris[t]), static_cast<std::int32_t>(base + tris[t + 2]),
                                                           static_cast<std::int32_t>(base + tris[t + 1])});
        }
        mesh->submeshes.push_back(sub);
        built.materials.push_back(material(p.material));
    }
    built.mesh = mesh;
    out_.meshes_.push_back(mesh);
    meshes_[{meshIndex, skinIndex}] = built;
    return built;
}

// Joins the names from the scene's root node down to this one, such as "Body/Arm/Hand". The name
// of the model's own root object is not part of it. Nodes without a name must be called here just
// as in node(), because animation channels carry this path as their target.
std::string ModelReader::pathOf(int node) const {
    std::string path;
    for (int i = node; i >= 0; i = parent_[static_cast<std::size_t>(i)]) {
        const tinygltf::Node& n = m_.nodes[static_cast<std::size_t>(i)];
        const std::string name = n.name.empty() ? fmt::format("node{}", i) : n.name;
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

// Builds the template of a node and, by recursion, of its children. `path` holds child numbers
// from the root object: {0, 2} is the third child of the first root. Along the way it fills
// indexPath_ and restWorld_, which the bones and the bounds need later.
ObjectTemplate::Node ModelReader::node(int index, std::vector<int> path) {
    const auto i = static_cast<std::size_t>(index);
    const tinygltf::Node& gn = m_.nodes[i];
    const std::string who = fmt::format("node {}", i);
    ObjectTemplate::Node n;
    n.name = gn.name.empty() ? fmt::format("node{}", i) : gn.name;
    auto numbers = [&](const std::vector<double>& v, std::size_t want, const char* what) {
        // Schema has refused lists of the wrong length, so an empty one means the node does not
        // have this member.
        if (v.empty()) return false;
        if (v.size() != want) refuse("{}'s {} has {} numbers, not {}", who, what, v.size(), want);
        for (double d : v) {
            if (!std::isfinite(d)) refuse("{}'s {} holds a value that is not a finite number", who, what);
        }
        return true;
    };
    glm::mat4 local(1.0f);
    // A matrix takes the place of the three separate members; if there is one, they are not looked
    // at.
    if (numbers(gn.matrix, 16, "matrix")) {
        glm::mat4 mat;
        for (int k = 0; k < 16; ++k) glm::value_ptr(mat)[k] = static_cast<float>(gn.matrix[static_cast<std::size_t>(k)]);
        mat = mirrored(mat);
        glm::vec3 scale, translation, skew;
        glm::vec4 perspective;
        glm::quat rotation;
        if (!glm::decompose(mat, scale, rotation, translation, skew, perspective) || !finite(scale) || !finite(translation)) {
            refuse("{}'s matrix is not a translation, rotation and scale", who);
        }
        // decompose also splits off skew and perspective, which a template node cannot hold.
        // Putting the three parts together again and comparing shows whether anything was lost.
        // The tolerance is 0.001 for entries up to 1 and grows with larger ones: an entry of 200
        // may differ by 0.2.
        const glm::mat4 again = glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
        for (int k = 0; k < 16; ++k) {
            const float a = glm::value_ptr(again)[k], b = glm::value_ptr(mat)[k];
            if (std::abs(a - b) > 1e-3f * std::max(1.0f, std::abs(b))) refuse("{}'s matrix is not a translation, rotation and scale", who);
        }
        n.position = translation;
        n.rotation = glm::normalize(rotation);
        n.scale = scale;
        local = mat;
    } else {
        if (numbers(gn.translation, 3, "translation")) {
            n.position = glm::vec3(-static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]),
                                   static_cast<float>(gn.translation[2]));
        }
        if (numbers(gn.rotation, 4, "rotation")) {
            // glTF writes x, y, z, w, while glm's constructor takes w first. Mirroring in x keeps
            // w and x and negates y and z, so a quarter turn about y becomes one in the other
            // direction.
            glm::quat q(static_cast<float>(gn.rotation[3]), static_cast<float>(gn.rotation[0]), -static_cast<float>(gn.rotation[1]),
                        -static_cast<float>(gn.rotation[2]));
            const float len = glm::length(q);
            // Tested before the division below. In this form the test would refuse a NaN as well,
            // because a comparison with NaN is false.
            if (!(len > 1e-6f)) refuse("{}'s rotation is not a rotation (its length is 0)", who);
            n.rotation = q / len;
        }
        if (numbers(gn.scale, 3, "scale")) {
            // A scale along the axes looks the same in a mirror, so no sign changes.
            n.scale = glm::vec3(static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]), static_cast<float>(gn.scale[2]));
        }
        // Applied as scale, then rotation, then translation. Members that the file leaves out stay
        // unset in the template and count here as no change.
        local = glm::translate(glm::mat4(1.0f), n.position.value_or(glm::vec3(0.0f))) *
                glm::mat4_cast(n.rotation.value_or(glm::quat(1, 0, 0, 0))) * glm::scale(glm::mat4(1.0f), n.scale.value_or(glm::vec3(1.0f)));
    }
    // The parent's entry must be ready, so this stands before the recursion into the children.
    restWorld_[i] = (parent_[i] >= 0 ? restWorld_[static_cast<std::size_t>(parent_[i])] : glm::mat4(1.0f)) * local;
    indexPath_[i] = path;

    for (std::size_t c = 0; c < gn.children.size(); ++c) {
        std::vector<int> childPath = path;
        // A child's number is its place in the list, in the same order in which it is added to
        // `n.children`. setUp below finds the bones by these numbers.
        childPath.push_back(static_cast<int>(c));
        n.children.push_back(node(gn.children[c], std::move(childPath)));
    }
    if (gn.mesh >= 0) {
        int skin = -1;
        if (gn.skin >= 0) skin = static_cast<int>(checkedIndex(gn.skin, m_.skins, who, "skin"));
        const Built built = mesh(gn.mesh, skin, who);
        ObjectTemplate::ComponentSpec spec;
        if (skin < 0) {
            spec.type = "MeshRenderer";
            // `built` is captured by value: its shared pointers keep the mesh and materials alive
            // after the reader is gone. Objects made from the template thus share them.
            spec.setUp = [built](Component& c, SceneObject&) {
                auto& r = TypeRegistry::instance();
                r.setField(c, "mesh", FieldValue(std::static_pointer_cast<Asset>(built.mesh)));
                FieldList materials;
                for (const auto& m : built.materials) materials.push_back(FieldValue(std::static_pointer_cast<Asset>(m)));
                r.setField(c, "sharedMaterials", FieldValue(materials));
            };
        } else {
            spec.type = "SkinnedMeshRenderer";
            // The joints' places in the instance, filled in once every node is built (run()).
            auto bonePaths = std::make_shared<std::vector<std::vector<int>>>();
            auto rootPath = std::make_shared<std::vector<int>>();
            // The lists are still empty here, as a joint may belong to a part of the tree that has
            // not been built yet. run() fills them through these same pointers.
            pendingBones_.push_back({skin, bonePaths, rootPath});
            spec.setUp = [built, bonePaths, rootPath](Component& c, SceneObject& root) {
                // Walks from the root of the new object down by child numbers. Once a child is not
                // found, `t` stays null to the end and the bone is an empty reference.
                auto find = [&root](const std::vector<int>& p) -> Transform* {
                    Transform* t = &root.transform();
                    for (int k : p) {
                        t = t ? t->getChild(k) : nullptr;
                    }
                    return t;
                };
                auto& r = TypeRegistry::instance();
                r.setField(c, "sharedMesh", FieldValue(std::static_pointer_cast<Asset>(built.mesh)));
                FieldList materials;
                for (const auto& m : built.materials) materials.push_back(FieldValue(std::static_pointer_cast<Asset>(m)));
                r.setField(c, "sharedMaterials", FieldValue(materials));
                FieldList bones;
                for (const auto& p : *bonePaths) bones.push_back(FieldValue(Ref<Component>(find(p))));
                r.setField(c, "bones", FieldValue(bones));
                r.setField(c, "rootBone", FieldValue(Ref<Component>(find(*rootPath))));
            };
        }
        n.components.push_back(std::move(spec));
    }
    return n;
}

// Turns each animation of the file into a clip. Channels of nodes outside the scene are checked
// like the others, but neither charged nor kept. A clip's length is the last key time among its
// kept channels and the weight channels of shown nodes.
void ModelReader::animations() {
    for (std::size_t ai = 0; ai < m_.animations.size(); ++ai) {
        const tinygltf::Animation& ga = m_.animations[ai];
        auto clip = std::make_shared<AnimationClip>();
        clip->name(ga.name.empty() ? fmt::format("animation{}", ai) : ga.name);
        for (std::size_t ci = 0; ci < ga.channels.size(); ++ci) {
            const tinygltf::AnimationChannel& ch = ga.channels[ci];
            const std::string who = fmt::format("animation {} channel {}", ai, ci);
            const std::size_t si = checkedIndex(ch.sampler, ga.samplers, who, "sampler");
            if (ch.target_node < 0) continue;  // a target only an extension knows
            const std::size_t node = checkedIndex(ch.target_node, m_.nodes, who, "node");
            AnimationClip::Channel out;
            // Numbers per key value: 3 for translation and scale, 4 for a rotation.
            int width = 3;
            bool weights = false;
            if (ch.target_path == "translation") {
                out.property = AnimationClip::Property::Translation;
            } else if (ch.target_path == "rotation") {
                out.property = AnimationClip::Property::Rotation;
                width = 4;
            } else if (ch.target_path == "scale") {
                out.property = AnimationClip::Property::Scale;
            } else if (ch.target_path == "weights") {
                weights = true;  // morph targets are not drawn, but their keys count for the clip's length
                width = 1;
            } else {
                refuse("{} animates \"{}\", which is not translation, rotation, scale or weights", who, ch.target_path);
            }
            const tinygltf::AnimationSampler& gs = ga.samplers[si];
            const std::string where = fmt::format("animation {} sampler {}", ai, si);
            if (gs.interpolation == "LINEAR") out.interpolation = AnimationClip::Interpolation::Linear;
            else if (gs.interpolation == "STEP") out.interpolation = AnimationClip::Interpolation::Step;
            else if (gs.interpolation == "CUBICSPLINE") out.interpolation = AnimationClip::Interpolation::CubicSpline;
            else refuse("{} interpolates \"{}\", which is not LINEAR, STEP or CUBICSPLINE", where, gs.interpolation);
            const Values times = read(gs.input, where + " input", {TINYGLTF_TYPE_SCALAR});
            for (std::size_t k = 1; k < times->count; ++k) {
                // Equal times are refused too: the times must rise strictly, so there are no two
                // keys with no time between them.
                if (!(times->values[k] > times->values[k - 1])) refuse("{} has key times that do not increase", where);
            }
            const bool cubic = out.interpolation == AnimationClip::Interpolation::CubicSpline;
            if (weights) {
                // One value per morph target per key (three with cubic splines).
                const int meshIndex = m_.nodes[node].mesh;
                const std::size_t targets = meshIndex >= 0 && static_cast<std::size_t>(meshIndex) < m_.meshes.size() &&
                                                    !m_.meshes[static_cast<std::size_t>(meshIndex)].primitives.empty()
                                                ? m_.meshes[static_cast<std::size_t>(meshIndex)].primitives.front().targets.size()
                                                : 0;
                if (targets == 0) refuse("{} animates the weights of node {}, which has no morph targets", who, node);
                const Values values = read(gs.output, where + " output", {TINYGLTF_TYPE_SCALAR});
                // 4 keys for 2 morph targets need 8 weights, or 24 with cubic splines.
                const std::size_t want = times->count * targets * (cubic ? 3 : 1);
                if (values->count != want) {
                    refuse("{} has {} key times for {} morph targets but {} weights (expected {})", where, times->count, targets,
                           values->count, want);
                }
                if (!inScene_[node] || times->count == 0) continue;
                budget_.charge(&ModelAsset::Budget::keys, times->values.size() + values->values.size(), "animation keys and values", who);
                clip->length = std::max(clip->length, times->values.back());
                // No channel is added: only the length and the budget have taken note of the
                // weights.
                continue;
            }
            const Values values = read(gs.output, where + " output", {width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3});
            // A cubic spline stores three values per key: the incoming tangent, the value and the
            // outgoing tangent.
            const std::size_t want = times->count * (cubic ? 3 : 1);
            if (values->count != want) refuse("{} has {} key times but {} values (expected {})", where, times->count, values->count, want);
            if (!inScene_[node]) continue;  // a node the model's scene does not show
            budget_.charge(&ModelAsset::Budget::keys, times->values.size() + values->values.size(), "animation keys and values", who);
            out.target = pathOf(static_cast<int>(node));
            out.times = times->values;
            out.values = values->values;
            // Goes over all values, so a spline's tangents are turned together with its keys. The
            // signs must match node(): x for a translation, y and z for a rotation, none for a
            // scale. `out.values` is a copy, so the shared accessor data stays as it was.
            for (std::size_t k = 0; k < values->count; ++k) {  // mirrored like the nodes
                float* v = out.values.data() + k * static_cast<std::size_t>(width);
                if (width == 3) {
                    if (out.property == AnimationClip::Property::Translation) v[0] = -v[0];
                } else {
                    v[1] = -v[1];
                    v[2] = -v[2];
                }
            }
            // back() is valid, because read() refuses an accessor without elements.
            clip->length = std::max(clip->length, out.times.back());
            clip->channels.push_back(std::move(out));
        }
        out_.clips_.push_back(clip);
    }
}

// Counts what the file holds, not what is shown: a mesh counts once however many nodes draw it,
// and also when none does.
void ModelReader::summarise() {
    ModelAsset::Summary& s = out_.summary_;
    s.meshes = static_cast<int>(m_.meshes.size());
    s.skins = static_cast<int>(m_.skins.size());
    for (std::size_t mi = 0; mi < m_.meshes.size(); ++mi) {
        for (const auto& p : m_.meshes[mi].primitives) {
            auto it = p.attributes.find("POSITION");
            if (it == p.attributes.end()) continue;
            const std::size_t a = checkedIndex(it->second, m_.accessors, fmt::format("mesh {}", mi), "accessor");
            const std::size_t n = m_.accessors[a].count;
            s.vertices += n;
            // Without indices each vertex counts as one index.
            const std::size_t indices = p.indices >= 0 ? m_.accessors[checkedIndex(p.indices, m_.accessors, fmt::format("mesh {}", mi), "accessor")].count : n;
            const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
            // 6 indices make 2 separate triangles, but 4 in a strip or fan. Points and lines add
            // their vertices and no triangles.
            if (mode == TINYGLTF_MODE_TRIANGLES) s.triangles += indices / 3;
            else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN) s.triangles += indices >= 2 ? indices - 2 : 0;
        }
    }
}

// The order matters. checkNodes comes first, as everything after it follows parents and roots.
// Textures come before the materials that point to them. Materials and skins come before the
// nodes, since mesh(), inverseBinds() and material() index them without a test. Bones wait until
// each node has its path, and the clips must exist before the Animator is given them.
void ModelReader::run() {
    checkNodes();
    buildTextures();
    for (std::size_t i = 0; i < m_.materials.size(); ++i) {
        const tinygltf::Material& gm = m_.materials[i];
        const std::string who = fmt::format("material {}", i);
        auto mat = std::make_shared<Material>();
        mat->name(gm.name.empty() ? fmt::format("material{}", i) : gm.name);
        const auto& f = gm.pbrMetallicRoughness.baseColorFactor;
        if (f.size() != 4) refuse("{}'s base colour has {} numbers, not 4", who, f.size());
        for (double v : f) {
            if (!std::isfinite(v)) refuse("{}'s base colour holds a value that is not a finite number", who);
        }
        mat->color = Color(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]), static_cast<float>(f[3]));
        int uvSet = 0;
        const tinygltf::TextureInfo& base = gm.pbrMetallicRoughness.baseColorTexture;
        if (base.index >= 0) {
            // May be null, for a texture whose image only an extension knows; the material is then
            // drawn in its plain colour.
            mat->mainTexture = textures_[checkedIndex(base.index, m_.textures, who, "texture")];
            if (base.texCoord < 0) refuse("{} names texture coordinates {}", who, base.texCoord);
            uvSet = base.texCoord;
        }
        const bool unlit = gm.extensions.count("KHR_materials_unlit") > 0;
        const std::string mode = gm.alphaMode.empty() ? "OPAQUE" : gm.alphaMode;
        if (mode == "OPAQUE") {
            mat->shader = unlit ? "Unlit" : "Lit";
        } else if (mode == "BLEND") {
            mat->shader = unlit ? "Unlit/Transparent" : "Transparent";
        } else if (mode == "MASK") {
            if (!std::isfinite(gm.alphaCutoff)) refuse("{}'s alpha cutoff is not a finite number", who);
            mat->shader = unlit ? "Unlit/Cutout" : "Lit/Cutout";
            // The threshold travels to the shader as the first number of a vector; the other three
            // are unused.
            mat->vectors.insert_or_assign("_Cutoff", glm::vec4(static_cast<float>(gm.alphaCutoff), 0, 0, 0));
        } else {
            refuse("{}'s alpha mode \"{}\" is not OPAQUE, MASK or BLEND", who, gm.alphaMode);
        }
        mat->doubleSided = gm.doubleSided;
        materials_.push_back(mat);
        uvSet_.push_back(uvSet);
        out_.materials_.push_back(mat);
    }
    // Checks skins that no node uses as well. Later code takes joint and skeleton indices as valid
    // because of this.
    for (std::size_t i = 0; i < m_.skins.size(); ++i) {
        const tinygltf::Skin& skin = m_.skins[i];
        const std::string who = fmt::format("skin {}", i);
        if (skin.joints.empty()) refuse("{} has no joints", who);
        if (skin.joints.size() > static_cast<std::size_t>(ModelAsset::kMaxJoints)) {
            refuse("{} has {} joints; at most {} are drawn", who, skin.joints.size(), ModelAsset::kMaxJoints);
        }
        for (int j : skin.joints) checkedIndex(j, m_.nodes, who, "joint node");
        if (skin.skeleton >= 0) checkedIndex(skin.skeleton, m_.nodes, who, "skeleton node");
    }
    const std::size_t n = m_.nodes.size();
    indexPath_.assign(n, {});
    restWorld_.assign(n, glm::mat4(1.0f));
    ObjectTemplate::Node root;
    root.name = out_.name();
    // The object at the top is not a node of the file: it takes the asset's name, and the scene's
    // roots become its children. So each path begins with the root's number.
    for (std::size_t r = 0; r < roots_.size(); ++r) root.children.push_back(node(roots_[r], {static_cast<int>(r)}));
    for (const auto& pending : pendingBones_) {
        const tinygltf::Skin& skin = m_.skins[static_cast<std::size_t>(pending.skin)];
        for (int j : skin.joints) {
            // A joint outside the scene was not built and has an empty path, which find() in setUp
            // would take for the root object itself.
            if (!inScene_[static_cast<std::size_t>(j)]) refuse("skin {}'s joint {} is not in the model's scene", pending.skin, j);
            pending.bones->push_back(indexPath_[static_cast<std::size_t>(j)]);
        }
        // The skeleton node is only a hint in glTF. If it is absent or not shown, the first joint
        // serves as the root bone.
        const int top = skin.skeleton >= 0 && inScene_[static_cast<std::size_t>(skin.skeleton)] ? skin.skeleton : skin.joints.front();
        *pending.root = indexPath_[static_cast<std::size_t>(top)];
    }
    animations();
    if (!out_.clips_.empty()) {
        // The root carries an animator holding the model's clips, so that a controller (set by
        // a template that includes the model) or a play by name moves its nodes.
        ObjectTemplate::ComponentSpec spec;
        spec.type = "Animator";
        // A copy of the list for the closure to own, since `out_` is only a reference to the
        // asset.
        std::vector<std::shared_ptr<AnimationClip>> clips = out_.clips_;
        spec.setUp = [clips](Component& c, SceneObject&) {
            FieldList list;
            for (const auto& clip : clips) list.push_back(FieldValue(std::static_pointer_cast<Asset>(clip)));
            TypeRegistry::instance().setField(c, "clips", FieldValue(list));
        };
        root.components.push_back(std::move(spec));
    }
    summarise();

    // Bounds of the rest pose: meshes at their nodes, skinned ones through their joints.
    bool any = false;
    // The first point sets both corners. Starting from a zero box would pull the origin into the
    // bounds of a model that lies away from it.
    auto add = [&](const glm::vec3& p) {
        out_.bounds_.min = any ? glm::min(out_.bounds_.min, p) : p;
        out_.bounds_.max = any ? glm::max(out_.bounds_.max, p) : p;
        any = true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const tinygltf::Node& gn = m_.nodes[i];
        if (!inScene_[i] || gn.mesh < 0) continue;
        // node() has built each mesh of a shown node under this key, so at() finds it.
        const Built& b = meshes_.at({gn.mesh, gn.skin});
        if (gn.skin < 0) {
            for (const auto& v : b.mesh->vertices) add(glm::vec3(restWorld_[i] * glm::vec4(v, 1.0f)));
            continue;
        }
        const tinygltf::Skin& skin = m_.skins[static_cast<std::size_t>(gn.skin)];
        std::vector<glm::mat4> joints;
        for (std::size_t j = 0; j < skin.joints.size(); ++j) {
            // Takes a vertex from the mesh into the joint's space by the bind pose, then out to
            // where the joint stands at rest. The transform of the node that holds the mesh plays
            // no part for a skinned one.
            joints.push_back(restWorld_[static_cast<std::size_t>(skin.joints[j])] * b.mesh->bindposes[j]);
        }
        for (std::size_t v = 0; v < b.mesh->vertices.size(); ++v) {
            glm::mat4 m(0.0f);
            // Blends the joints' matrices by weight. The weights add up to 1 and the indices are
            // within the skin, as mesh() has seen to both.
            for (int k = 0; k < 4; ++k) m += b.mesh->boneWeights[v][k] * joints[b.mesh->boneIndices[v][k]];
            add(glm::vec3(m * glm::vec4(b.mesh->vertices[v], 1.0f)));
        }
    }
    // Moves the finished tree into the asset as the last step; `root` is empty afterwards.
    out_.root(std::move(root));
}

// Reads a model from memory. `file` is only used in error messages, and `related` fetches external
// files and may be empty. Reasons found by the checks are passed on word for word, and any other
// standard exception becomes an error too.
Result<std::shared_ptr<ModelAsset>> ModelAsset::read(std::span<const std::uint8_t> bytes, std::string name, const std::string& file,
                                                     const FileReader& related) {
    auto failure = [&](const std::string& why) { return Error(file, why); };
    if (bytes.empty()) return failure("the file is empty");
    if (bytes.size() > kMaxBytes) return failure(fmt::format("the file is larger than {} bytes", kMaxBytes));
    try {
        const Container c = split(bytes);
        auto doc = AssetJson::read(c.json);
        if (!doc) refuse("its JSON cannot be read: {}", doc.error().why);
        // Both run before tinygltf sees the file: precheck for sizes and references, then Schema
        // for the types of the members. Schema::run can then report a path where tinygltf would
        // pass over a wrong member.
        precheck(*doc, c);
        Schema(*doc).run();

        tinygltf::TinyGLTF loader;
        // The callbacks get plain pointers to `files` and `images`, and `images` points to
        // `budget`, so all three have to stay alive while the loader works.
        Files files;
        files.reader = &related;
        BudgetUse budget;
        Images images;
        images.budget = &budget;
        images.sources = imageSources(*doc);
        loader.SetFsCallbacks({&fileExists, &expandPath, &readWholeFile, &writeWholeFile, &files});
        loader.SetImageLoader(&loadImage, &images);
        tinygltf::Model model;
        std::string err, warn;
        const bool ok = c.binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()))
                                 : loader.LoadASCIIFromString(&model, &err, &warn, c.json.data(), static_cast<unsigned>(c.json.size()), "");
        // The callbacks' own reasons come first, as they say more than tinygltf's text. They are
        // looked at even if loading succeeded, so a file or picture that was refused cannot pass
        // unnoticed.
        if (!files.problem.empty()) refuse("{}", files.problem);
        if (!images.problem.empty()) refuse("{}", images.problem);
        if (!ok) refuse("{}", err.empty() ? std::string("it is not a glTF model") : firstLine(err));

        auto asset = std::make_shared<ModelAsset>();
        asset->name(std::move(name));
        // The same budget goes on from the images to the reader. It takes the decoded pictures
        // over, and `images` is not used again.
        ModelReader reader(model, *asset, std::move(images.decoded), budget);
        reader.run();
        return asset;
    } catch (const Refusal& e) {
        return failure(e.what());
    } catch (const std::exception& e) {  // what tinygltf throws on input it cannot take
        return failure(fmt::format("it cannot be read: {}", e.what()));
    }
}

// Reads a model from disk, together with the files beside it that it names.
Result<std::shared_ptr<ModelAsset>> ModelAsset::readFile(const std::filesystem::path& file) {
    // Reads a whole regular file, or gives nothing if it is not one, is larger than kMaxBytes or
    // does not read to the end. Serves for the model and for each file it names, so the limit
    // holds for each of them separately.
    auto load = [](const std::filesystem::path& p) -> std::optional<std::vector<std::uint8_t>> {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
        const auto size = std::filesystem::file_size(p, ec);
        if (ec || size > kMaxBytes) return std::nullopt;
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Reading fewer bytes than asked for sets the stream's fail bit, so a file that shrank in
        // the meantime is not taken for a complete one.
        if (!in) return std::nullopt;
        return bytes;
    };
    std::error_code ec;
    // load() would refuse these two cases as well, but without saying why; testing them here gives
    // each its own message.
    if (!std::filesystem::is_regular_file(file, ec)) return Error(file.string(), "there is no such file");
    if (std::filesystem::file_size(file, ec) > kMaxBytes) return Error(file.string(), fmt::format("the file is larger than {} bytes", kMaxBytes));
    auto bytes = load(file);
    if (!bytes) return Error(file.string(), "the file cannot be read");
    const std::filesystem::path folder = file.parent_path();
    // A file beside the model by a safe relative path, and by where it really lies: a link
    // inside the folder that leads out of it is not followed.
    FileReader related = [folder, load, file](const std::string& path) -> std::optional<std::vector<std::uint8_t>> {
        auto p = SafePath::inside(folder, path);
        if (!p) return std::nullopt;
        std::error_code ec;
        // Both paths are resolved to where they really lie, links included. Comparing a resolved
        // path with an unresolved one would reject files in a folder that is itself reached by a
        // link. An empty folder means the current one.
        const std::filesystem::path base = std::filesystem::canonical(folder.empty() ? "." : folder, ec);
        if (ec) return std::nullopt;
        const std::filesystem::path real = std::filesystem::canonical(*p, ec);
        if (ec) return std::nullopt;
        // Compares part by part and not as text, so /models/ab does not count as lying in
        // /models/a. The file is inside if the whole base matched and at least one more part
        // follows.
        const auto [end, at] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
        if (end != base.end() || at == real.end()) {
            Log::Error("The model {0} names the file \"{1}\", a link that leads out of its folder: not read", file.string(), path);
            return std::nullopt;
        }
        // Loads the resolved path, the one that was compared, and not the name as the model wrote
        // it.
        return load(real);
    };
    // The asset is called after the file without its extension: "tree.glb" gives "tree".
    return read(*bytes, file.stem().string(), file.string(), related);
}

std::uint64_t ModelAsset::pixelBudget() { return gPixelBudget.load(); }
// Takes effect from the next image charged, because BudgetUse::charge asks for the limit each
// time.
void ModelAsset::pixelBudget(std::uint64_t pixels) { gPixelBudget.store(pixels); }

// A .gltf file is plain JSON without a mark of its own, so it is known only by its format name,
// written in small letters without a dot. A binary file is also known by its first four bytes,
// whatever it is called. A yes does not mean that the model will read.
bool ModelAsset::isModel(std::span<const std::uint8_t> bytes, std::string_view format) {
    if (format == "glb" || format == "gltf") return true;
    return bytes.size() >= 4 && u32(bytes, 0) == kGlbMagic;
}

// Names need not be unique: the first clip in the order of the file wins. Gives null if there is
// none of that name.
std::shared_ptr<AnimationClip> ModelAsset::findClip(std::string_view clipName) const {
    for (const auto& c : clips_) {
        if (c->name() == clipName) return c;
    }
    return nullptr;
}

}  // namespace engine
