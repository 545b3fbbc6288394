// The level meter: settings, rulers and scale, the mapping of a level onto the bar,
// the lamp levels and the density data.
#include "UI/Controls/CLevelMeter.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRuler.h"
#include "UI/Views/CViewArea.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CLevelMeter")

namespace kor {

namespace {

// The double's machine epsilon: a range or level no larger than this counts as zero.
constexpr double kEpsilon = 2.220446049250313e-16;

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

CObject* CLevelMeter::create(const CObjectHandlers* handlers) {
    auto* meter = new CLevelMeter;
    meter->setHandlers(handlers);
    return meter;
}

void CLevelMeter::registerHandlers(CObjectHandlers& table) {
    CLevelMeterBase::registerHandlers(table);
    table.regAttr("is-density-mode", &CLevelMeter::_attrIsDensityMode);
    table.regEvent("min-max-update", &CLevelMeter::_onMinMaxUpdate);
}

unsigned long CLevelMeter::_attrIsDensityMode(CObject* object) {
    if (unsigned long err = static_cast<CLevelMeter*>(object)->attrIsDensityMode())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CLevelMeter::_onMinMaxUpdate(CObject* object) {
    if (unsigned long err = static_cast<CLevelMeter*>(object)->onMinMaxUpdate())
        return thisSource.passOn(err);
    return 0;
}

CLevelMeter::~CLevelMeter() {
    for (CImageLayer*& image : lampImages) {
        delete image;
        image = nullptr;
    }
}

unsigned long CLevelMeter::init() {
    if (unsigned long err = CLevelMeterBase::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CRuler*> ruler;
    if (unsigned long err = findObjectByAttr(ruler, CString("ruler-channels"), false))
        return thisSource.at(getFullName()).passOn(err);
    rulerChannels = ruler;
    ruler = nullptr;
    if (unsigned long err = findObjectByAttr(ruler, CString("ruler-corr-freqs"), false))
        return thisSource.at(getFullName()).passOn(err);
    rulerCorrFreqs = ruler;
    ruler = nullptr;
    if (unsigned long err = findObjectByAttr(ruler, CString("ruler-scale"), true))
        return thisSource.at(getFullName()).passOn(err);
    rulerScale = ruler;
    isMinimal = getBoolAttribute(CString("is-minimal"), false);
    isPeakShown = getBoolAttribute(CString("is-peak-shown"), false);
    isVertical = getBoolAttribute(CString("is-vertical"), false);
    // A lamp count of 0 stops normalizeValue from nudging and keeps the density arrays empty until
    // the lazy layout sets the count.
    lampCount = 0;
    zoneRed = getDoubleAttribute(CString("zone-red"), 0.0);
    zoneYellow = getDoubleAttribute(CString("zone-yellow"), 0.0);
    // When density mode is on, this also clears density data left from an earlier init (see
    // attrIsDensityMode).
    if (unsigned long err = attrIsDensityMode())
        return thisSource.at(getFullName()).passOn(err);
    // Deleting before replacing keeps a repeated init from leaking the previous images; each slot
    // ends with a fresh layer.
    for (CImageLayer*& image : lampImages) {
        delete image;
        image = new CImageLayer;
    }
    // Names slots 0 .. 6 in ColorSlot order: four low-zone colours, then yellow, red and peak.
    if (colors != nullptr) {
        static const char* const names[] = {"Zone1_0", "Zone1_1", "Zone1_2", "Zone1_3", "Zone2_0", "Zone3_0", "Peak"};
        for (int slot = 0; slot < 7; ++slot)
            colors->setColor(slot, CString(names[slot]));
    }
    return 0;
}

unsigned long CLevelMeter::initChilds() {
    if (unsigned long err = CLevelMeterBase::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CMinMax*> range;
    if (unsigned long err = findObjectByAttr(range, CString("min-max"), true))
        return thisSource.at(getFullName()).passOn(err);
    minMax = range;
    // Every range change reaches onMinMaxUpdate, which re-exports the values and queues a layout.
    listenObject(minMax->getFullName(), CString("min-max-update"), CString("min-max-update"));
    return 0;
}

// The two zone ui-params are kept here; any other name, "ui-param-corr-freqs" included, goes on to
// the base.
void CLevelMeter::registerParam(CUIParam* param) {
    if (param == nullptr)
        return;
    const CString name = param->getStringAttribute(CString("name"), CString());
    if (name == CString("ui-param-zone-red"))
        uiParamZoneRed = param;
    else if (name == CString("ui-param-zone-yellow"))
        uiParamZoneYellow = param;
    else
        CLevelMeterBase::registerParam(param);
}

unsigned long CLevelMeter::updateParamState(CUIParam* param, int offset, int count) {
    if (unsigned long err = CLevelMeterBase::updateParamState(param, offset, count))
        return thisSource.at(getFullName()).passOn(err);
    // Runs after the base, which handles the correlation-frequency ui-param; only element 0 of a
    // zone ui-param is read.
    if (param != nullptr && param == uiParamZoneRed) {
        zoneRed = param->getRealValue(0);
        redraw();
    } else if (param != nullptr && param == uiParamZoneYellow) {
        zoneYellow = param->getRealValue(0);
        redraw();
    }
    return 0;
}

unsigned long CLevelMeter::attrIsDensityMode() {
    // Turning the mode on clears the density arrays through handleNewValue's channel −1 case;
    // turning it off makes handleNewValue return at once and leaves them as they are.
    isDensityMode = getBoolAttribute(CString("is-density-mode"), false);
    handleNewValue(0, -1, 0.0);
    return 0;
}

unsigned long CLevelMeter::onMinMaxUpdate() {
    if (unsigned long err = exportValues())
        return thisSource.at(getFullName()).passOn(err);
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
    return 0;
}

unsigned long CLevelMeter::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long err = CLevelMeterBase::handleViewAreaUpdate(total, clip))
        return thisSource.at(getFullName()).passOn(err);
    // The layout is not redone here; the flag asks the next drawing to lay the meter out again.
    needsVisualUpdate = true;
    return 0;
}

unsigned long CLevelMeter::exportValues() {
    if (unsigned long err = CLevelMeterBase::exportValues())
        return thisSource.at(getFullName()).passOn(err);
    redraw();
    return 0;
}

bool CLevelMeter::normalizeValue(double value, bool nudge, double& out) const {
    const double min = minMax != nullptr ? minMax->min : 0.0;
    const double max = minMax != nullptr ? minMax->max : 0.0;
    // For example, min −60, max 0 and value −15 give n = 0.75. An empty range (max = min) puts n
    // just outside the start of the scale, so out is 0 and the result false, inverted or not.
    const double range = max - min;
    // A level that is not a number lies below the scale.
    if (std::isnan(value)) {
        out = 0.0;
        return false;
    }
    double n;
    if (std::fabs(range) > kEpsilon)
        n = (value - min) / range;
    else
        n = isInverted ? 1.0001 : -0.0001;
    // Only a level strictly inside the scale, with lamps laid out, moves on by one pixel of the
    // whole bar: vertical with lampHeight 4 and 25 lamps makes the bar 100 px, so n grows by 0.01.
    if (nudge && lampCount != 0 && !(value < min) && !(value > min + range) && std::fabs(value - min) > kEpsilon &&
        std::fabs(value - (min + range)) > kEpsilon) {
        const double len = isVertical ? lampHeight : lampWidth;
        if (len > 0.0)
            n += (isInverted ? -1.0 : 1.0) / (len * lampCount);
    }
    // With isInverted the scale starts at max: n above 1 is outside, and out is mirrored so that
    // max maps to 0.
    const bool inside = isInverted ? !(n > 1.0) : !(n < 0.0);
    out = clamp01(n);
    if (isInverted)
        out = 1.0 - out;
    return inside;
}

void CLevelMeter::updateDensityValues(int channel, double value) {
    if (channel < 0)
        return;
    while (lampLevels.getCount() < channel + 1)
        lampLevels.add(CLampLevels());
    double n = 0.0;
    normalizeValue(value, true, n);
    const int L = lampCount > 0 ? lampCount : 0;
    CLampLevels& levels = lampLevels[channel];
    if (!isDensityMode) {
        levels.setItemCount(0);
        // Linear mode: lamp k holds its lit fraction, so L = 10 and n = 0.35 give 1, 1, 1, 0.5 and
        // then zeros.
        for (int k = 0; k < L; ++k)
            levels.add(clamp01(L * n - k));
        if (isCorrelometer) {
            const double min = minMax != nullptr ? minMax->min : 0.0;
            const double range = minMax != nullptr ? minMax->max - min : 0.0;
            // z is where level 0 lies on the scale, lowered slightly: min −1 and max 1 give 0.499,
            // so lamps 0 .. 4 of 10 start below it.
            const double z = std::fabs(range) > kEpsilon ? -min / range - 0.001 : 0.0;
            double p = 0.0;
            for (int k = 0; k < L; ++k, p += 1.0 / L) {
                const bool below = p < z;
                // A positive level lights only lamps above zero. A negative one lights the lamps
                // between its level and zero (1 minus the fill), so −0.5 with L = 10 gives 0, 0,
                // 0.5, 1, 1 below zero. A level within epsilon of zero lights nothing below it.
                if (value > kEpsilon)
                    levels[k] = below ? 0.0 : levels[k];
                else if (value < -kEpsilon)
                    levels[k] = below ? 1.0 - levels[k] : 0.0;
                else
                    levels[k] = below ? 0.0 : (value >= 0.0 ? levels[k] : 0.0);
            }
        }
        return;
    }
    // A changed lamp count drops the accumulated history, and every lamp starts again at 0.
    if (levels.getCount() != L) {
        levels.setItemCount(L);
        for (int k = 0; k < L; ++k)
            levels[k] = 0.0;
    }
    // A stamp that is not a number (the engine's, passed on at once) decays nothing.
    double dt = channel < deltaTimes.getCount() ? deltaTimes[channel] : 0.0;
    if (!std::isfinite(dt))
        dt = 0.0;
    // The decay per call is 0.1 to the power of the elapsed seconds: dt 1 gives 0.1, and dt 0.5
    // about 0.316.
    const double decay = std::pow(0.1, dt);
    for (int k = 0; k < L; ++k)
        levels[k] *= decay;
    // Adds a weight of 1, split over lamps i − 1 and i by the fraction f (n = 0.35, L = 10: 0.5
    // each to lamps 2 and 3). A part whose lamp falls outside 0 .. L − 1 is dropped, so n = 1 puts
    // all of it on the last lamp.
    const double x = L * n;
    const double i = std::floor(x);
    const double f = x - i;
    if (i >= 0.0 && i < L)
        levels[static_cast<int>(i)] += f;
    if (i - 1.0 >= 0.0 && i - 1.0 < L)
        levels[static_cast<int>(i) - 1] += 1.0 - f;
}

void CLevelMeter::handleNewValue(int listenerIndex, int channel, double time) {
    // Does nothing outside density mode; channel −1 is the reset case, which also redraws.
    if (!isDensityMode)
        return;
    if (channel < 0) {
        deltaTimes.setItemCount(0);
        lastTimes.setItemCount(0);
        lampLevels.setItemCount(0);
        redraw();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= listeners.getCount())
        return;
    const double v = listeners[listenerIndex]->getChannelValue(channel, false).value;
    // Levels are updated before the interval is stored, so a sample's decay uses the interval
    // between the two samples before it; a channel's first sample records its time and gets
    // interval 0.
    updateDensityValues(channel, v);
    if (lastTimes.getCount() <= channel) {
        while (lastTimes.getCount() < channel + 1)
            lastTimes.add(0.0);
        lastTimes[channel] = time;
    }
    while (deltaTimes.getCount() < channel + 1)
        deltaTimes.add(0.0);
    deltaTimes[channel] = time - lastTimes[channel];
    lastTimes[channel] = time;
}

void CLevelMeter::updateDensityMax() {
    // The maximum over the first listener's active channels never falls below 1; lampLevels is
    // grown so that every active channel has an entry to read.
    densityMax = 1.0;
    if (!isDensityMode || listeners.getCount() == 0)
        return;
    CLevelMeterListener* first = listeners[0];
    for (int c = 0; c < first->getChannelCount(); ++c) {
        if (!first->isChannelActive(c))
            continue;
        while (lampLevels.getCount() < c + 1)
            lampLevels.add(CLampLevels());
        const CLampLevels& levels = lampLevels[c];
        for (int k = 0; k < levels.getCount(); ++k)
            if (levels[k] > densityMax)
                densityMax = levels[k];
    }
}

} // namespace kor
