#pragma once
// Whole-pixel rectangles and regions made of them: the clip of a drawing context,
// the invalid part of a window. A region is a short list of rectangles; a pixel
// belongs to it when it lies in any of them. Adding a rectangle that is already
// covered changes nothing; past kMaxRects rectangles the region becomes its
// bounding box, which only ever covers more pixels, never fewer.
#include <cstddef>
#include <vector>

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive

    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return empty() ? 0 : right - left; }
    int height() const { return empty() ? 0 : bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool contains(const PixelRect& other) const {
        return other.empty() ||
               (other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom);
    }
    PixelRect intersection(const PixelRect& other) const;
    PixelRect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both (an empty one counts as nothing).
PixelRect unionOf(const PixelRect& a, const PixelRect& b);

class PixelRegion {
public:
    static constexpr size_t kMaxRects = 32;

    PixelRegion() = default;
    explicit PixelRegion(const PixelRect& rect) { add(rect); }

    bool empty() const { return rects_.empty(); }
    const std::vector<PixelRect>& rects() const { return rects_; }
    PixelRect bounds() const;
    bool contains(int x, int y) const;

    void clear() { rects_.clear(); }
    void add(const PixelRect& rect);
    void add(const PixelRegion& other);
    // Keeps only what lies inside the rectangle.
    void intersect(const PixelRect& rect);
    void offset(int dx, int dy);

private:
    std::vector<PixelRect> rects_; // none empty, none inside another
};
