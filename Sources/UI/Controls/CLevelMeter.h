#pragma once
// kor::CLevelMeter, class tag "ui:level-meter": the drawn level meter. One bar per
// channel of its first listener (one bar for the combined level with "is-minimal"),
// each a column ("is-vertical") or row of equal lamps lit from the start of the
// scale up to the level, coloured by zone ("zone-yellow", "zone-red", or the
// ui-params "ui-param-zone-yellow" and "ui-param-zone-red"), with a peak marker per
// bar ("is-peak-shown") and, with "is-density-mode", a display of how often each
// lamp's level occurred lately (accumulators falling to a tenth per second).
//
// The scale is a min-max range ("min-max"); the meter lays itself out lazily at the
// first drawing after its area or its listener's channel count changed: bar
// thickness and extra pixels, lamp length ("lamp-size" × UI scale) and count, the
// two lamp images (normal and one pixel thicker, shaded grey that the zone colours
// tint), and the pixel ranges of its rulers ("ruler-scale" along the lamps,
// "ruler-channels" and "ruler-corr-freqs" across the bars).
//
// Sources: CLevelMeter.cpp (settings, mapping, lamp levels, density),
// CLevelMeterLayout.cpp (layout and lamp images), CLevelMeterDrawing.cpp.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Graphics/CImageLayer.h"

namespace kor {

class CMinMax;
class CRuler;

class CLevelMeter : public CLevelMeterBase {
public:
    typedef CArray<double, 64> CLampLevels;

    // Colour entries named by init, appended to the view's colour name.
    enum ColorSlot {
        kZone1 = 0, // "Zone1_0" .. "Zone1_3": the low zone, one per level slot
        kZone2 = 4, // "Zone2_0": the yellow zone
        kZone3 = 5, // "Zone3_0": the red zone
        kPeak = 6   // "Peak"
    };

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrIsDensityMode(CObject* object);
    static unsigned long _onMinMaxUpdate(CObject* object);

    ~CLevelMeter() override;

    unsigned long init() override;
    unsigned long initChilds() override;
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    void draw() override;
    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    // --- CLevelMeterListenerOwner ---
    unsigned long exportValues() override;
    void handleNewValue(int listenerIndex, int channel, double time) override;
    // --- Own virtual operations ---
    virtual unsigned long attrIsDensityMode();
    virtual unsigned long onMinMaxUpdate();

    // The position of a level along the bar (0 at the first lamp's start, 1 at the
    // last lamp's end); false when it lies before the start of the scale.
    bool normalizeValue(double value, bool nudge, double& out) const;
    void updateDensityValues(int channel, double value);
    void updateDensityMax();
    // --- Layout (CLevelMeterLayout.cpp) ---
    unsigned long updateVisuals();
    void changeLampSize(int thickness, int length, int index);
    // --- Drawing (CLevelMeterDrawing.cpp) ---
    void drawValue(int channel, const CPointInt& point, double level, int colourIndex);
    void drawPeak(int channel, const CPointInt& point, double peak);
    // The weights of the three zone colours of a lamp starting at position p, the
    // zones starting at t[0] .. t[3].
    static void zoneWeights(double p, const double t[4], double w[3]);

    // --- Fields ---
    CPointInt basePoint;
    CArray<double, 8> deltaTimes;
    CArray<double, 8> lastTimes;
    CStructArray<CLampLevels, 8> lampLevels;
    bool isDensityMode = false;
    bool isMinimal = false;
    bool isPeakShown = false;
    bool isVertical = false;
    // Owned: the normal lamp image and the one a pixel thicker.
    CImageLayer* lampImages[2] = {nullptr, nullptr};
    CArray<int32_t, 8> barExtraPixel;
    int32_t lampWidth = 0;
    int32_t lampHeight = 0;
    double densityMax = 1.0;
    // Not owned.
    CMinMax* minMax = nullptr;
    int32_t lampCount = 0;
    CRuler* rulerChannels = nullptr;
    CRuler* rulerCorrFreqs = nullptr;
    CRuler* rulerScale = nullptr;
    CUIParam* uiParamZoneRed = nullptr;
    CUIParam* uiParamZoneYellow = nullptr;
    double zoneRed = 0.0;
    double zoneYellow = 0.0;

protected:
    CLevelMeter() = default;
};

} // namespace kor
