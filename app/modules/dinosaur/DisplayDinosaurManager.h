#pragma once
// The data index of the dinosaur boxes: one view per bones row and one per living row, in
// ascending id, made when first asked for and made again whenever the tables load
// (DinosaurTableData::initTableData), so that it follows the tables of the run. A list of a
// table that is not loaded is absent, and every lookup in it answers none.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/dinosaur/DisplayDinosaurBox1Data.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2Data.h"

namespace Com::Ostrel::App {

class DisplayDinosaurManager {
public:
    // The index, made on first use.
    static DisplayDinosaurManager& Instance();
    // Makes the index again from the tables as they are now.
    static void Rebuild();
    // Forgets it (it is made again on next use).
    static void Reset();

    std::optional<std::vector<std::shared_ptr<DisplayDinosaurBox1Data>>> dinosaurBox1Datas;
    std::optional<std::vector<std::shared_ptr<DisplayDinosaurBox2Data>>> dinosaurBox2Datas;

    // The first bones view (ascending id) whose row is named `name`, or nullptr.
    std::shared_ptr<DisplayDinosaurBox1Data> GetDinosaurDataByName(const std::string& name) const;
    // The same over the living views.
    std::shared_ptr<DisplayDinosaurBox2Data> GetDinosaurData2ByName(const std::string& name) const;

private:
    void build();
    inline static std::unique_ptr<DisplayDinosaurManager> instance_;
};

}  // namespace Com::Ostrel::App
