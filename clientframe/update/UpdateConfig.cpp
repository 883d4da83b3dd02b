#include "clientframe/update/UpdateConfig.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
void readTargets(const nlohmann::json& j, const char* name, engine::OrderedMap<std::string, UpdateTarget>& out) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_object()) throw nlohmann::json::type_error::create(302, std::string(name) + " must be a JSON object", &*it);
    for (const auto& [key, value] : it->items()) out.insert_or_assign(key, UpdateTarget::FromJson(value));
}
}  // namespace

UpdateConfig UpdateConfig::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "updateconfig.json must be a JSON object", &j);
    UpdateConfig c;
    if (auto it = j.find("Version"); it != j.end()) c.Version = it->get<std::string>();
    if (auto it = j.find("ConfigServer"); it != j.end()) c.ConfigServer = it->get<std::string>();
    if (auto it = j.find("ResourceServer"); it != j.end()) c.ResourceServer = it->get<std::string>();
    if (auto it = j.find("UpdatePaths"); it != j.end()) c.UpdatePaths = it->get<std::vector<std::string>>();
    readTargets(j, "LocalResVersions", c.LocalResVersions);
    readTargets(j, "TargetResVersions", c.TargetResVersions);
    return c;
}

std::string UpdateConfig::FillFormat(const std::string& format, const std::string& key) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = format.find("{0}", from)) != std::string::npos; from = at + 3) {
        out.append(format, from, at - from);
        out += key;
    }
    out.append(format, from);
    return out;
}

}  // namespace Com::Ostrel::OstrelClientFrame
