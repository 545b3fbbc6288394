// The delayed update pass of a view tree: pending rearrangements, then the
// rectangles of every changed area, clipped by its ancestors and reported to its
// owner, then the owners' compact sizes; repeated while a round leaves new work.
// Also the visibility of areas and how it travels down the tree.
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <limits>

#include "Core/Foundation/CPtrKeeper.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CViewArea")

namespace kor {

namespace {

bool isEmpty(const CRectangle& r) {
    return r.width < CViewArea::kEmptySize || r.height < CViewArea::kEmptySize;
}

// r cut to q: the result lies inside q and may be empty.
CRectangle intersect(const CRectangle& r, const CRectangle& q) {
    const double qRight = q.x + q.width;
    const double qBottom = q.y + q.height;
    const double left = std::fmin(std::fmax(r.x, q.x), qRight);
    const double top = std::fmin(std::fmax(r.y, q.y), qBottom);
    const double right = std::fmin(std::fmax(r.x + r.width, q.x), qRight);
    const double bottom = std::fmin(std::fmax(r.y + r.height, q.y), qBottom);
    return CRectangle(left, top, right - left, bottom - top);
}

// Cut to q, or nothing at all when q is empty; an empty r stays as it is.
void clipTo(CRectangle& r, const CRectangle& q) {
    if (isEmpty(r))
        return;
    r = isEmpty(q) ? CRectangle() : intersect(r, q);
}

bool differs(const CRectangle& a, const CRectangle& b) {
    const double e = std::numeric_limits<double>::epsilon();
    return std::fabs(a.x - b.x) > e || std::fabs(a.y - b.y) > e || std::fabs(a.width - b.width) > e ||
           std::fabs(a.height - b.height) > e;
}

void spread(CRectangle& r, const CViewArea& a) {
    if (r.width < CViewArea::kEmptySize || r.height < CViewArea::kEmptySize)
        return;
    r.x -= a.spreadLeft;
    r.y -= a.spreadTop;
    r.width += static_cast<double>(a.spreadRight) + a.spreadLeft;
    r.height += static_cast<double>(a.spreadBottom) + a.spreadTop;
}

// A list taken over by the pass. While it is worked through the system knows it,
// so that an area destroyed meanwhile leaves a null slot rather than a dangling one.
class CTakenList {
public:
    CTakenList(CExpressionSystem& system, CExpressionSystem::ListKind kind)
        : system(system), list(system.takeList(kind)) {
        if (list)
            system.enterListInWork(list);
    }
    ~CTakenList() {
        if (list)
            system.leaveListInWork(list);
    }
    CTakenList(const CTakenList&) = delete;
    CTakenList& operator=(const CTakenList&) = delete;

    int count() const { return list ? list->getCount() : 0; }
    CViewArea* at(int index) const { return static_cast<CViewArea*>((*list)[index]); }

private:
    CExpressionSystem& system;
    CPtrKeeper<CObjectList*> list;
};

const CString& nameOf(const CViewArea* area) {
    return area->updateHandler != nullptr ? area->updateHandler->debugName : CString::EmptyString;
}

} // namespace

unsigned long CViewArea::updateDelayedOperations() {
    if (unsigned long err = doUpdateDelayedOperations())
        return thisSource.at(nameOf(this)).passOn(err);
    return 0;
}

unsigned long CViewArea::doUpdateDelayedOperations() {
    // Handlers may change areas while they are told; the pass repeats while a
    // round leaves new work, but not for ever.
    for (int round = 0; round < kMaxUpdateRounds; ++round) {
        bool again = false;
        if (unsigned long err = doUpdateRound(again))
            return thisSource.at(nameOf(this)).passOn(err);
        if (!again)
            return 0;
    }
    return thisSource.at(nameOf(this)).raise(
        "@korstr_CViewArea_doUpdateDelayedOperations_NoEnd The layout did not settle after %1 rounds.",
        itos(kMaxUpdateRounds));
}

unsigned long CViewArea::doUpdateRound(bool& again) {
    CExpressionSystem& system = *expressionSystem;
    if (system.hasEntries(CExpressionSystem::ListRearrange)) {
        CTakenList list(system, CExpressionSystem::ListRearrange);
        for (int i = 0; i < list.count(); ++i)
            if (CViewArea* area = list.at(i))
                area->rearrangeChilds();
    }
    if (system.hasEntries(CExpressionSystem::ListUpdate)) {
        CTakenList list(system, CExpressionSystem::ListUpdate);
        for (int i = 0; i < list.count(); ++i)
            if (CViewArea* area = list.at(i))
                area->needsUpdate = true;
        for (int i = 0; i < list.count(); ++i) {
            CViewArea* area = list.at(i);
            if (area != nullptr && area->needsUpdate) {
                if (unsigned long err = updateSingleArea(area))
                    return err;
            }
        }
        if (system.hasEntries(CExpressionSystem::ListUpdate)) {
            again = true;
            return 0;
        }
    }
    if (!system.hasEntries(CExpressionSystem::ListCompactSize))
        return 0;
    CTakenList list(system, CExpressionSystem::ListCompactSize);
    for (int i = 0; i < list.count(); ++i) {
        CViewArea* area = list.at(i);
        if (area == nullptr || area->updateHandler == nullptr)
            continue;
        if (unsigned long err = area->updateHandler->updateCompactSize())
            return thisSource.at(nameOf(area)).passOn(err);
    }
    again = true;
    return 0;
}

void CViewArea::addToUpdateList() {
    changed = true;
    expressionSystem->updateObject(this);
}

unsigned long CViewArea::updateSingleArea(CViewArea* area) {
    if (!area->usable) {
        area->needsUpdate = false;
        return 0;
    }
    if (!area->cumulativelyVisible) {
        // Hidden: two empty rectangles, each time it is updated; the clip
        // rectangle keeps its value and needs update stays set.
        area->totalRect = CRectangle();
        if (area->updateHandler != nullptr) {
            if (unsigned long err = area->updateHandler->handleViewAreaUpdate(CRectangle(), CRectangle()))
                return thisSource.at(nameOf(area)).passOn(err);
        }
        return 0;
    }
    const double left = area->getValue(VarLeft);
    const double top = area->getValue(VarTop);
    const double width = area->getValue(VarWidth);
    const double height = area->getValue(VarHeight);
    CRectangle clip(left, top, width, height);
    CRectangle total(left, top, width, height);
    if (area->scrollable) {
        const double scrollerWidth = area->getValue(VarScrollerWidth);
        const double scrollerHeight = area->getValue(VarScrollerHeight);
        const double ratioX = area->getValue(VarVirtualRatioX);
        const double ratioY = area->getValue(VarVirtualRatioY);
        clip.width = width - scrollerWidth;
        clip.height = height - scrollerHeight;
        total.width = clip.width / ratioX;
        total.height = clip.height / ratioY;
        total.x = left + (scrollerWidth - width) * area->getValue(VarVirtualOffsetX) / ratioX;
        total.y = top + (scrollerHeight - height) * area->getValue(VarVirtualOffsetY) / ratioY;
    }
    spread(clip, *area);
    spread(total, *area);
    if (area->unclipLevel == -1) {
        clipTo(clip, root->clipRect);
    } else if (unsigned long err = area->clipAreaByParent(clip, area->unclipLevel)) {
        return thisSource.at(nameOf(area)).passOn(err);
    }
    if (differs(clip, area->clipRect) || differs(total, area->totalRect) || area->changed) {
        area->clipRect = clip;
        area->totalRect = total;
        area->changed = false;
        if (area->updateHandler != nullptr) {
            if (unsigned long err = area->updateHandler->handleViewAreaUpdate(total, clip))
                return thisSource.at(nameOf(area)).passOn(err);
        }
        expressionSystem->redrawObject(area);
        area->queueDescendantsForClipping(true);
    }
    area->needsUpdate = false;
    return 0;
}

void CViewArea::queueDescendantsForClipping(bool inPass) {
    // A descendant is clipped by this area's rectangles and inner borders (or,
    // with unclip levels, by those of areas above it). During a pass, one that
    // this round updates anyway (needs update set) gets the new rectangles then;
    // an invisible one has nothing new to report.
    for (int i = 0; i < children.getCount(); ++i) {
        CViewArea* child = getChild(i);
        if (!child->cumulativelyVisible)
            continue;
        if (!inPass || !child->needsUpdate)
            expressionSystem->updateObject(child);
        child->queueDescendantsForClipping(inPass);
    }
}

unsigned long CViewArea::clipAreaByParent(CRectangle& rect, int level) {
    if (placement == PlacementWindowOverlay) {
        clipTo(rect, root->clipRect);
        return 0;
    }
    if (parent == nullptr)
        return 0;
    // A parent's rectangles are current before a child is clipped by them.
    if (parent->needsUpdate) {
        if (unsigned long err = updateSingleArea(parent))
            return thisSource.at(nameOf(this)).passOn(err);
    }
    if (!parent->cumulativelyVisible) {
        if (level <= 0)
            rect = CRectangle();
        return 0;
    }
    if (level <= 0) {
        CRectangle total = parent->totalRect;
        CRectangle clip = parent->clipRect;
        // Only overlays may cover the parent's inner borders.
        if (placement != PlacementOverlay) {
            const double innerLeft = parent->getValue(VarInnerBorderLeft);
            const double innerTop = parent->getValue(VarInnerBorderTop);
            total.x += innerLeft;
            total.y += innerTop;
            total.width -= innerLeft + parent->getValue(VarInnerBorderRight);
            total.height -= innerTop + parent->getValue(VarInnerBorderBottom);
        }
        if (scrollerFlag && parent->scrollable) {
            // A scroller bar sits in the margin beside the viewport.
            clip.width += parent->getValue(VarScrollerWidth);
            clip.height += parent->getValue(VarScrollerHeight);
        } else {
            clipTo(rect, total);
        }
        clipTo(rect, clip);
    }
    // Every level at or below 0 clips alike, so a negative level is passed on as it is.
    if (unsigned long err = parent->clipAreaByParent(rect, level > 0 ? level - 1 : level))
        return thisSource.at(nameOf(this)).passOn(err);
    return 0;
}

void CViewArea::setVisibility(bool value) {
    if (parent == nullptr)
        return;
    visible = value;
    changeCumulativeVisibility(parent->cumulativelyVisible && value);
}

void CViewArea::updateCumulativeVisibility() {
    changeCumulativeVisibility((parent == nullptr || parent->cumulativelyVisible) && visible);
}

void CViewArea::changeCumulativeVisibility(bool value) {
    if (value == cumulativelyVisible)
        return;
    cumulativelyVisible = value;
    for (int i = 0; i < children.getCount(); ++i)
        getChild(i)->updateCumulativeVisibility();
    if (parent != nullptr)
        expressionSystem->rearrangeObject(parent);
}

} // namespace kor
