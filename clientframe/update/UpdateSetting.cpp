#include "clientframe/update/UpdateSetting.h"

namespace Com::Ostrel::OstrelClientFrame {

UpdateSetting UpdateSetting::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "updatesetting.json must be a JSON object", &j);
    UpdateSetting s;
    if (auto it = j.find("Version"); it != j.end()) s.Version = it->get<std::string>();
    if (auto it = j.find("ConfigPath"); it != j.end()) s.ConfigPath = it->get<std::string>();
    return s;
}

}  // namespace Com::Ostrel::OstrelClientFrame
