#include "logicframe/catalog/TableData.h"

#include "clientframe/resources/AppResources.h"

namespace Com::Ostrel::WebARLogicFrame {

TableData& TableData::Instance() {
    static TableData instance;
    return instance;
}

// The catalog tables arrive with the table loader and resource packs; with none loaded the
// catalog stays empty.
void TableData::initTableData() {}

std::string TableData::CheckRichText(const std::string& displaychar) {
    if (displaychar.empty() || displaychar.front() != '#') return displaychar;
    OstrelClientFrame::AppResources* resources = OstrelClientFrame::AppResources::Instance.get();
    if (!resources) return displaychar;
    const std::size_t start = displaychar.find_first_not_of('#');
    const std::string name = start == std::string::npos ? std::string() : displaychar.substr(start);
    if (const std::string* text = resources->texthash.get(name)) return *text;
    return displaychar;
}

}  // namespace Com::Ostrel::WebARLogicFrame
