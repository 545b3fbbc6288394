// The waveform's history and CLinearBitmap::drawWaveform.
#include "UI/Graphics/CWaveform.h"

#include <algorithm>
#include <cmath>

#include "UI/Graphics/CLinearBitmap.h"

namespace kor {

namespace {

// floor(v) as an integer, kept far inside the int range (pixel positions only
// need it there); NaN gives the lower bound.
long long floorToPixel(double v) {
    // The negated comparison also catches NaN, which fails every comparison. Pinning at ±1e9 keeps
    // the cast to long long in range. For example, -2.5 gives -3 and 5e12 gives 1000000000.
    constexpr double kLimit = 1e9;
    if (!(v > -kLimit))
        return static_cast<long long>(-kLimit);
    if (v > kLimit)
        return static_cast<long long>(kLimit);
    return static_cast<long long>(std::floor(v));
}

} // namespace

CWaveform::CWaveform(double newSpan) : span(newSpan) {}

void CWaveform::removeOldValues() {
    const int n = values.getCount();
    if (n == 0)
        return;
    // The history is newest first, so record 0 sets the cut-off and can never be older than it.
    // The first older record is kept (count k + 1) so the line still reaches the left edge. For
    // example, with span 4 and times 10, 8, 7, 5.5, 5, the limit is 6 and 5.5 is the first record
    // below it, so the count becomes 4 and only 5 is dropped.
    const double limit = values[0].time - span;
    for (int k = 1; k < n; ++k)
        if (values[k].time < limit) {
            values.setItemCount(k + 1);
            return;
        }
}

void CWaveform::addValue(double time, const CLevelDB& levelA, double valueA, const CLevelDB& levelB, double valueB) {
    if (!isUsable() || !std::isfinite(time))
        return;
    if (values.getCount() > 0 && time < values[0].time - kSameTime)
        values.setItemCount(0);
    // A time within kSameTime of the newest overwrites record 0 instead of adding a record. Any
    // later time gets a new front record, which keeps the order newest first.
    if (values.getCount() == 0 || std::fabs(values[0].time - time) > kSameTime)
        values.insertAt(0);
    CRecord& record = values[0];
    record.time = time;
    record.levelA = levelA;
    record.valueA = valueA;
    record.levelB = levelB;
    record.valueB = valueB;
    removeOldValues();
    // Marks the points stale so updateDrawData recomputes them even when rect and now are
    // unchanged.
    dirty = 1;
}

void CWaveform::updateDrawData(const CRectangle& rect, double now) {
    if (dirty == 0 && std::fabs(rect.x - lastRect.x) <= kSameTime && std::fabs(rect.y - lastRect.y) <= kSameTime &&
        std::fabs(rect.width - lastRect.width) <= kSameTime && std::fabs(rect.height - lastRect.height) <= kSameTime &&
        std::fabs(now - lastNow) <= kSameTime)
        return;
    drawPoints.setItemCount(0);
    for (int k = 0; k < values.getCount(); ++k) {
        const CRecord& r = values[k];
        // Age maps to x: age 0 falls at rect.x + width (the right edge) and age equal to span
        // falls at rect.x. For example, with span 2, width 100 and age 0.5, x is rect.x + 75. Y
        // uses |valueB|: 0 is the bottom and 1 is the top.
        drawPoints.add(CPoint{rect.x + (1.0 - (now - r.time) / span) * rect.width,
                              rect.y + (1.0 - std::fabs(r.valueB)) * rect.height});
    }
    dirty = 0;
    lastRect = rect;
    lastNow = now;
}

bool CWaveform::findValueAtPosition(double from, double to, double now, double& outA, double& outB) const {
    if (values.getCount() == 0)
        return false;
    outA = outB = 0.0;
    // The slice is turned into a time window widened by 0.0001 on each side. For example, with now
    // 10, span 4, from 0.25 and to 0.5, upper is 9.0001 and lower is 7.9999.
    const double upper = now - from * span + 0.0001;
    const double lower = now - to * span - 0.0001;
    bool taken = false;
    // out is replaced only by a value farther from zero on its own side: below out if negative,
    // above out if positive. A flag of 0 stores that value negated, and later comparisons then run
    // against the negated value.
    const auto extreme = [](double v, const CLevelDB& level, double& out) {
        if ((v < 0.0 && v < out) || (v > 0.0 && v > out)) {
            out = v;
            if (level.flag == 0)
                out = -v;
        }
    };
    // Record 0 is skipped. Because records run newest first, the first one below upper is taken
    // even if it is also below lower. After that, only records above lower count, but the loop
    // still scans to the end.
    for (int k = 1; k < values.getCount(); ++k) {
        const CRecord& r = values[k];
        if (r.time < upper && (!taken || r.time > lower)) {
            taken = true;
            extreme(r.valueA, r.levelA, outA);
            extreme(r.valueB, r.levelB, outB);
        }
    }
    return taken;
}

void CLinearBitmap::drawWaveform(const CRectangle& rect, CWaveform& waveform, int dx, int dy, const CRectangleInt& clip,
                                 const CColor* color, int index, const CColor* gridColor, int gridIndex, bool barMode,
                                 double now, CBrush* brush) {
    CRectangleInt c;
    // Nothing is drawn without a colour, with an unusable span, or when the clip leaves nothing of
    // the bitmap.
    if (color == nullptr || !waveform.isUsable() || !clipToBitmap(clip, c))
        return;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    // The whole-pixel width is the number of columns that both the grid lines and the bars are
    // spaced over.
    const long long w = floorToPixel(rect.width);
    if (w <= 0)
        return;
    const double span = waveform.span;
    // With an empty history, the grid is placed relative to time -1.
    const double newest = waveform.getCount() > 0 ? waveform.getRecord(0).time : -1.0;
    const long long left = c.x, right = c.x + c.width - 1, top = c.y, bottom = c.y + c.height - 1;
    const double rightX = rect.x + rect.width - 1.0;
    // Opacity in 16.16 fixed point: 65536 means fully opaque, and the colour is then copied
    // without blending.
    const long long a1 = std::lround(clampOpacity(color->opacity) * 65536.0);
    int c1[3];
    shadeOf(*color, index, c1[0], c1[1], c1[2]);

    if (gridColor != nullptr) {
        int cg[3];
        shadeOf(*gridColor, gridIndex, cg[0], cg[1], cg[2]);
        const long long y0 = floorToPixel(dy + rect.y);
        const long long y1 = y0 + floorToPixel(rect.height);
        if (y0 <= bottom && y1 >= top) {
            const long long rowFirst = std::max(y0, top), rowLast = std::min(y1, bottom);
            const double g = std::floor(newest + 0.51);
            // Lines by index: at most W + 1 of them, however small a half unit is.
            for (long long k = 0; k <= w; ++k) {
                const double o = (newest - (g - 0.5 * static_cast<double>(k))) * static_cast<double>(w) / span;
                if (!(o <= static_cast<double>(w)))
                    break;
                const long long x = floorToPixel((dx + rightX) - o);
                if (x < left || x > right)
                    continue;
                for (long long y = rowFirst; y <= rowLast; ++y) {
                    uint8_t* p = pixelAt(static_cast<int>(x), static_cast<int>(y));
                    // Grid pixels overwrite bytes 1 to 3 directly, without blending; byte 0 is
                    // left as it was.
                    p[1] = static_cast<uint8_t>(cg[0]);
                    p[2] = static_cast<uint8_t>(cg[1]);
                    p[3] = static_cast<uint8_t>(cg[2]);
                }
            }
        }
    }

    if (!barMode) {
        waveform.updateDrawData(rect, now);
        drawPolyLine(waveform.drawPoints, dx, dy, brush, clip, color, index, 1.0);
        return;
    }
    // Column u, counted back from the right edge at x = floor(dx + rightX) − u, covers the slice
    // u/w to (u+1)/w. The loop runs u over the columns that can land in the clip, with spares, and
    // those outside are skipped below.
    const long long s = c.x - dx - floorToPixel(rect.x);
    const double centre = rect.height * 0.5 + rect.y + dy;
    for (long long u = w - c.width - s; u <= w + 1 - s; ++u) {
        double outA = 0.0, outB = 0.0;
        if (!waveform.findValueAtPosition(static_cast<double>(u) / w, static_cast<double>(u + 1) / w, now, outA, outB))
            continue;
        const long long x = floorToPixel(dx + rightX) - u;
        if (x < left || x > right)
            continue;
        // outA rises above the centre and outB falls below it, each as a fraction of half the
        // height. For example, with height 100 and centre 50, outA 0.4 gives yTop 30 and outB 0.2
        // gives yBottom 60.
        const long long yTop = floorToPixel(rect.height * outA * (-0.5) + centre);
        if (yTop > bottom)
            continue;
        const long long yBottom = floorToPixel(rect.height * outB * 0.5 + centre);
        if (yBottom < top)
            continue;
        for (long long y = std::max(yTop, top); y <= std::min(yBottom, bottom); ++y) {
            uint8_t* p = pixelAt(static_cast<int>(x), static_cast<int>(y));
            for (int k = 0; k < 3; ++k) {
                const long long d = p[k + 1];
                // Rounded blend d + (c − d)·a1/65536. For example, with d 0, c 200 and a1 32768,
                // the result is (32768 + 200·32768) >> 16 = 100.
                p[k + 1] = static_cast<uint8_t>(a1 == 65536 ? c1[k] : (((d << 16) + 32768 + (c1[k] - d) * a1) >> 16));
            }
        }
    }
}

} // namespace kor
