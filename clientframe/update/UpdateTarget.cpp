#include "clientframe/update/UpdateTarget.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
std::optional<std::string> textMember(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end()) return std::nullopt;
    return it->get<std::string>();
}
}  // namespace

UpdateTarget UpdateTarget::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "a version document must be a JSON object", &j);
    UpdateTarget t;
    t.Version = textMember(j, "Version");
    t.ResourceServer = textMember(j, "ResourceServer");
    return t;
}

std::string UpdateTarget::ToJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (Version) j["Version"] = *Version;
    if (ResourceServer) j["ResourceServer"] = *ResourceServer;
    return j.dump();
}

}  // namespace Com::Ostrel::OstrelClientFrame
