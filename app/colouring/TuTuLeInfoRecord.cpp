/*
 * Cuts a comma-separated part list into its pieces: "a,,b" gives "a", "" and "b", and an empty
 * list gives one empty piece.
 */
#include "app/colouring/TuTuLeInfoRecord.h"

namespace Com::Ostrel::App {

std::vector<std::string> TuTuLeInfoRecord::PartNames(std::string_view list) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t comma = list.find(',');
        pieces.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace Com::Ostrel::App
