#pragma once
// The view of one living row by id. It holds no copy: every property reads the live row (a
// missing row reads as empty values).
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/dinosaur/DisplayDinosaurBox2ButtonTable.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2Table.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurManager;

class DisplayDinosaurBox2Data {
public:
    DisplayDinosaurBox2Data(const DisplayDinosaurManager* manager, std::int32_t rowId) : Manager(manager), id(rowId) {}

    const DisplayDinosaurManager* Manager = nullptr;
    std::int32_t id = 0;

    std::shared_ptr<DisplayDinosaurBox2Table> box2Table() const;
    std::string name() const;
    std::string modelname() const;
    std::string landname() const;
    std::string controllername() const;
    std::string introtxt() const;
    std::string soundname() const;
    engine::OrderedMap<std::string, glm::vec3> modelTransInfo() const;
    // The box's action buttons by strip button name; nullptr without any.
    const engine::OrderedMap<std::string, DisplayDinosaurBox2ButtonTable>* buttonTable() const;
    // The free-text columns of a button's row, or nullptr without one.
    const engine::OrderedMap<std::string, std::string>* GetButtonData(const std::string& buttontype) const;
    // Its "textname" (the button's picture) and "typename" (the action it runs); empty without.
    std::string GetButtonTextName(const std::string& buttontype) const;
    std::string GetButtonTypeName(const std::string& buttontype) const;

private:
    std::string text(std::string DisplayDinosaurBox2Table::*member) const;
    std::string buttonText(const std::string& buttontype, const std::string& column) const;
};

}  // namespace Com::Ostrel::App
