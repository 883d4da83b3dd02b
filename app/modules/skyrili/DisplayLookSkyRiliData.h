#pragma once
// The view of one sky-calendar page's display row, by target name. It holds no copy: every
// property reads the live row. The text properties (all but tname) pass through CheckString:
// an empty or missing value reads empty, a value that begins with "_" is a suffix to the row's
// tname, any other value reads unchanged. The six tab button pictures are the checked
// introbuttonicon followed by the tab's suffix ("p3" and "_sky" give
// "p3_sky_Left_ButtonBackground_Icon" for the profile tab's background; an empty stem gives
// the bare suffix).
#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/skyrili/DisplayLookSkyRiliDataTable.h"

namespace Com::Ostrel::App {

class DisplayLookSkyRiliData {
public:
    explicit DisplayLookSkyRiliData(std::string targetName) : name(std::move(targetName)) {}

    // The target name.
    std::string name;

    // The display row under the target name, or nullptr.
    std::shared_ptr<DisplayLookSkyRiliDataTable> displayLookSkyRiliDataTable() const;
    // 0 and false without a row.
    std::int32_t id() const;
    bool isInteract() const;
    std::string tname() const;
    std::string modelname() const { return cell(&DisplayLookSkyRiliDataTable::modelname); }
    std::string bgmsound() const { return cell(&DisplayLookSkyRiliDataTable::bgmsound); }
    std::string title() const { return cell(&DisplayLookSkyRiliDataTable::title); }
    std::string profiletext() const { return cell(&DisplayLookSkyRiliDataTable::profiletext); }
    std::string profilesound() const { return cell(&DisplayLookSkyRiliDataTable::profilesound); }
    std::string flytext() const { return cell(&DisplayLookSkyRiliDataTable::flytext); }
    std::string flysound() const { return cell(&DisplayLookSkyRiliDataTable::flysound); }
    std::string historytext() const { return cell(&DisplayLookSkyRiliDataTable::historytext); }
    std::string historysound() const { return cell(&DisplayLookSkyRiliDataTable::historysound); }
    std::string hinttext() const { return cell(&DisplayLookSkyRiliDataTable::hinttext); }
    std::string introbuttonicon() const { return cell(&DisplayLookSkyRiliDataTable::introbuttonicon); }
    std::string interactsound() const { return cell(&DisplayLookSkyRiliDataTable::interactsound); }

    std::string profileButtonBackground() const { return introbuttonicon() + "_Left_ButtonBackground_Icon"; }
    std::string profileButtonCheckmark() const { return introbuttonicon() + "_Left_ButtonCheckmark_Icon"; }
    std::string flyButtonBackground() const { return introbuttonicon() + "_Center_ButtonBackground_Icon"; }
    std::string flyButtonCheckmark() const { return introbuttonicon() + "_Center_ButtonCheckmark_Icon"; }
    std::string historyButtonBackground() const { return introbuttonicon() + "_Right_ButtonBackground_Icon"; }
    std::string historyButtonCheckmark() const { return introbuttonicon() + "_Right_ButtonCheckmark_Icon"; }

    std::string CheckString(const std::string& value) const;

private:
    std::string cell(std::string DisplayLookSkyRiliDataTable::*member) const;
};

}  // namespace Com::Ostrel::App
