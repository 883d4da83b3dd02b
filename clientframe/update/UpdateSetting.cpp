/*
 * Fills the setting from an already parsed JSON object, pairing each member name with the field it
 * goes to.
 */
#include "clientframe/update/UpdateSetting.h"

#include "clientframe/update/UpdateDocument.h"

namespace Com::Ostrel::OstrelClientFrame {

UpdateSetting UpdateSetting::FromJson(const nlohmann::ordered_json& j) {
    UpdateSetting s;
    UpdateDocument::readTexts(j, "updatesetting.json", {{"Version", &s.Version}, {"ConfigPath", &s.ConfigPath}});
    return s;
}

}  // namespace Com::Ostrel::OstrelClientFrame
