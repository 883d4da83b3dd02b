#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::WebARLogicFrame {

// The views over menus and display infos come with the catalog tables.
void AppData::InitData() {}

}  // namespace Com::Ostrel::WebARLogicFrame
