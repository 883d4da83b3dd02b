#pragma once
// A card of a paged scroll list: shows one data item, re-filled as the list scrolls.
#include <string>

#include "clientframe/node/UINode.h"

namespace Com::Ostrel::OstrelClientFrame {

template <class Data>
class ScrollCtrlCard : public UINode {
public:
    std::string TagStr;
    // The item shown; a card class sets it in frushCard.
    Data cdata{};

    virtual void frushCard(const Data& tdata) { (void)tdata; }
};

}  // namespace Com::Ostrel::OstrelClientFrame
