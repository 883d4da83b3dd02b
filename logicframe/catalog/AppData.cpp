/*
 * Creates a fresh state object and rebuilds the catalog views, which stay empty unless the catalog
 * tables are built first.
 */
#include "logicframe/catalog/AppData.h"

#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"

namespace Com::Ostrel::WebARLogicFrame {

void AppData::InitData() {
    Instance = std::make_unique<AppData>();
    DisplayInfo::InitDisplayInfo();
    MenuData::InitMenuData();
}

}  // namespace Com::Ostrel::WebARLogicFrame
