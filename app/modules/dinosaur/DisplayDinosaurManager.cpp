/*
 * Keeps one view per table row, in id order, and finds views by name. The views are built on first
 * use or by Rebuild, and they hold ids rather than row contents. Rows added or removed later
 * therefore need a Rebuild to change the lists.
 */
#include "app/modules/dinosaur/DisplayDinosaurManager.h"

#include <algorithm>

#include "app/modules/dinosaur/DinosaurTableData.h"

namespace Com::Ostrel::App {

namespace {

// The ids of a table in ascending order.
template <class Table>
std::vector<std::int32_t> sortedIds(const Table& table) {
    std::vector<std::int32_t> ids;
    ids.reserve(table.size());
    for (const auto& [id, row] : table) {
        // Ids whose row is null get no view: rows 3, 1 and a null 2 give 1, 3.
        if (row) ids.push_back(id);
    }
    // The order decides which view firstNamed returns, so it must not depend on how the table
    // iterates.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// With duplicate names the lowest id wins, as the views are in ascending order.
template <class View>
std::shared_ptr<View> firstNamed(const std::optional<std::vector<std::shared_ptr<View>>>& views, const std::string& name) {
    if (!views) return nullptr;
    for (const auto& view : *views) {
        if (view && view->name() == name) return view;
    }
    return nullptr;
}

}  // namespace

DisplayDinosaurManager& DisplayDinosaurManager::Instance() {
    if (!instance_) {
        instance_ = std::make_unique<DisplayDinosaurManager>();
        instance_->build();
    }
    return *instance_;
}

void DisplayDinosaurManager::Rebuild() {
    // An existing manager is refilled in place, so references from Instance() and the views'
    // Manager pointers stay valid.
    if (!instance_) instance_ = std::make_unique<DisplayDinosaurManager>();
    instance_->build();
}

// Destroys the manager: references from Instance() and the Manager pointer of a view still held
// elsewhere must not be used afterwards.
void DisplayDinosaurManager::Reset() { instance_.reset(); }

void DisplayDinosaurManager::build() {
    const DinosaurTableData& tables = DinosaurTableData::Instance();
    // Cleared first, so a table that is not there leaves no list at all, while an empty table
    // gives an empty list.
    dinosaurBox1Datas.reset();
    dinosaurBox2Datas.reset();
    if (tables.DisplayDinosaurBox1Tablehash) {
        dinosaurBox1Datas.emplace();
        for (std::int32_t id : sortedIds(*tables.DisplayDinosaurBox1Tablehash)) {
            dinosaurBox1Datas->push_back(std::make_shared<DisplayDinosaurBox1Data>(this, id));
        }
    }
    if (tables.DisplayDinosaurBox2Tablehash) {
        dinosaurBox2Datas.emplace();
        for (std::int32_t id : sortedIds(*tables.DisplayDinosaurBox2Tablehash)) {
            dinosaurBox2Datas->push_back(std::make_shared<DisplayDinosaurBox2Data>(this, id));
        }
    }
}

std::shared_ptr<DisplayDinosaurBox1Data> DisplayDinosaurManager::GetDinosaurDataByName(const std::string& name) const {
    return firstNamed(dinosaurBox1Datas, name);
}

std::shared_ptr<DisplayDinosaurBox2Data> DisplayDinosaurManager::GetDinosaurData2ByName(const std::string& name) const {
    return firstNamed(dinosaurBox2Datas, name);
}

}  // namespace Com::Ostrel::App
