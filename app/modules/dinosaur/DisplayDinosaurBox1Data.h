#pragma once
// The view of one bones row by id. It holds no copy: every property reads the live row (a
// missing row reads as empty values and no points).
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/dinosaur/DisplayDinosaurBox1Table.h"
#include "app/modules/dinosaur/DisplayDinosaurVoiceTable.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurManager;

class DisplayDinosaurBox1Data {
public:
    DisplayDinosaurBox1Data(const DisplayDinosaurManager* manager, std::int32_t rowId) : Manager(manager), id(rowId) {}

    // The index the view belongs to.
    const DisplayDinosaurManager* Manager = nullptr;
    std::int32_t id = 0;

    std::shared_ptr<DisplayDinosaurBox1Table> box1Table() const;
    std::string name() const;
    std::string modelname() const;
    std::string bonesname() const;
    std::string image() const;
    std::string introtxt() const;
    std::string soundname() const;
    std::int32_t type() const;
    engine::OrderedMap<std::string, glm::vec3> triggerPoints() const;
    // The narrations of the box's trigger points, by point name; nullptr without any.
    const engine::OrderedMap<std::string, DisplayDinosaurVoiceTable>* voiceTables() const;
    // The free-text columns of the point's narration row, or nullptr without one.
    const engine::OrderedMap<std::string, std::string>* GetPointData(const std::string& pos) const;

private:
    std::string text(std::string DisplayDinosaurBox1Table::*member) const;
};

}  // namespace Com::Ostrel::App
