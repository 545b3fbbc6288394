/*
 * Turns meter records from the visualisation exchange into per-channel and per-band meter values
 * for a level-meter view. The owner's initListenerOwner reads the combination mode and numbers its
 * listener children; each listener's init registers with the exchange and may create an inactivity
 * timer. onData files a record's level and peak into band lists, combines them per channel into dB
 * or raw values and stamps channel and band activity; onUpdateTimer expires activity and onClear
 * resets it. Every path reports to the owner through handleNewValue, handleNewBandValue and
 * exportValues, and a clear requested while frozen waits for setIsFrozen(false).
 */
#include "UI/Binding/CLevelMeterListener.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewBaseState.h"

KOR_ERROR_SOURCE("Sources/UI/CLevelMeterListener")

namespace kor {

namespace {

// A value that is not finite counts as 0.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// --- Owner ----------------------------------------------------------------------

CLevelMeterListenerOwner::~CLevelMeterListenerOwner() = default;

unsigned long CLevelMeterListenerOwner::initListenerOwner(CObject* view) {
    needsVisualUpdate = true;
    // The index of each name equals the owner's combo constant, so "rms" becomes kComboRms (4); a
    // missing or unknown attribute leaves mode at -1 and fails.
    static const char* const kModes[] = {"sum", "max", "min", "avg", "rms"};
    const CAttribute* attribute = view->getAttribute(CString("band-combo-mode"));
    const CString* text = attribute != nullptr ? attribute->getString() : nullptr;
    int mode = -1;
    for (int i = 0; i < 5 && text != nullptr; ++i)
        if (*text == CString(kModes[i]))
            mode = i;
    if (mode < 0)
        return thisSource.raise("@korstr_CLevelMeterBase_init_InvalidBandComboMode Invalid band combo mode.");
    bandComboMode = mode;
    cptr<CValueList*> list;
    // The channel list is optional here; when it is absent, each listener gets only its id.
    if (unsigned long err = view->findObjectByAttr(list, CString("audio-channels-list"), false))
        return thisSource.passOn(err);
    for (int i = 0; i < view->getChildCount(); ++i)
        if (auto* listener = dynamic_cast<CLevelMeterListener*>(view->getChild(i))) {
            listeners.add(listener);
            // Ids count only listener children, so the third listener among other children still
            // gets id 2.
            listener->setListenerId(listeners.getCount() - 1, list);
        }
    return 0;
}

// --- Activity ---------------------------------------------------------------------

CLevelMeterListener::CActivityArray::CActivityArrayItem& CLevelMeterListener::CActivityArray::get(int index) {
    auto* node = items.findNode(index);
    // Because lookups insert, isActive on an unseen index adds an inactive entry that
    // onUpdateTimer later walks.
    if (node == nullptr)
        node = items.insertNode(index);
    return node->value;
}

// --- Listener ---------------------------------------------------------------------

CObject* CLevelMeterListener::create(const CObjectHandlers* handlers) {
    CLevelMeterListener* object = new CLevelMeterListener;
    object->setHandlers(handlers);
    return object;
}

void CLevelMeterListener::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("audio-channels-list-update", &CLevelMeterListener::_onAudioChannelsListUpdate);
    table.regEvent("update-timer", &CLevelMeterListener::_onUpdateTimer);
}

unsigned long CLevelMeterListener::_onAudioChannelsListUpdate(CObject* object) {
    if (unsigned long err = static_cast<CLevelMeterListener*>(object)->onAudioChannelsListUpdate())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CLevelMeterListener::_onUpdateTimer(CObject* object) {
    if (unsigned long err = static_cast<CLevelMeterListener*>(object)->onUpdateTimer())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

CLevelMeterListener::~CLevelMeterListener() = default;

unsigned long CLevelMeterListener::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    owner = dynamic_cast<CLevelMeterListenerOwner*>(getParent());
    if (owner == nullptr)
        return thisSource.at(getFullName())
            .raise("@korstr_CLevelMeterListener_init_InvalidParent Parent object is not a level meter.");
    cptr<CParamGroupSelector*> selector;
    if (unsigned long err = findObjectByAttr(selector, CString("group-selector"), true))
        return thisSource.at(getFullName()).passOn(err);
    groupSelector = selector;
    vizName = getStringAttribute(CString("viz-name"), CString());
    if (vizName.length() == 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    cptr<CVizExchange*> found;
    if (unsigned long err = findObjectChecked(found, CString("ui.viz-exchange")))
        return thisSource.at(getFullName()).passOn(err);
    exchange = found;
    exchange->registerVizListener(this, vizName, -1, -1, -1);
    inactiveTimeout = getDoubleAttribute(CString("inactive-timeout"), 0.0);
    if (!std::isfinite(inactiveTimeout))
        inactiveTimeout = 0.0;
    // No timer below 0.01 seconds, so a zero or negative timeout keeps channels active until a
    // clear.
    if (inactiveTimeout > 0.01) {
        CMap<CString, CAttribute> args;
        args.insertNode("interval")->value.setDouble(inactiveTimeout);
        CObject* timer = nullptr;
        if (unsigned long err =
                createChild(timer, CString("core:timer"), CString("update-timer"), false, &args, nullptr))
            return thisSource.at(getFullName()).passOn(err);
        updateTimer = timer;
        // The timer's "tick" arrives as "update-timer", which registerHandlers routes to
        // _onUpdateTimer.
        listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    }
    return 0;
}

void CLevelMeterListener::performRelease() {
    if (exchange != nullptr)
        exchange->unregisterVizListener(this, vizName);
    // Nulled so that a second release does not unregister again.
    exchange = nullptr;
    CObject::performRelease();
}

void CLevelMeterListener::setIsFrozen(bool value) {
    frozen = value;
    // Records that arrive while frozen are dropped by onData; only a clear is kept and replayed
    // here.
    if (!frozen && clearPending) {
        clearPending = false;
        onClear();
    }
}

void CLevelMeterListener::setListenerId(int id, CValueList* list) {
    listenerId = id;
    // With no list only the id changes and channelList keeps its value.
    if (list == nullptr)
        return;
    channelList = list;
    listenObject(list->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    onClear();
}

unsigned long CLevelMeterListener::onAudioChannelsListUpdate() {
    onClear();
    return 0;
}

CLevelMeterListener::CChannelValue CLevelMeterListener::toChannelValue(double linear) const {
    CChannelValue value;
    linear = finiteOrZero(linear);
    if (owner != nullptr && owner->getIsRawData()) {
        // Raw data keeps the linear value and always counts as non-negative.
        value.isNonNegative = true;
        value.value = linear;
    } else {
        value.isNonNegative = linear > -1e-9;
        // Example: 0.5 gives about -6.02 dB, -0.5 the same dB with isNonNegative false, and 0
        // gives 20·log10(1e-20) = -400 dB.
        value.value = 20.0 * std::log10(std::fabs(linear) + 1e-20);
    }
    return value;
}

void CLevelMeterListener::onData(const CString& name, CAudioVizData* data) {
    if (frozen)
        return;
    if (data == nullptr || !(name == vizName))
        return;
    auto* meter = dynamic_cast<CAudioVizDataMeter*>(data);
    if (meter == nullptr)
        return;
    if (groupSelector != nullptr && meter->group != groupSelector->getGroupIndex())
        return;
    // Indexes come from outside: nothing is sized for one the engine cannot send.
    if (meter->channel < 0 || meter->channel > kMaxIndex || meter->band < 0 || meter->band > kMaxIndex)
        return;
    // With a channel list the count follows the list and the record is matched by letter, channel
    // 2 giving label "C"; a correlometer keeps its count; otherwise the count only grows, channel
    // 3 with 2 channels making 4.
    int channels = 0;
    CString label;
    if (channelList != nullptr) {
        channels = channelList->values.getCount();
        const char text[2] = {static_cast<char>('A' + meter->channel), 0};
        label = CString(text);
    } else if (owner != nullptr && owner->getIsCorrelometer()) {
        channels = getChannelCount();
    } else {
        channels = getChannelCount() > meter->channel + 1 ? getChannelCount() : meter->channel + 1;
    }
    setChannelCount(channels, 1);
    int channel = -1;
    if (channelList == nullptr) {
        if (meter->channel < getChannelCount())
            channel = meter->channel;
    } else {
        const CValueList::CStringList& values = channelList->values;
        // Only the first getChannelCount values are searched. Example: values {"B","A"} and record
        // channel 0 give label "A" and channel 1; a label missing from the list drops the record.
        for (int i = 0; i < values.getCount() && i < getChannelCount() && channel < 0; ++i)
            if (values[i] == label)
                channel = i;
    }
    if (channel < 0)
        return;
    const int band = meter->band;
    CBandList& peaks = peakBandLists[channel];
    CBandList& levels = levelBandLists[channel];
    while (peaks.getCount() <= band)
        peaks.add(0.0);
    while (levels.getCount() <= band)
        levels.add(0.0);
    // New bands start at 1.0, the value calcBandCombo gives an idle band, so exportBandValues
    // reports a band only once its combination differs.
    while (bandValues.getCount() <= band)
        bandValues.add(1.0);
    levels[band] = finiteOrZero(meter->value1);
    peaks[band] = finiteOrZero(meter->value2);
    // Each entry is recomputed over all bands of the channel: in sum mode, levels {0.2, 0.3} give
    // 0.5, about -6.02 dB.
    peakEntries[channel] = toChannelValue(calcCombo(peaks));
    levelEntries[channel] = toChannelValue(calcCombo(levels));
    auto& channelItem = channelActivity.get(channel);
    channelItem.active = 1;
    // onUpdateTimer compares these times with inactiveTimeout.
    channelItem.time = CViewBaseState::Time;
    auto& bandItem = bandActivity.get(band);
    bandItem.active = 1;
    bandItem.time = CViewBaseState::Time;
    // Without an id or an owner the state is still kept but nothing is reported.
    if (listenerId < 0 || owner == nullptr)
        return;
    owner->handleNewValue(listenerId, channel, meter->time);
    exportBandValues();
    if (unsigned long err = owner->exportValues())
        CSystem::echoErrorCodeInfo(err);
}

void CLevelMeterListener::exportBandValues() {
    if (bandValues.getCount() == 0) {
        if (listenerId >= 0 && owner != nullptr)
            owner->handleNewBandValue(listenerId, -1);
        return;
    }
    for (int b = 0; b < bandValues.getCount(); ++b) {
        const double v = calcBandCombo(b);
        // Changes no larger than double's epsilon are not reported.
        if (std::fabs(v - bandValues[b]) > 2.220446049250313e-16) {
            bandValues[b] = v;
            if (listenerId >= 0 && owner != nullptr)
                owner->handleNewBandValue(listenerId, b);
        }
    }
}

double CLevelMeterListener::calcCombo(const CBandList& values) const {
    const int n = values.getCount();
    if (n == 0)
        return 0.0;
    // Without an owner the bands are summed.
    const int mode = owner != nullptr ? owner->bandComboMode : CLevelMeterListenerOwner::kComboSum;
    double result = 0.0;
    switch (mode) {
    case CLevelMeterListenerOwner::kComboSum:
        for (int i = 0; i < n; ++i)
            result += values[i];
        return result;
    case CLevelMeterListenerOwner::kComboMax:
        // Max starts at -1e8 and min at 1e8, so those are the results when every value lies beyond
        // them.
        result = -1e8;
        for (int i = 0; i < n; ++i)
            result = values[i] > result ? values[i] : result;
        return result;
    case CLevelMeterListenerOwner::kComboMin:
        result = 1e8;
        for (int i = 0; i < n; ++i)
            result = values[i] < result ? values[i] : result;
        return result;
    case CLevelMeterListenerOwner::kComboAvg:
        for (int i = 0; i < n; ++i)
            result += values[i];
        // Example: avg of {0.2, 0.4} is 0.3; rms of {0.3, 0.4} is sqrt(0.125), about 0.354.
        return result / n;
    case CLevelMeterListenerOwner::kComboRms:
        for (int i = 0; i < n; ++i)
            result += values[i] * values[i];
        return std::sqrt(result / n);
    default:
        // Only modes 0 to 4 combine; initListenerOwner sets nothing else, but bandComboMode is
        // public.
        return 0.0;
    }
}

double CLevelMeterListener::calcChannelCombo(int channel, bool peak) const {
    const CStructArray<CBandList, 8>& lists = peak ? peakBandLists : levelBandLists;
    if (channel < 0 || channel >= lists.getCount())
        return 0.0;
    return calcCombo(lists[channel]);
}

double CLevelMeterListener::calcBandCombo(int band) {
    if (!bandActivity.isActive(band))
        return 1.0;
    CBandList collected;
    for (int j = 0; j < levelBandLists.getCount(); ++j) {
        const CBandList& levels = levelBandLists[j];
        // An inactive channel, or one without this band, counts as 1.0: in sum mode an active 0.3
        // and one inactive channel give 1.3.
        collected.add(channelActivity.isActive(j) && levels.getCount() > band ? levels[band] : 1.0);
    }
    if (collected.getCount() == 0)
        return 1.0;
    return calcCombo(collected);
}

unsigned long CLevelMeterListener::onUpdateTimer() {
    // Also returns when no timer was made, since a timer exists only above 0.01 seconds.
    if (inactiveTimeout < 0.01)
        return 0;
    const double now = CViewBaseState::Time;
    bool changed = false;
    for (auto* node = channelActivity.items.getFirstNode(); node != nullptr;
         node = channelActivity.items.getNextNode(node))
        if (node->value.active != 0 && now - node->value.time > inactiveTimeout) {
            node->value.active = 0;
            changed = true;
        }
    // Bands are expired only on a tick where no channel expired; otherwise they wait for the next
    // tick.
    if (!changed) {
        for (auto* node = bandActivity.items.getFirstNode(); node != nullptr;
             node = bandActivity.items.getNextNode(node))
            if (node->value.active != 0 && now - node->value.time > inactiveTimeout) {
                node->value.active = 0;
                changed = true;
            }
        if (!changed)
            return 0;
    }
    bool anyActive = false;
    for (auto* node = channelActivity.items.getFirstNode(); node != nullptr && !anyActive;
         node = channelActivity.items.getNextNode(node))
        anyActive = node->value.active != 0;
    // Once every channel has expired the whole meter is cleared instead of exported.
    if (!anyActive) {
        onClear();
        return 0;
    }
    exportBandValues();
    if (listenerId >= 0 && owner != nullptr)
        if (unsigned long err = owner->exportValues())
            return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CLevelMeterListener::onClear() {
    if (frozen) {
        clearPending = true;
        return;
    }
    // With a channel list the count is restored to the list's count.
    if (channelList != nullptr)
        setChannelCount(channelList->values.getCount(), 1);
    // Emptying bandValues makes exportBandValues send band -1.
    bandValues.setItemCount(0);
    // Band activity is left as it is; only channels go inactive.
    for (int c = 0; c < getChannelCount(); ++c)
        channelActivity.get(c).active = 0;
    if (listenerId < 0 || owner == nullptr)
        return;
    // Channel -1 with time 0 tells the owner that every channel was cleared.
    owner->handleNewValue(listenerId, -1, 0.0);
    exportBandValues();
    if (unsigned long err = owner->exportValues())
        CSystem::echoErrorCodeInfo(err);
}

// k is the number of level slots per channel, at least 1; a negative count becomes 0.
bool CLevelMeterListener::setChannelCount(int channels, int k) {
    if (channels < 0)
        channels = 0;
    if (k < 1)
        k = 1;
    const int oldCount = getChannelCount();
    if (oldCount == channels && levelEntries.getCount() == channels * k)
        return false;
    // Example: 2 channels with k 3 give 2 peak entries and 6 level entries, slot s of channel c at
    // c·3 + s.
    peakEntries.setItemCount(channels);
    levelEntries.setItemCount(channels * k);
    peakBandLists.setItemCount(channels);
    levelBandLists.setItemCount(channels * k);
    const CChannelValue zero{true, 0.0};
    // A correlometer zeroes every kept channel that already holds band data, not just new ones.
    if (owner != nullptr && owner->getIsCorrelometer()) {
        for (int c = 0; c < channels; ++c) {
            if (peakBandLists[c].getCount() == 0 && levelBandLists[c].getCount() == 0)
                continue;
            peakEntries[c] = zero;
            levelEntries[c] = zero;
            for (int b = 0; b < peakBandLists[c].getCount(); ++b)
                peakBandLists[c][b] = 0.0;
            for (int b = 0; b < levelBandLists[c].getCount(); ++b)
                levelBandLists[c][b] = 0.0;
        }
    }
    // Other kept channels keep their values; only channels from oldCount on start at 0.
    for (int c = oldCount; c < channels; ++c) {
        peakEntries[c] = zero;
        for (int s = 0; s < k; ++s)
            levelEntries[c * k + s] = zero;
    }
    if (owner != nullptr) {
        owner->needsVisualUpdate = true;
        // The owner hears of every resize, even when listenerId is -1.
        owner->handleChannelCount(listenerId);
    }
    return true;
}

CLevelMeterListener::CChannelValue CLevelMeterListener::getChannelValue(int channel, bool peak) const {
    const int n = getChannelCount();
    if (n == 0 || channel < 0 || channel >= n) {
        const bool inverted = owner != nullptr && owner->getIsInverted();
        // An out-of-range channel reads 0 on an inverted meter and -400 dB otherwise.
        return CChannelValue{true, inverted ? 0.0 : 20.0 * std::log10(1e-20)};
    }
    if (peak)
        return peakEntries[channel];
    // k is derived from the sizes that setChannelCount keeps; the level is the mean of the
    // channel's slots and its sign flag comes from the last slot.
    const int k = levelEntries.getCount() / n;
    if (k <= 0)
        return CChannelValue{true, 0.0};
    double sum = 0.0;
    for (int s = 0; s < k; ++s)
        sum += levelEntries[channel * k + s].value;
    return CChannelValue{levelEntries[channel * k + k - 1].isNonNegative, sum / k};
}

CLevelMeterListener::CChannelValue CLevelMeterListener::getAverageChannelValue(bool peak, int mode) {
    // Mode 0 averages, a positive mode takes the highest value from -220, a negative one the
    // lowest from 220; only active channels count.
    CChannelValue result{true, mode == 0 ? 0.0 : (mode > 0 ? -220.0 : 220.0)};
    int active = 0;
    double sum = 0.0;
    for (int c = 0; c < getChannelCount(); ++c) {
        if (!channelActivity.isActive(c))
            continue;
        const CChannelValue v = getChannelValue(c, peak);
        ++active;
        if (mode == 0) {
            sum += v.value;
            // In mean mode the sign flag is that of the last active channel.
            result.isNonNegative = v.isNonNegative;
        } else if (mode > 0 ? v.value > result.value : v.value < result.value) {
            result = v;
        }
    }
    if (active == 0)
        return CChannelValue{true, -220.0};
    if (mode == 0)
        result.value = sum / active;
    return result;
}

} // namespace kor
