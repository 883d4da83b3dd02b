/*
 * Names the magnifier's message codes and holds the shared hub they travel through.
 */
#include "app/modules/dinosaur/MagnifMsgListener.h"

namespace Com::Ostrel::App {

std::string_view toString(MagnifCode code) {
    switch (code) {
        case MagnifCode::Magnif_CODE_POINT: return "Magnif_CODE_POINT";
        case MagnifCode::Magnif_CODE_MoveEnd: return "Magnif_CODE_MoveEnd";
    }
    // Reached by a value cast from a number other than 1000 or 1001.
    return "MagnifCode";
}

MagnifMsgListener& MagnifMsgListener::Instance() {
    static MagnifMsgListener hub;
    return hub;
}

}  // namespace Com::Ostrel::App
