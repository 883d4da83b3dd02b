#pragma once
// Deployment settings: the addresses and fixed values a build is deployed with (content
// server configuration address, backend host, web page addresses, fixed key pieces). They
// come from "deployment.json" in the packaged data folder, a flat JSON object of texts, and
// can be overridden from the command line; none is written into the code.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace engine {

class DeploymentSettings {
public:
    DeploymentSettings() = default;

    static DeploymentSettings& current();
    static bool hasCurrent();
    static void setCurrent(DeploymentSettings* settings);

    // Reads `file`; a missing file leaves the settings empty, a malformed one logs an error
    // naming it and what is wrong. Later reads add to (and replace) earlier values.
    bool load(const std::filesystem::path& file);
    // "KEY=VALUE" from the command line; false for a text without "=" or with an empty key.
    bool applyOverride(const std::string& keyValue);

    void set(const std::string& key, std::string value) { values_[key] = std::move(value); }
    std::optional<std::string> get(const std::string& key) const;
    std::string get(const std::string& key, const std::string& fallback) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace engine
