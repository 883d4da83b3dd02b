/*
 * Shows a long list with a small block of reused cards. initList stores the settings, finds the
 * content node and sets up the grid and the scroll listener; frushScrollList then sizes the
 * content for the whole list and creates the cards, and has to be called again after dataList
 * changes. Scrolling leads to frushmove, which works out the first row from the content position,
 * moves the block there and refills the cards. contentlen, bagLen and beginPos, counted in rows,
 * tie these steps together, and index i of cardList stands for slot i of the block.
 */
#pragma once
// A long list in a scroll view that instantiates only the cards for the rows in view plus
// one, and re-fills them with the items of the rows shown as the content scrolls.
//
// The scroll view's "Viewport/Content" gets a node "BagArea" (top-left anchored, a grid of
// cards) that is moved to the first row shown. Vertical lists are rows of baseCount cards
// from the top; horizontal lists are columns of baseCount cards from the left.
//
// Positions along the scrolling direction: vertical content y grows as the list scrolls
// down; horizontal content x falls below 0 as it scrolls right. Page p of a horizontal list
// is at content x = -step * p, the mirror of the vertical rule, so that moveToPage,
// nearPage and frushmove agree.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clientframe/node/UINode.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/ScrollCtrlCard.h"
#include "engine/core/Log.h"
#include "engine/core/FrameTask.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/ScrollRect.h"

namespace Com::Ostrel::OstrelClientFrame {

template <class Card, class Data>
class ScrollCtrlArea : public UINode {
    static_assert(std::is_base_of_v<ScrollCtrlCard<Data>, Card>, "Card must be a ScrollCtrlCard<Data>");

public:
    std::string scrollType = "Horizontal";
    std::string cardpath;
    float cardwidth = 0, cardheight = 0, widthspace = 0, heightspace = 0;
    // Card extent and gap along the scrolling direction, set by initList; their sum is the step
    // from one row to the next.
    float size = 0, space = 0;
    float extraspace = 0;
    float baseSize = 0;
    int baseCount = 0;
    // Rows that fit the content's length, a partly fitting one included, as measured by
    // ChangeBaseSize.
    int lenCount = 0;
    int contentlen = 0;
    // Rows the block of cards covers, at most lenCount + 1.
    int bagLen = 0;
    // First row shown; -1 until the first fill, so frushmove cannot take row 0 for already shown.
    int beginPos = -1;
    engine::Ref<UINode> BagContent;
    engine::Ref<UINode> BagArea;
    std::vector<Card*> cardList;  // children of BagArea
    std::vector<Data> dataList;
    std::function<void(const Data&)> callBackFun;
    bool ableAutoSize = false;
    bool autoScroll = false;
    float defultAutoSize = 0;
    std::string TagStr;
    engine::TaskHandle automove;

    void initList(const std::string& tscrollType, const std::string& tcardpath, float twidth, float theight,
                  float twspace, float thspace, std::vector<Data> tdataList,
                  std::function<void(const Data&)> tcallBackFun = {}, float textraspace = 0) {
        scrollType = tscrollType;
        cardpath = tcardpath;
        cardwidth = twidth;
        cardheight = theight;
        widthspace = twspace;
        heightspace = thspace;
        dataList = std::move(tdataList);
        callBackFun = std::move(tcallBackFun);
        extraspace = textraspace;
        if (vertical()) {
            size = theight;
            space = thspace;
            defultAutoSize = height();
        } else {
            size = twidth;
            space = twspace;
            defultAutoSize = width();
        }
        BagContent = (*this)["Viewport/Content"];
        if (!BagContent) {
            engine::Log::Error("ScrollCtrlArea {0}: no Viewport/Content", name());
            return;
        }
        UINode* area = giveUINode<UINode>("BagArea", BagContent.get());
        area->topLiftListForParent();
        auto* grid = area->addComponent<engine::GridLayoutGroup>();
        grid->cellSize = {cardwidth, cardheight};
        grid->spacing = {widthspace, heightspace};
        if (vertical()) {
            grid->startAxis = engine::GridLayoutGroup::Axis::Horizontal;
            grid->childAlignment = engine::TextAnchor::UpperLeft;
        } else {
            grid->startAxis = engine::GridLayoutGroup::Axis::Vertical;
            grid->childAlignment = engine::TextAnchor::MiddleLeft;
        }
        BagArea = area;
        // Needs BagContent and BagArea set, since without them it returns before counting cards.
        ChangeBaseSize(vertical() ? BagContent->width() : BagContent->height());
        if (auto* scroll = getComponent<engine::ScrollRect>()) {
            engine::Ref<ScrollCtrlArea> self(this);
            scroll->onValueChanged.add([self](glm::vec2) {
                if (ScrollCtrlArea* area = self.get()) area->frushmove(false);
            });
        }
    }

    void frushScrollList(bool resetPos) {
        if (!BagContent || !BagArea) return;
        const int n = static_cast<int>(dataList.size());
        // Rounds up for a list with items: 10 items, 3 to a row, give 9 / 3 + 1 = 4 rows.
        contentlen = (baseCount == 0 ? 0 : (n - 1) / baseCount) + 1;
        // While scrolling, a row partly out at one edge leaves another partly in at the other,
        // hence one row more than lenCount: 20 rows with lenCount 5 need 6.
        bagLen = std::min(contentlen, lenCount + 1);
        // An empty list has no extent (never a negative one).
        const float c = std::max(0.0f, size * contentlen + space * (contentlen - 1));
        const float b = std::max(0.0f, size * bagLen + space * (bagLen - 1));
        const int axis = vertical() ? 1 : 0;
        if (resetPos) setPos(0);
        BagContent->rectTrans().setSizeWithCurrentAnchors(axis, c + extraspace);
        BagArea->rectTrans().setSizeWithCurrentAnchors(axis, b);
        for (int i = 0, slots = bagLen * baseCount; i < slots; ++i) {
            const bool exists = i < static_cast<int>(cardList.size());
            if (i < n) {
                if (exists) {
                    cardList[i]->active(true);
                } else if (Card* card = UINode::CreateUIPrefab<Card>(cardpath, BagArea.get(), -1)) {
                    card->TagStr = TagStr;
                    binderCtrlForCard(card);
                    cardList.push_back(card);
                } else {
                    engine::Log::Error("ScrollCtrlArea {0}: no card template {1}", name(), cardpath);
                    break;
                }
            } else if (exists) {
                cardList[i]->active(false);
            }
        }
        if (auto* grid = BagArea->getComponent<engine::GridLayoutGroup>()) grid->updateLayout();
        // Forced, because the items may have changed while the first row stayed the same.
        frushmove(true);
        auto* scroll = getComponent<engine::ScrollRect>();
        if (!scroll) return;
        // Compared without extraspace. With ableAutoSize the widget shrinks to a list that fits
        // and returns to defultAutoSize for a longer one.
        const bool fits = c <= defultAutoSize;
        if (ableAutoSize) {
            scroll->movementType = fits ? engine::ScrollRect::MovementType::Clamped : engine::ScrollRect::MovementType::Elastic;
            rectTrans().setSizeWithCurrentAnchors(axis, fits ? c : defultAutoSize);
        } else if (autoScroll) {
            scroll->movementType = fits ? engine::ScrollRect::MovementType::Clamped : engine::ScrollRect::MovementType::Elastic;
        }
    }

    virtual void frushmove(bool isMust) {
        if (!BagArea) return;
        const float step = size + space;
        // The block must not run past the content's end: 20 rows with a block of 6 allow a first
        // row of 14 at most.
        const int last = std::max(contentlen - bagLen, 0);
        int first = 0;
        if (step > 0) {
            // With a step of 110, y 250 gives floor(2.27) = 2 and x -250 gives -ceil(-2.27) = 2,
            // the same row for both directions.
            const float rows = vertical() ? std::floor(pos() / step) : -std::ceil(pos() / step);
            first = static_cast<int>(std::clamp(rows, 0.0f, static_cast<float>(last)));
        }
        // Scroll events within one row end here, so cards are refilled only when the first row
        // changes or isMust is set.
        if (first == beginPos && !isMust) return;
        beginPos = first;
        if (vertical()) BagArea->y(-step * first);
        else BagArea->x(step * first);
        const int n = static_cast<int>(dataList.size());
        for (int i = 0; i < static_cast<int>(cardList.size()); ++i) {
            // First row 2 with 3 cards a row puts item 2 * 3 + 4 = 10 into card 4.
            const int k = first * baseCount + i;
            Card* card = cardList[i];
            if (k < n) {
                card->active(true);
                card->frushCard(dataList[k]);
            } else {
                card->active(false);
            }
        }
    }

    // frushScrollList calls this once for each card it creates. With no callBackFun at that time
    // the card gets no button here, so setting one later does not reach existing cards; replacing
    // one does, as it is read at click time.
    virtual void binderCtrlForCard(Card* tCardUI) {
        if (!callBackFun) return;
        auto* btn = tCardUI->template addComponent<GeneralUIBtn>();
        engine::Ref<ScrollCtrlArea> self(this);
        engine::Ref<Card> card(tCardUI);
        btn->bindonClick = [self, card](GeneralUIBtn*) {
            ScrollCtrlArea* area = self.get();
            if (area && card && area->callBackFun) area->callBackFun(card->cdata);
        };
    }

    // Sets the extent across the scrolling direction and counts the cards that fit. It changes no
    // cards itself; frushScrollList has to follow for the new counts to show.
    void ChangeBaseSize(float bSize) {
        baseSize = bSize;
        if (!BagContent || !BagArea) return;
        const int cross = vertical() ? 0 : 1;
        BagContent->rectTrans().setSizeWithCurrentAnchors(cross, bSize);
        BagArea->rectTrans().setSizeWithCurrentAnchors(cross, bSize);
        const float cw = BagContent->width(), ch = BagContent->height();
        if (vertical()) {
            // n cards have n - 1 gaps, so one gap is added before dividing: 320 wide, cards of 100
            // and gaps of 10 give 330 / 110 = 3.
            baseCount = static_cast<int>(std::floor((cw + widthspace) / (widthspace + cardwidth)));
            lenCount = static_cast<int>(std::ceil((ch + heightspace) / (heightspace + cardheight)));
        } else {
            baseCount = static_cast<int>(std::floor((ch + heightspace) / (heightspace + cardheight)));
            lenCount = static_cast<int>(std::ceil((cw + widthspace) / (widthspace + cardwidth)));
        }
    }

    bool isEndDisplay() const {
        if (!BagContent) return false;
        if (vertical()) return BagContent->y() > BagContent->height() - height();
        return BagContent->x() < -(BagContent->width() - width());
    }

    int nearPage() const {
        const float step = size + space;
        if (step <= 0) return 0;
        const float q = pos() / step;
        const int p = static_cast<int>(vertical() ? std::nearbyint(q) : -std::nearbyint(q));
        // frushScrollList keeps bagLen at most contentlen, so the limit is then contentlen -
        // bagLen + 1: 20 rows with a block of 6 give page 15, the same bound moveToPage uses.
        const int limit = bagLen - contentlen - 2 < 0 ? contentlen - bagLen + 1 : 0;
        return std::min(std::max(p, 0), limit);
    }

    int moveToPage(int page) {
        stopAutoMove();
        page = contentlen < 2 ? 0 : std::clamp(page, 0, std::max(contentlen + 1 - bagLen, 0));
        const float step = size + space;
        const float target = (vertical() ? 1.0f : -1.0f) * step * page;
        // Without a positive step the move would have no speed and might never arrive, so the
        // content jumps.
        if (step <= 0) {
            setPos(target);
            frushmove(false);
            return page;
        }
        // A tenth of a step each fixed step, so moving one page takes about ten of them.
        automove = startTask(pageMove(target, step / 10.0f));
        return page;
    }

    void stopAutoMove() { automove.stop(); }
    void ResetPos() { setPos(0); }
    float ctrlBagContentPos() const { return pos(); }
    void ctrlBagContentPos(float value) { setPos(value); }

    // Places a named child of each card at py plus fx times the card's scrolled distance as a
    // fraction of baseSize. Vertically, content y 250 and area y -220 leave 30; with heightspace
    // 10, baseSize 400, fx 40 and py 5, card 0 gets 20 / 400 * 40 + 5 = 7.
    void frushFxPos(float py, float fx, const std::string& childName) {
        if (!BagArea || baseSize == 0) return;
        const float a = pos() + (vertical() ? BagArea->y() : BagArea->x());
        const int n = static_cast<int>(dataList.size());
        for (int i = 0; i < static_cast<int>(cardList.size()); ++i) {
            if (beginPos * baseCount + i >= n) continue;
            UINode* child = (*cardList[i])[childName];
            if (!child) continue;
            if (vertical()) child->x((a - (cardheight * i + heightspace)) / baseSize * fx + py);
            else child->y((a - (cardwidth * i + widthspace)) / baseSize * fx + py);
        }
    }

private:
    bool vertical() const { return scrollType == "Vertical"; }
    float pos() const {
        if (!BagContent) return 0;
        return vertical() ? BagContent->y() : BagContent->x();
    }
    void setPos(float value) {
        if (!BagContent) return;
        if (vertical()) BagContent->y(value);
        else BagContent->x(value);
    }

    engine::FrameTask<> pageMove(float target, float speed) {
        while (true) {
            co_await engine::FixedStep{};
            const float p = pos();
            if (p < target - speed) {
                setPos(p + speed);
            } else if (p > target + speed) {
                setPos(p - speed);
            } else {
                // Within one speed of the target the position is set exactly; stepping on could
                // swing around it.
                setPos(target);
                frushmove(false);
                co_return;
            }
            frushmove(false);
        }
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
