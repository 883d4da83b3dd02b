/*
 * Keeps typed values in a map in memory and mirrors that map to one JSON file. Construction fills
 * the map from the file; the getters then answer from memory alone, while an accepted set or a
 * delete changes the map and has save() rewrite the whole file. Contents that cannot be used are
 * logged and raise a flag instead of failing construction, and the next save() must put the old
 * file aside before it may write. The entry reader and serialize() mirror each other, so a change
 * of format has to be made in both.
 */
#include "engine/device/Settings.h"

#include <fmt/format.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "engine/assets/AssetJson.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/AtomicFile.h"

namespace engine {

namespace {

// Not owned: the destructor takes the pointer back out when it still names the dying instance.
std::atomic<Settings*> currentSettings{nullptr};

// Bounds the name search in keepBrokenAside(): the plain ".broken" counts as the first, so the
// numbered names run from 1 to 99.
constexpr int kMaxBrokenCopies = 100;

using Json = nlohmann::ordered_json;

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p++;
        if (c < 0x80) continue;
        int more = 0;
        unsigned char low = 0x80, high = 0xbf;  // allowed range of the first continuation byte
        // 0xc0 and 0xc1 could only start overlong forms of ASCII, so they end in the refusal
        // below, as does a stray continuation byte.
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            // After 0xe0, a second byte under 0xa0 would encode a value below U+0800, which fits
            // in two bytes; after 0xed, one above 0x9f would give a surrogate: ED A0 80 is U+D800.
            if (c == 0xe0) low = 0xa0;
            if (c == 0xed) high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        // Must come before *p is read, so that a sequence cut short by the end of the text is
        // refused, not read past.
        if (end - p < more) return false;
        if (*p < low || *p > high) return false;
        for (int i = 1; i < more; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
        }
        p += more;
    }
    return true;
}

// A key as log lines show it: quoted, escaped, never invalid UTF-8.
std::string quoted(const std::string& key) {
    // The replace handler matters because set() passes keys that have just failed isUtf8(); the
    // default handler would throw on them.
    return Json(key).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The float as a JSON number that reads back as exactly the same float, in its shortest form.
Json floatToJson(float value) {
    // JSON has no literal for these values, so they go out as the strings entryValue() turns back
    // into floats.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Widening 0.1f directly would write 0.10000000149011612; going through the float's own
    // shortest text, "0.1", gives the double that prints as 0.1. If that does not narrow back to
    // the same float, the exact widened value is used.
    const double shortest = parseNumber<double>(fmt::format("{}", value)).valueOr(static_cast<double>(value));
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}

// A loaded value as an error line shows it, cut when long.
std::string shortDump(const Json& value) {
    if (value.is_structured()) return value.is_array() ? "an array" : "an object";  // may nest deeply
    std::string text = value.dump();
    return text.size() > 80 ? text.substr(0, 80) + "..." : text;
}

// Reads one entry's {"type": value}; throws std::runtime_error saying what is wrong.
std::variant<std::int32_t, float, std::string> entryValue(const Json& entry) {
    if (!entry.is_object() || entry.size() != 1) {
        throw std::runtime_error("expected an object with one of \"int\", \"float\", \"string\"");
    }
    const auto member = entry.begin();
    const std::string& type = member.key();
    const Json& value = member.value();
    if (type == "int") {
        if (value.is_number_integer()) {
            // Unsigned and signed values are compared in their own type: 2147483648 is refused and
            // -2147483648 accepted. Read as signed, 18446744073709551615 would turn into -1 and
            // pass.
            bool fits = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                            : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                  value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
            if (fits) return static_cast<std::int32_t>(value.get<std::int64_t>());
        }
        throw std::runtime_error("\"int\" needs a 32-bit integer, not " + shortDump(value));
    }
    if (type == "float") {
        if (value.is_number()) {
            double d = value.get<double>();
            // The range is tested before narrowing, since converting a double beyond float range
            // is undefined; 1e39 goes to the error below.
            if (std::fabs(d) <= double(FLT_MAX)) return static_cast<float>(d);
        } else if (value.is_string()) {
            const auto& s = value.get_ref<const std::string&>();
            if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
            if (s == "inf") return std::numeric_limits<float>::infinity();
            if (s == "-inf") return -std::numeric_limits<float>::infinity();
        }
        throw std::runtime_error("\"float\" needs a number within float range, not " + shortDump(value));
    }
    if (type == "string") {
        if (value.is_string()) return value.get<std::string>();
        throw std::runtime_error("\"string\" needs text, not " + shortDump(value));
    }
    throw std::runtime_error("unknown type " + quoted(type));
}

}  // namespace

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {
    // A path ending in a separator has an empty filename, and "." and ".." are returned as they
    // are, so all three forms need a test.
    auto name = file_.filename();
    if (name.empty() || name == "." || name == "..") {
        throw std::invalid_argument("Settings need a file name, not \"" + file_.string() + "\"");
    }
    load();
}

Settings::~Settings() {
    // The exchange clears the pointer only if it is this instance, so destroying one Settings
    // leaves another current one in place. It needs a local because a failed exchange overwrites
    // its first argument.
    Settings* self = this;
    currentSettings.compare_exchange_strong(self, nullptr);
}

Settings& Settings::current() {
    Settings* settings = currentSettings.load();
    if (settings == nullptr) throw std::logic_error("Settings::current(): no settings are loaded");
    return *settings;
}

bool Settings::hasCurrent() { return currentSettings.load() != nullptr; }

void Settings::setCurrent(Settings* settings) { currentSettings.store(settings); }

void Settings::load() {
    if (int removed = AtomicFile::removeStaleTemps(file_); removed > 0) {
        Log::Info("Settings: removed {0} unfinished write(s) next to {1}", removed, file_.string());
    }
    FileSystem::Kind kind = FileSystem::Kind::None;
    // An error is not the same as a missing file: something may be there, so broken_ makes save()
    // keep it aside first. brokenBytes_ stays unset, as nothing was read.
    if (auto error = FileSystem::current().status(file_, kind)) {
        Log::Error("Settings file {0} cannot be read: {1}; starting empty", file_.string(), error.message());
        broken_ = true;
        return;
    }
    // With no file there is nothing to protect: broken_ stays false and the first save() simply
    // creates it.
    if (kind == FileSystem::Kind::None) return;

    std::string bytes;
    try {
        bytes = AtomicFile::read(file_);
    } catch (const std::exception& e) {
        Log::Error("Settings file {0} cannot be read: {1}; starting empty", file_.string(), e.what());
        broken_ = true;
        return;
    }
    auto read = AssetJson::read(bytes, file_.string());
    std::string problem = read ? (read->is_object() ? std::string() : "the file does not hold a JSON object") : read.error().why;
    if (!problem.empty()) {
        Log::Error("Settings file {0} is malformed: {1}; starting empty, the file is kept", file_.string(), problem);
        broken_ = true;
        brokenBytes_ = std::move(bytes);
        return;
    }
    const Json& document = *read;
    // Each entry is tried on its own, so a bad one costs only itself.
    for (const auto& [key, entry] : document.items()) {
        try {
            values_.emplace(key, entryValue(entry));
        } catch (const std::exception& e) {
            Log::Error("Settings file {0}: entry {1} is malformed: {2}; it is left out, the file is kept",
                       file_.string(), quoted(key), e.what());
            broken_ = true;
        }
    }
    // The next save() writes only the entries that loaded, so the left-out ones survive only in
    // the copy made from the old file.
    if (broken_) brokenBytes_ = std::move(bytes);
}

std::int32_t Settings::getInt(const std::string& key, std::int32_t def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // No conversion between types: after setInt("stars", 12), getFloat("stars") gives its default.
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value ? *value : def;
}

float Settings::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const auto* value = std::get_if<float>(&it->second);
    return value ? *value : def;
}

std::string Settings::getString(const std::string& key, std::string def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : def;
}

bool Settings::hasKey(const std::string& key) const { return values_.count(key) > 0; }

// Both checks come before the map is touched. Text that is not UTF-8 would make the JSON dump
// throw, and with it in the map every later save() would fail.
void Settings::set(const std::string& key, Value value) {
    if (!isUtf8(key)) {
        Log::Error("Settings: key {0} is not valid UTF-8; not stored", quoted(key));
        return;
    }
    if (const auto* text = std::get_if<std::string>(&value); text && !isUtf8(*text)) {
        Log::Error("Settings: the text for key {0} is not valid UTF-8; not stored", quoted(key));
        return;
    }
    // Replaces the old value together with its type. The result of save() is not passed on, so a
    // caller learns of a failed write only from the log.
    values_.insert_or_assign(key, std::move(value));
    save();
}

void Settings::setInt(const std::string& key, std::int32_t value) { set(key, value); }
void Settings::setFloat(const std::string& key, float value) { set(key, value); }
void Settings::setString(const std::string& key, std::string value) { set(key, std::move(value)); }

void Settings::deleteKey(const std::string& key) {
    values_.erase(key);
    save();
}

// The file stays, holding an empty object.
void Settings::deleteAll() {
    values_.clear();
    save();
}

// The map iterates in key order and ordered_json keeps insertion order, so equal values give the
// same text whatever order they were set in.
std::string Settings::serialize() const {
    Json document = Json::object();
    for (const auto& [key, value] : values_) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            document[key] = {{"int", *i}};
        } else if (const auto* f = std::get_if<float>(&value)) {
            document[key] = {{"float", floatToJson(*f)}};
        } else {
            document[key] = {{"string", std::get<std::string>(value)}};
        }
    }
    return document.dump(2) + "\n";
}

// Hard-links the unreadable file under a free ".broken" name (no copy, nothing overwritten);
// where links are not available, writes what was read of it, or renames it when nothing was.
bool Settings::keepBrokenAside() {
    // True tells save() that it may write: the old file has a second name, a copy or a new place,
    // or no longer exists.
    FileSystem& fs = FileSystem::current();
    for (int n = 0; n < kMaxBrokenCopies; ++n) {
        std::filesystem::path aside = file_;
        aside += n == 0 ? std::string(".broken") : fmt::format(".broken.{}", n);
        // Creating a link fails when the name is taken, so no separate test for existence is
        // needed here.
        const std::error_code linked = fs.link(file_, aside);
        if (!linked) {
            Log::Warning("Settings: the unreadable file is kept as {0}", aside.string());
            return true;
        }
        if (linked == std::errc::file_exists) continue;
        if (linked == std::errc::no_such_file_or_directory) return true;  // it is gone already: nothing left to keep
        try {
            if (brokenBytes_) {
                // A false return moves on to the next number.
                if (!AtomicFile::writeNew(aside, *brokenBytes_)) continue;
            } else {
                // A rename can replace an existing target, hence the test first.
                if (fs.exists(aside)) continue;
                fs.move(file_, aside);
            }
            Log::Warning("Settings: the unreadable file is kept as {0}", aside.string());
            return true;
        } catch (const std::exception& e) {
            Log::Error("Settings: cannot keep {0} aside as {1}: {2}", file_.string(), aside.string(), e.what());
            return false;
        }
    }
    Log::Error("Settings: cannot keep {0} aside: every .broken name up to {1} is taken", file_.string(),
               kMaxBrokenCopies - 1);
    return false;
}

bool Settings::save() {
    if (broken_) {
        if (!keepBrokenAside()) {
            Log::Error("Settings not saved: {0} is left as it was; the values stay for this run", file_.string());
            return false;
        }
        // Cleared only once the old file is kept, so later saves make no further copies, even if
        // the write below fails.
        broken_ = false;
        brokenBytes_.reset();
    }
    // serialize() runs inside the try as well, so a failure to build the text is also logged and
    // returned as false.
    try {
        AtomicFile::write(file_, serialize());
        return true;
    } catch (const std::exception& e) {
        Log::Error("Settings not saved: {0}; the values stay for this run", e.what());
        return false;
    }
}

}  // namespace engine
