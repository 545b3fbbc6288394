/*
 * Implements rectangle intersection and union and the region operations. Every change to the
 * rectangle list goes through add, which keeps the list free of empty rectangles and of rectangles
 * inside another, and collapses it to its bounds past kMaxRects.
 */
#include "Platform/PixelRegion.h"

#include <algorithm>

PixelRect PixelRect::intersection(const PixelRect& other) const {
    PixelRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    // Disjoint rectangles give an inverted result: [0,10) and [20,30) give left 20 and right 10.
    // That result is empty and becomes the all-zero rectangle.
    return r.empty() ? PixelRect{} : r;
}

PixelRect unionOf(const PixelRect& a, const PixelRect& b) {
    if (a.empty())
        return b.empty() ? PixelRect{} : b;
    if (b.empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelRect PixelRegion::bounds() const {
    PixelRect all;
    for (const PixelRect& r : rects_)
        all = unionOf(all, r);
    return all;
}

bool PixelRegion::contains(int x, int y) const {
    for (const PixelRect& r : rects_)
        if (r.contains(x, y))
            return true;
    return false;
}

void PixelRegion::add(const PixelRect& rect) {
    if (rect.empty())
        return;
    for (const PixelRect& r : rects_)
        if (r.contains(rect))
            return;
    // Drops every rectangle the new one covers, so no rectangle lies inside another.
    std::erase_if(rects_, [&](const PixelRect& r) { return rect.contains(r); });
    rects_.push_back(rect);
    // The bounding box covers every pixel of the old list, so collapsing only grows the region.
    if (rects_.size() > kMaxRects) {
        const PixelRect all = bounds();
        rects_.assign(1, all);
    }
}

void PixelRegion::add(const PixelRegion& other) {
    for (const PixelRect& r : other.rects_)
        add(r);
}

void PixelRegion::intersect(const PixelRect& rect) {
    std::vector<PixelRect> kept;
    for (const PixelRect& r : rects_) {
        const PixelRect inside = r.intersection(rect);
        if (!inside.empty())
            kept.push_back(inside);
    }
    // The clipped pieces are added again through add, because clipping can leave one piece inside
    // another or make one empty.
    rects_.clear();
    for (const PixelRect& r : kept)
        add(r);
}

void PixelRegion::offset(int dx, int dy) {
    for (PixelRect& r : rects_)
        r = r.offset(dx, dy);
}
