/*
 * Keeps deployment values in one map from key to text, filled from a JSON object by load() and
 * from single texts by applyOverride(). The last write to a key wins, so overrides have to be
 * applied after load() to take effect. The current instance is a plain pointer that is not owned
 * here.
 */
#include "engine/device/DeploymentSettings.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/assets/AssetJson.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
DeploymentSettings* currentDeployment = nullptr;
}

DeploymentSettings& DeploymentSettings::current() {
    if (!currentDeployment) throw std::logic_error("no deployment settings are current: create an engine::Engine first");
    return *currentDeployment;
}
bool DeploymentSettings::hasCurrent() { return currentDeployment != nullptr; }
void DeploymentSettings::setCurrent(DeploymentSettings* settings) { currentDeployment = settings; }

// False does not mean that nothing was read: entries that are not texts are skipped while the
// others are stored. A missing file also gives false, but logs nothing.
bool DeploymentSettings::load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    auto read = AssetJson::read(ss.str(), file.string());
    if (!read || !read->is_object()) {
        Log::Error("Deployment settings {0} are malformed: expected a JSON object of texts{1}", file.string(),
                   read ? std::string() : " (" + read.error().why + ")");
        return false;
    }
    const auto& doc = *read;
    bool ok = true;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_string()) {
            Log::Error("Deployment settings {0}: \"{1}\" must be text; ignored", file.string(), it.key());
            ok = false;
            continue;
        }
        values_[it.key()] = it.value().get<std::string>();
    }
    return ok;
}

// Splits at the first "=", so "url=a=b" stores "a=b" under "url", and "url=" stores an empty text.
bool DeploymentSettings::applyOverride(const std::string& keyValue) {
    auto eq = keyValue.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    values_[keyValue.substr(0, eq)] = keyValue.substr(eq + 1);
    return true;
}

// An empty optional means the key is absent, which differs from a key stored with an empty text.
std::optional<std::string> DeploymentSettings::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string DeploymentSettings::get(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

}  // namespace engine
