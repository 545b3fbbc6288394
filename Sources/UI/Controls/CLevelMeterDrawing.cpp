// The level meter's drawing: bars of lamps tinted by zone and lit by level or
// density, and the peak markers.
#include <cmath>

#include "Core/System/CSystem.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Views/CViewArea.h"

namespace kor {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Limited to [0, 1]; a value that is not a number counts as 0.
double clamp(double v) {
    if (!(v > 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

} // namespace

// Gives each lamp's three colour layers a weight from its position p and the thresholds t. w[0] is
// (1 - p/t[1])^0.25, falling from 1 at 0 to 0 at t[1]. w[1] rises as ((p - t[0])/(t[1] - t[0]))^2
// up to t[1], then falls as a fourth root to 0 at t[2]. Example with t = {0, 0.5, 0.8, 1} and p =
// 0.25: w[0] = 0.5^0.25 ≈ 0.84, w[1] = 0.25, w[2] = 0.
void CLevelMeter::zoneWeights(double p, const double t[4], double w[3]) {
    w[0] = std::pow(clamp((p - t[0]) / (t[0] - t[1]) + 1.0), 0.25);
    if (p < t[1]) {
        const double r = clamp((p - t[0]) / (t[1] - t[0]));
        w[1] = r * r;
    } else {
        w[1] = std::pow(clamp((p - t[1]) / (t[1] - t[2]) + 1.0), 0.25);
    }
    // The top zone's ramp reaches 1 at its threshold and stays there beyond it.
    if (p < t[2]) {
        const double r = clamp((p - t[1]) / (t[2] - t[1]));
        w[2] = r * r;
    } else {
        w[2] = 1.0;
    }
}

void CLevelMeter::draw() {
    // The flag is cleared before the layout pass, so a request raised during updateVisuals runs
    // another pass before anything is drawn. An error is echoed and drawing goes on.
    while (needsVisualUpdate) {
        needsVisualUpdate = false;
        unsigned long err = updateVisuals();
        if (err)
            CSystem::echoErrorCodeInfo(err);
    }
    // Every bar is drawn from the first listener's data.
    if (minMax == nullptr || listeners.getCount() == 0)
        return;
    CLevelMeterListener* first = listeners[0];
    const int N = first->getChannelCount();
    if (N == 0 || barExtraPixel.getCount() == 0)
        return;
    updateDensityMax();
    // With an empty range (max equal to min within epsilon) nothing is drawn.
    if (!(std::fabs(minMax->max - minMax->min) > kEpsilon))
        return;
    // The level of a bar without data: 0 for a correlometer, else the bottom end of the scale,
    // which is max when inverted and min otherwise.
    const double rest = isCorrelometer ? 0.0 : (isInverted ? minMax->max : minMax->min);
    // The listener's values run channel after channel, B per channel, so entry b of channel k is b
    // + k * B. Example: 8 values over 2 channels gives B = 4, and channel 1 holds entries 4 to 7.
    const int B = first->getValueCount() / N;
    // One bar at the base point shows the combined level for every entry, or the rest level while
    // no channel is active.
    if (isMinimal) {
        for (int b = 0; b < B; ++b)
            drawValue(0, basePoint, activeChannelCount > 0 ? sumValue.value : rest, b);
        if (activeChannelCount > 0 && isPeakShown)
            drawPeak(0, basePoint, sumPeak.value);
        return;
    }
    // The lowest active channel stays -1 when none is active.
    int lowest = -1;
    for (int c = 0; c < N && lowest < 0; ++c)
        if (first->isChannelActive(c))
            lowest = c;
    int extra = 0;
    // Each bar is offset by c lamp thicknesses plus the extra pixels of the bars before it.
    // Example: lampWidth 10 and extra pixels {0, 1, 0} put the bars at 0, 10 and 21.
    for (int c = 0; c < N; ++c) {
        // An inactive channel shows the data of the lowest active one.
        const int k = first->isChannelActive(c) ? c : lowest;
        CPointInt p = basePoint;
        if (isVertical)
            p.x += c * lampWidth + extra;
        else
            p.y += c * lampHeight + extra;
        // There are three cases. With data, the bar draws its values and its peak. Without any
        // active channel, the bar draws at rest with no peak. Without value entries, only the peak
        // is drawn.
        if (B > 0 && k >= 0) {
            for (int b = 0; b < B; ++b)
                drawValue(c, p, first->getValueEntry(b + k * B).value, b);
            if (isPeakShown)
                drawPeak(c, p, first->getChannelValue(k, true).value);
        } else if (B > 0) {
            for (int b = 0; b < B; ++b)
                drawValue(c, p, rest, b);
        } else if (k >= 0 && isPeakShown) {
            drawPeak(c, p, first->getChannelValue(k, true).value);
        }
        extra += c < barExtraPixel.getCount() ? barExtraPixel[c] : 0;
    }
}

void CLevelMeter::drawValue(int channel, const CPointInt& point, double level, int colourIndex) {
    if (lampCount == 0 || lampWidth == 0 || lampHeight == 0 || colors == nullptr || channel < 0)
        return;
    const int L = lampCount;
    double position = 0.0, yellow = 0.0, red = 0.0;
    // A correlometer puts the entry's own colour on top with red below yellow; otherwise the
    // entry's colour is the bottom zone and red is the top.
    normalizeValue(level, true, position);
    normalizeValue(zoneYellow, false, yellow);
    normalizeValue(zoneRed, false, red);
    const CColor* c[3];
    double t[4];
    if (isCorrelometer) {
        c[0] = colors->getColor(kZone3);
        c[1] = colors->getColor(kZone2);
        c[2] = colors->getColor(colourIndex);
        t[0] = 0.0, t[1] = red, t[2] = yellow, t[3] = 1.0;
    } else {
        c[0] = colors->getColor(colourIndex);
        c[1] = colors->getColor(kZone2);
        c[2] = colors->getColor(kZone3);
        t[0] = 0.0, t[1] = yellow, t[2] = red, t[3] = 1.0;
    }
    if (!isDensityMode)
        updateDensityValues(channel, level);
    // The list is grown before the reference is taken, so lampLevels[channel] always exists and
    // the reference is not invalidated by a later add.
    while (lampLevels.getCount() < channel + 1)
        lampLevels.add(CLampLevels());
    const CLampLevels& levels = lampLevels[channel];
    // A bar that got an extra pixel uses image 1, which changeLampSize builds one pixel thicker.
    const int image = channel < barExtraPixel.getCount() && barExtraPixel[channel] != 0 ? 1 : 0;
    CImageLayer* layer = lampImages[image];
    if (layer == nullptr)
        return;
    CPointInt q = point;
    double P = 0.0;
    // P is k / L, the lamp's scale position. q moves one lamp from the base point before each
    // draw; for an upright, non-inverted meter it moves upward.
    for (int k = 0; k < L; ++k, P += 1.0 / L) {
        double w[3];
        zoneWeights(P, t, w);
        if (isVertical)
            q.y += isInverted ? lampHeight : -lampHeight;
        else
            q.x += isInverted ? -lampWidth : lampWidth;
        // An unlit lamp gets 0.1. Otherwise e = level / densityMax; example: e = 0.25 gives 0.55
        // in density mode (square root) and 0.325 otherwise.
        double beta = 0.1;
        if (k < levels.getCount()) {
            const double e = levels[k] / densityMax;
            beta = isDensityMode ? std::sqrt(e) * 0.9 + 0.1 : e * 0.9 + 0.1;
        }
        // A result that is not a number (e.g. 0 / 0) or is negative falls back to 0.1.
        if (!(beta >= 0.0))
            beta = 0.1;
        // A layer of weight 1 covers those below it, so drawing starts at the highest such layer
        // and ends at the highest layer of non-zero weight. In the zoneWeights example, layers 0
        // and 1 are drawn.
        const int firstLayer = std::fabs(w[2] - 1.0) <= kEpsilon ? 2 : (std::fabs(w[1] - 1.0) <= kEpsilon ? 1 : 0);
        const int lastLayer = std::fabs(w[2]) > kEpsilon ? 2 : (std::fabs(w[1]) > kEpsilon ? 1 : 0);
        for (int j = firstLayer; j <= lastLayer; ++j)
            drawImageLayer(layer, q, totalClipRegionIndex, c[j], beta * w[j], false);
    }
}

void CLevelMeter::drawPeak(int channel, const CPointInt& point, double peak) {
    if (lampCount == 0 || lampWidth == 0 || lampHeight == 0 || colors == nullptr || viewArea == nullptr)
        return;
    double n = 0.0;
    // A peak that does not normalize draws no marker.
    if (!normalizeValue(peak, false, n))
        return;
    const int Ln = isVertical ? lampHeight : lampWidth;
    const double s = isVertical != isInverted ? -1.0 : 1.0;
    CPointInt marker = point;
    int32_t& coordinate = isVertical ? marker.y : marker.x;
    // The marker lies n of the whole lamp span plus half a lamp from the base point, signed toward
    // the meter's top. Example: Ln 4, 50 lamps and n 0.5 give 102 pixels.
    coordinate += static_cast<int32_t>(std::lround(s * (static_cast<double>(Ln) * lampCount * n + Ln * 0.5)));
    const CRectangle& area = viewArea->totalRect;
    const double start = std::ceil(isVertical ? area.y : area.x);
    const double end = std::floor(isVertical ? area.y + area.height : area.x + area.width);
    bool shown = true;
    // A marker outside the area is pinned to its edge, but it is shown only when pinned at the end
    // it grows toward. A peak past the top sticks there, while one below the start is hidden.
    if (coordinate < start) {
        coordinate = static_cast<int32_t>(start);
        shown = s < 0.0;
    } else if (coordinate > end - Ln) {
        coordinate = static_cast<int32_t>(end - Ln);
        shown = s > 0.0;
    }
    if (!shown)
        return;
    double red = 0.0;
    normalizeValue(zoneRed, false, red);
    // The marker takes the red zone colour at or above the red threshold, else the peak colour.
    const CColor* colour = colors->getColor(n > red || std::fabs(n - red) <= kEpsilon ? kZone3 : kPeak);
    const int image = channel < barExtraPixel.getCount() && barExtraPixel[channel] != 0 ? 1 : 0;
    if (lampImages[image] != nullptr)
        drawImageLayer(lampImages[image], marker, totalClipRegionIndex, colour, 1.0, false);
}

} // namespace kor
