#pragma once
// Stored settings: a small typed key-value store kept in one JSON file, normally
// <writable data folder>/settings.json. Main thread only.
//
// File format: one JSON object; each member is a key whose value is an object with exactly
// one member naming the type:
//
//   {
//     "music volume": { "float": 0.5 },
//     "player name": { "string": "Ana" },
//     "stars": { "int": 12 }
//   }
//
// "int" holds a 32-bit signed integer, "float" a number (or "nan", "inf", "-inf"), "string"
// UTF-8 text. Keys are any UTF-8 text.
//
// Every set or delete rewrites the file at once through AtomicFile: a kill at any moment leaves
// the old file or the new one, never a broken one. Temp files a killed write left behind
// ("settings.json.tmpXXXXXX") are removed when the file is loaded, so only one process may own
// a settings file at a time. A failed write is logged with its reason; the values stay in
// memory for this run and the next write tries again.
//
// A file that cannot be read or parsed, or that has entries of no known shape, is reported as
// an error and left untouched; what could be read is loaded. Before the first write replaces
// it, the old file is kept aside as "settings.json.broken" (".broken.1", ".broken.2", ... when
// that name is taken), so nothing is ever lost; if it cannot be kept aside, it is not replaced.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace engine {

class Settings {
public:
    // Loads `file` (std::invalid_argument when the path names no file).
    explicit Settings(std::filesystem::path file);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The instance the engine runs; current() throws std::logic_error when none is set.
    static Settings& current();
    static bool hasCurrent();
    static void setCurrent(Settings* settings);

    // A missing key, or one holding another type, gives `def`.
    std::int32_t getInt(const std::string& key, std::int32_t def = 0) const;
    float getFloat(const std::string& key, float def = 0.0f) const;
    std::string getString(const std::string& key, std::string def = "") const;
    bool hasKey(const std::string& key) const;

    // Each writes the file at once. A key or text that is not valid UTF-8 is refused with an
    // error and changes nothing.
    void setInt(const std::string& key, std::int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, std::string value);
    void deleteKey(const std::string& key);
    void deleteAll();

    // Writes the file now; false (and logged) when it could not.
    bool save();
    const std::filesystem::path& path() const { return file_; }

private:
    using Value = std::variant<std::int32_t, float, std::string>;

    void load();
    void set(const std::string& key, Value value);
    bool keepBrokenAside();
    std::string serialize() const;

    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    bool broken_ = false;                    // the file on disk must be kept aside before a write
    std::optional<std::string> brokenBytes_;  // what was read of it, when it could be read
};

}  // namespace engine
