#pragma once
// kor::CLevelMeterListener, class tag "ui:level-meter-listener", and the interface
// of the view that owns it, kor::CLevelMeterListenerOwner.
//
// A listener sits as a child of a level-meter view and registers with the
// visualisation exchange ("ui.viz-exchange") under its "viz-name". It keeps the
// meter records of the group that "group-selector" holds: per channel a peak and a
// level (in dB unless the owner takes raw data), combined over the channel's
// bands by the owner's band combination mode, and per band a value combined
// across the channels; channels and bands are active while data arrives and go
// inactive after "inactive-timeout" seconds (checked on the listener's
// "update-timer" when the timeout is above 0.01). Each record, clear and timer
// tick that changed something reaches the owner through handleNewValue,
// handleNewBandValue and exportValues.
//
// Records come from outside: a record whose channel or band lies outside
// 0..kMaxIndex is ignored before anything is sized, and a level or peak that is
// not finite counts as 0. A record's level is its value1, its peak its value2.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"
#include "UI/Binding/CVizExchange.h"

namespace kor {

class CLevelMeterListener;
class CParamGroupSelector;
class CValueList;

// One meter level: the level in dB (or the raw value), and whether the linear
// value was above -1e-9.
struct CLevelMeterValue {
    bool isNonNegative = true;
    double value = 0.0;
};

// The view side of level-meter listeners.
class CLevelMeterListenerOwner : public CCheckedObject {
public:
    enum { kComboSum = 0, kComboMax = 1, kComboMin = 2, kComboAvg = 3, kComboRms = 4 };

    virtual ~CLevelMeterListenerOwner();
    virtual unsigned long exportValues() { return 0; }
    virtual void handleNewBandValue(int listenerId, int band) {}
    virtual void handleNewValue(int listenerId, int channel, double time) {}
    virtual bool getIsCorrelometer() const { return false; }
    virtual bool getIsInverted() const { return false; }
    virtual bool getIsRawData() const { return false; }
    virtual void handleChannelCount(int listenerId) {}

    // Reads the view's "band-combo-mode" and "audio-channels-list", then gives
    // every direct child that is a listener its index and the list.
    unsigned long initListenerOwner(CObject* view);

    // The listener children in child order; not owned.
    CArray<CLevelMeterListener*, 4> listeners;
    // Set whenever a listener's channel count changes; the drawn meter clears it.
    bool needsVisualUpdate = false;
    int32_t bandComboMode = kComboSum;
};

class CLevelMeterListener : public CObject, public CVizListener {
public:
    // Channels and bands are counted 0..kMaxIndex (the engine's internal channels).
    static constexpr int kMaxIndex = 7;

    typedef CLevelMeterValue CChannelValue;

    class CActivityArray {
    public:
        struct CActivityArrayItem {
            int32_t active = 0;
            double time = 0.0;
        };
        // The item of the index, inserted inactive when absent.
        CActivityArrayItem& get(int index);
        bool isActive(int index) { return get(index).active != 0; }
        CMap<int, CActivityArrayItem> items;
    };
    typedef CArray<double, 8> CBandList;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onAudioChannelsListUpdate(CObject* object);
    static unsigned long _onUpdateTimer(CObject* object);

    CLevelMeterListener() = default;
    ~CLevelMeterListener() override;

    // Finds the owner, the group selector and the exchange, registers with the
    // exchange and creates the update timer.
    unsigned long init() override;
    // Unregisters from the exchange, then the base release.
    void performRelease() override;

    // --- Virtual operations, in slot order ---
    void onClear() override;
    void onData(const CString& name, CAudioVizData* data) override;
    virtual unsigned long onAudioChannelsListUpdate();
    virtual unsigned long onUpdateTimer();

    void setIsFrozen(bool frozen);
    void setListenerId(int id, CValueList* list);
    // Resizes the per-channel state; false when both counts already match.
    bool setChannelCount(int channels, int levelSlots);

    CChannelValue getChannelValue(int channel, bool peak) const;
    CChannelValue getAverageChannelValue(bool peak, int mode);
    double calcCombo(const CBandList& values) const;
    double calcChannelCombo(int channel, bool peak) const;
    double calcBandCombo(int band);

    int getChannelCount() const { return peakEntries.getCount(); }
    // The level records, slot s of channel c at s + c × (value count / channels).
    int getValueCount() const { return levelEntries.getCount(); }
    CChannelValue getValueEntry(int index) const {
        return index >= 0 && index < levelEntries.getCount() ? levelEntries[index] : CChannelValue{};
    }
    bool isChannelActive(int channel) { return channelActivity.isActive(channel); }
    bool isBandActive(int band) { return bandActivity.isActive(band); }
    int getListenerId() const { return listenerId; }
    bool isFrozen() const { return frozen; }
    const CArray<double, 8>& getBandValues() const { return bandValues; }
    const CBandList* getLevelBands(int channel) const {
        return channel >= 0 && channel < levelBandLists.getCount() ? &levelBandLists[channel] : nullptr;
    }
    const CString& getVizName() const { return vizName; }
    // The owner's "audio-channels-list", or null.
    CValueList* getChannelList() const { return channelList; }
    CObject* getUpdateTimer() const { return updateTimer; }

private:
    // Notifies the owner of every band whose combined value changed.
    void exportBandValues();
    // The combined linear value as a channel value.
    CChannelValue toChannelValue(double linear) const;

    CValueList* channelList = nullptr;
    CActivityArray bandActivity;
    CArray<double, 8> bandValues;
    CActivityArray channelActivity;
    CStructArray<CBandList, 8> peakBandLists;
    CStructArray<CBandList, 8> levelBandLists;
    double inactiveTimeout = 0.0;
    bool clearPending = false;
    bool frozen = false;
    int32_t listenerId = -1;
    CLevelMeterListenerOwner* owner = nullptr;
    CParamGroupSelector* groupSelector = nullptr;
    CArray<CChannelValue, 8> peakEntries;
    CObject* updateTimer = nullptr;
    CArray<CChannelValue, 8> levelEntries;
    CVizExchange* exchange = nullptr;
    CString vizName;
};

} // namespace kor
