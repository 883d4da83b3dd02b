#pragma once
// The view of one animal card's display row, by target name. It holds no copy: every property
// reads the live row. The pictures, sounds and model name pass through CheckString: a value
// that begins with "_" is a suffix to the row's tname ("_title" with tname "tiger" reads
// "tiger_title"); any other value reads unchanged; a missing row or value reads empty.
#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/animal/DisplayAnimalWorldDataTable.h"

namespace Com::Ostrel::App {

class DisplayAnimalWorldData {
public:
    explicit DisplayAnimalWorldData(std::string targetName) : name(std::move(targetName)) {}

    // The target name.
    std::string name;

    // The display row under `name`, or nullptr.
    std::shared_ptr<DisplayAnimalWorldDataTable> displayAnimalWorldDataTable() const;
    // 0 without a row.
    std::int32_t id() const;
    std::string tname() const;
    std::string modelname() const;
    std::string titleicon() const;
    std::string bionicicon() const;
    std::string titlesound() const;
    std::string bionicsound() const;
    std::string callsound() const;

    std::string CheckString(const std::string& value) const;

private:
    std::string cell(std::string DisplayAnimalWorldDataTable::*member) const;
};

}  // namespace Com::Ostrel::App
