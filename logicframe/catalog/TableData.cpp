#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::WebARLogicFrame {

TableData& TableData::Instance() {
    static TableData instance;
    return instance;
}

// The catalog tables arrive with the table loader and resource packs; with none loaded the
// catalog stays empty.
void TableData::initTableData() {}

}  // namespace Com::Ostrel::WebARLogicFrame
