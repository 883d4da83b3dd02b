/*
 * Converts a set's version document between JSON and two optional texts; writing tests presence,
 * not content, so an empty text is still written and only an absent one is skipped.
 */
#include "clientframe/update/UpdateTarget.h"

#include "clientframe/update/UpdateDocument.h"

namespace Com::Ostrel::OstrelClientFrame {

UpdateTarget UpdateTarget::FromJson(const nlohmann::ordered_json& j) {
    UpdateTarget t;
    UpdateDocument::readTexts(j, "a version document", {{"Version", &t.Version}, {"ResourceServer", &t.ResourceServer}});
    return t;
}

std::string UpdateTarget::ToJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (Version) j["Version"] = *Version;
    if (ResourceServer) j["ResourceServer"] = *ResourceServer;
    return j.dump();
}

}  // namespace Com::Ostrel::OstrelClientFrame
