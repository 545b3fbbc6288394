// The level meter's layout: bars and their extra pixels, lamp length and count,
// the base point, the two lamp images, and the pixel ranges of its rulers.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRuler.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewArea.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CLevelMeter")

namespace kor {

namespace {

// Lengths past this many pixels are no meter's: they are cut here, before any
// conversion to an int.
constexpr double kLargestExtent = 1 << 20;
// The largest lamp image side: no window is larger, and a description's
// "lamp-size" must not size the image buffer beyond it.
constexpr int kLargestLamp = 2048;

// A value that is not a number gives the lower limit. Values are cut to plus or minus 2^20 before
// lround, so the int32 cast cannot overflow.
int32_t lroundClamped(double v) {
    if (!(v > -kLargestExtent))
        return static_cast<int32_t>(-kLargestExtent);
    if (!(v < kLargestExtent))
        return static_cast<int32_t>(kLargestExtent);
    return static_cast<int32_t>(std::lround(v));
}

int32_t floorClamped(double v) {
    return lroundClamped(std::floor(v));
}

} // namespace

unsigned long CLevelMeter::updateVisuals() {
    if (minMax == nullptr || viewArea == nullptr)
        return 0;
    CLevelMeterListener* first = listeners.getCount() > 0 ? listeners[0] : nullptr;
    // A minimal meter always lays out one bar.
    const int N = isMinimal ? 1 : (first != nullptr ? first->getChannelCount() : 0);
    const CRectangle& area = viewArea->totalRect;
    // E is the extent across the bars (the width of an upright meter); along is the bars' length.
    const double E = isVertical ? area.width : area.height;
    const double along = isVertical ? area.height : area.width;
    const double scale = LocalSettings.getScale();
    const double lampSize = getDoubleAttribute(CString("lamp-size"), 0.0);
    if (N > 0) {
        // T is the nominal bar thickness; example: E = 100 and N = 3 give 33.
        const int32_t T = N == 1 ? lroundClamped(E) : floorClamped(E / N);
        barExtraPixel.setItemCount(N);
        for (int i = 0; i < N; ++i)
            barExtraPixel[i] = 0;
        if (N > 1) {
            // Bars of T or T + 1 pixels filling floor(E); the wider ones take the
            // thicker image, in both orientations.
            const double step = std::floor(E) / N;
            double p = 0.0;
            // Example: floor(E) = 100 and N = 3 give spans 33, 34 and 33, so the extra pixels are
            // {0, 1, 0}.
            for (int i = 0; i < N; ++i, p += step) {
                const int32_t span = lroundClamped(p + step) - lroundClamped(p);
                barExtraPixel[i] = span != T ? 1 : 0;
            }
        }
        // The lamp length is "lamp-size" in interface units, times the scale.
        changeLampSize(T, lroundClamped(lampSize * scale), 0);
        if (isVertical) {
            basePoint.x = floorClamped(area.x);
            // The base point sits one lamp before the first lamp, since drawValue steps a lamp
            // before each draw. An upright, non-inverted meter starts its first lamp at the bottom
            // row minus one lamp.
            basePoint.y = isInverted ? floorClamped(area.y - lampHeight) : floorClamped(area.y + area.height - 1.0);
            // lampCount is the number of whole lamps that fit; example: height 203 and lampHeight
            // 4 give 50.
            lampCount = lampHeight > 1 ? floorClamped(area.height) / lampHeight : 0;
        } else {
            basePoint.x = isInverted ? floorClamped(area.x + area.width - 1.0) : floorClamped(area.x - lampWidth);
            basePoint.y = floorClamped(area.y);
            lampCount = lampWidth > 0 ? floorClamped(area.width) / lampWidth : 0;
        }
        if (lampCount < 0)
            lampCount = 0;
    }
    if (rulerChannels != nullptr)
        if (unsigned long err = rulerChannels->setAttribute(CString("is-hidden"), isMinimal, true))
            return thisSource.at(getFullName()).passOn(err);
    if (rulerChannels != nullptr || rulerCorrFreqs != nullptr) {
        // s is the bar pitch, and the rulers span the first to the last bar centre. Example: E =
        // 100, N = 4 and scale 2 give centres 12.5 and 87.5 and a label size of 12.5.
        const double s = N > 0 ? E / N : 0.0;
        // A ruler's "label-size" is in units of the interface scale, which it
        // multiplies in; the bar spacing is in pixels already.
        const double labelSize = scale > 0.0 ? s / scale : s;
        const double firstCentre = N > 0 ? s * 0.5 : 0.0;
        const double lastCentre = N > 0 ? s * (N - 0.5) : 0.0;
        CValueList* channels = first != nullptr ? first->getChannelList() : nullptr;
        if (rulerChannels != nullptr && !isMinimal && channels != nullptr) {
            rulerChannels->rangeStart = firstCentre;
            rulerChannels->rangeEnd = lastCentre;
            rulerChannels->isRangeManual = true;
            if (unsigned long err = rulerChannels->setAttribute(CString("label-size"), labelSize, true))
                return thisSource.at(getFullName()).passOn(err);
            if (unsigned long err = rulerChannels->setAttribute(CString("titles"), channels->getFullName(), true))
                return thisSource.at(getFullName()).passOn(err);
            if (rulerChannels->viewArea != nullptr)
                rulerChannels->viewArea->addToUpdateList();
        }
        if (rulerCorrFreqs != nullptr) {
            rulerCorrFreqs->rangeStart = firstCentre;
            rulerCorrFreqs->rangeEnd = lastCentre + 1.0;
            rulerCorrFreqs->isRangeManual = true;
            if (unsigned long err = rulerCorrFreqs->setAttribute(CString("label-size"), labelSize, true))
                return thisSource.at(getFullName()).passOn(err);
            if (rulerCorrFreqs->viewArea != nullptr)
                rulerCorrFreqs->viewArea->addToUpdateList();
        }
    }
    if (rulerScale != nullptr) {
        double Ln, C;
        // Before any lamps are laid out, the lamp length and count come from "lamp-size" directly.
        if (lampCount > 0) {
            Ln = isVertical ? lampHeight : lampWidth;
            C = lampCount;
        } else {
            Ln = lroundClamped(lampSize * scale);
            C = Ln > 0.0 ? std::floor(std::floor(along) / Ln) : 0.0;
        }
        const double lamps = Ln * C;
        // The ruler spans the pixels the lamps occupy. Example: along 203 with 50 lamps of 4 gives
        // 3 to 202 when not inverted and 1 to 200 when inverted.
        double start = isInverted ? 1.0 : along - lamps;
        double end = isInverted ? lamps : along - 1.0;
        if (scale < 0.9 || scale > 1.1) {
            start -= 0.5;
            end -= 0.5;
        }
        // A horizontal meter gives the ruler its two ends in reverse order.
        if (!isVertical) {
            const double swapped = start;
            start = end;
            end = swapped;
        }
        rulerScale->rangeStart = start;
        rulerScale->rangeEnd = end;
        rulerScale->isRangeManual = true;
        if (rulerScale->viewArea != nullptr)
            rulerScale->viewArea->addToUpdateList();
    }
    return 0;
}

// Builds an opaque grey lamp image of W by H pixels, each side clamped to [3, 2048]. A call for
// image 0 with the size unchanged does nothing, so image 1 is rebuilt only when image 0 changes.
void CLevelMeter::changeLampSize(int thickness, int length, int index) {
    int W = isVertical ? thickness : length;
    int H = isVertical ? length : thickness;
    W = W < 3 ? 3 : (W > kLargestLamp ? kLargestLamp : W);
    H = H < 3 ? 3 : (H > kLargestLamp ? kLargestLamp : H);
    if (index == 0 && W == lampWidth && H == lampHeight)
        return;
    // There are 4 bytes a pixel, and the product is taken in size_t.
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 160;
        pixels[i + 3] = 255;
    }
    auto shade = [&pixels, W](int x, int y, uint8_t g) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * W + x) * 4];
        p[0] = p[1] = p[2] = g;
        p[3] = 255;
    };
    // Lines fall from 255 to 192 over count lines, then rise again one step a line.
    int count = static_cast<int>(std::ceil(((isVertical ? H : W) - 2) * 0.99));
    if (count < 1)
        count = 1;
    // Over count lines a climbs to nearly the uint32 maximum, so a >> 26 goes from 0 to 63 and the
    // grey from 255 to 192. After that, a steps back down.
    const uint32_t step = 4294967295u / static_cast<uint32_t>(count);
    uint32_t a = 0;
    // The interior lines get the gradient; the outer pixels across each line and one end line keep
    // grey 160. Which end line keeps it depends on orientation and inversion.
    const int lines = isVertical ? H - 1 : W - 1;
    const int firstLine = isVertical ? (isInverted ? 1 : 0) : (isInverted ? 0 : 1);
    for (int j = 0; j < lines; ++j) {
        const uint8_t g = static_cast<uint8_t>(255 - (a >> 26));
        const int line = firstLine + j;
        if (isVertical)
            for (int x = 1; x <= W - 2; ++x)
                shade(x, line, g);
        else
            for (int y = 1; y <= H - 2; ++y)
                shade(line, y, g);
        --count;
        if (count >= 0)
            a += step;
        else
            a -= step;
    }
    // A new layer is stored through the reference into lampImages.
    CImageLayer*& image = lampImages[index];
    if (image == nullptr)
        image = new CImageLayer;
    image->compile(1.0, 0, pixels.data(), W, H, 32, 0, 0, 0, 0, 0.0, 2, false);
    // Only image 0 records the lamp size. It then builds image 1 one pixel thicker (that call does
    // not recurse further) and asks for a redraw.
    if (index == 0) {
        lampWidth = W;
        lampHeight = H;
        changeLampSize(thickness + 1, length, 1);
        redraw();
    }
}

} // namespace kor
