/*
 * Holds the fixed list that says which table columns name which kind of content, one entry per
 * table family. The list is plain data and does no checking itself. A column renamed in a module's
 * record has to be renamed here too, as the names are matched as text.
 */
#include "app/modules/base/ModuleContentRules.h"

namespace Com::Ostrel::App {

const std::vector<ModuleTableRule>& moduleContentRules() {
    using K = ContentNameKind;
    // Entries that stop after the columns get an empty variantsColumn and 0 variants, so no child
    // count applies to them; the animal entry asks for at least 2. A family covers its own name
    // and names continuing with "_": "dinosaurbox2" would cover "dinosaurbox2_a" but not
    // "dinosaurbox2button", which therefore has its own entry.
    static const std::vector<ModuleTableRule> rules{
        // The animal cards: the model's first child holds the two variants (before, after).
        {"animal",
         "displayanimalworlddata",
         {{"modelname", K::ModelTemplate},
          {"titleicon", K::Icon},
          {"bionicicon", K::Icon},
          {"titlesound", K::Sound},
          {"bionicsound", K::Sound},
          {"callsound", K::Sound}},
         "modelname",
         2},
        {"season",
         "seasoninfo",
         {{"modelprefabname", K::ModelTemplate},
          {"uiprefabname", K::WindowTemplate},
          {"contentuinamea", K::Icon},
          {"contentuinameb", K::Icon},
          {"poemuiname", K::Icon},
          {"audioa", K::Sound},
          {"audiob", K::Sound}}},
        {"kite",
         "kiteinfo",
         {{"model_prefab_name", K::ModelTemplate}, {"content_image_name", K::Icon}, {"audio_name", K::Sound}}},
        {"skyrili",
         "displaylookskyrilidata",
         {{"modelname", K::ModelTemplate},
          {"bgmsound", K::Sound},
          {"title", K::Icon},
          {"profiletext", K::Icon},
          {"profilesound", K::Sound},
          {"flytext", K::Icon},
          {"flysound", K::Sound},
          {"historytext", K::Icon},
          {"historysound", K::Sound},
          {"interactsound", K::Sound}}},
        {"aerospacemouse", "displayAerospaceMousedata", {{"modelname", K::ModelTemplate}}},
        {"dinosaur", "dinosaurbox1", {{"modelname", K::ModelTemplate}, {"soundname", K::Sound}}},
        {"dinosaur", "dinosaurbox2", {{"modelname", K::ModelTemplate}, {"soundname", K::Sound}}},
        {"dinosaur", "dinosaurvoice", {{"soundname", K::Sound}}},
        {"dinosaur", "dinosaurbox2button", {{"textname", K::Icon}}},
    };
    return rules;
}

}  // namespace Com::Ostrel::App
