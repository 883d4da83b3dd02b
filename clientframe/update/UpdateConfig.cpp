/*
 * Builds an UpdateConfig from parsed JSON and fills update keys into address formats; JSON errors
 * leave FromJson as exceptions, which UpdateDocument::read turns into an engine::Error.
 */
#include "clientframe/update/UpdateConfig.h"

#include "clientframe/update/UpdateDocument.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
void readTargets(const nlohmann::ordered_json& j, const char* name, engine::OrderedMap<std::string, UpdateTarget>& out) {
    auto it = j.find(name);
    if (it == j.end()) return;
    UpdateDocument::requireObject(*it, name);
    for (const auto& [key, value] : it->items()) out.insert_or_assign(key, UpdateTarget::FromJson(value));
}
}  // namespace

UpdateConfig UpdateConfig::FromJson(const nlohmann::ordered_json& j) {
    UpdateConfig c;
    // Comes first because it rejects a non-object, on which the find calls below would merely find
    // nothing.
    UpdateDocument::readTexts(j, "updateconfig.json",
                              {{"Version", &c.Version}, {"ConfigServer", &c.ConfigServer}, {"ResourceServer", &c.ResourceServer}});
    if (auto it = j.find("UpdatePaths"); it != j.end()) c.UpdatePaths = it->get<std::vector<std::string>>();
    readTargets(j, "LocalResVersions", c.LocalResVersions);
    readTargets(j, "TargetResVersions", c.TargetResVersions);
    return c;
}

std::string UpdateConfig::FillFormat(const std::string& format, const std::string& key) {
    std::string out;
    std::size_t from = 0;
    // The search moves on through format, not through out, so a key that itself holds "{0}" is not
    // expanded again. For "a/{0}/b" and "k1", at is 2 and from becomes 5: "a/", "k1" and the tail
    // "/b" give "a/k1/b".
    for (std::size_t at; (at = format.find("{0}", from)) != std::string::npos; from = at + 3) {
        out.append(format, from, at - from);
        out += key;
    }
    out.append(format, from);
    return out;
}

}  // namespace Com::Ostrel::OstrelClientFrame
