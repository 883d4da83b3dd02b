#pragma once
// A row of a sky-calendar page's display table (tables whose names begin with
// "displaylookskyrilidata_"), keyed by the target name: the page's model, its background
// music, the window's title and the three tabs of its intro (profile, fly, history: a text
// picture and a narration each), the hint, the stem of the tab buttons' pictures, and the
// touch interaction. A cell that begins with "_" is a suffix to the row's tname
// (DisplayLookSkyRiliData reads it so).
#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class DisplayLookSkyRiliDataTable {
public:
    inline static std::vector<std::string> fieldarr{
        "id",          "name",        "tname",       "modelname",    "bgmsound", "title",           "profiletext", "profilesound",
        "flytext",     "flysound",    "historytext", "historysound", "hinttext", "introbuttonicon", "isInteract",  "interactsound"};
    // Also the id of the page's placement row.
    std::int32_t id = 0;
    std::string name;
    std::string tname;
    std::string modelname;
    // Looped on the music channel while the page shows.
    std::string bgmsound;
    std::string title;
    std::string profiletext;
    std::string profilesound;
    std::string flytext;
    std::string flysound;
    std::string historytext;
    std::string historysound;
    // May name a text table ("#" + name).
    std::string hinttext;
    std::string introbuttonicon;
    // The model reacts to a touch, with this effect.
    bool isInteract = false;
    std::string interactsound;

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
