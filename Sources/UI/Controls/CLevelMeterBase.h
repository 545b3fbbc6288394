#pragma once
// kor::CLevelMeterBase, class tag "ui:level-meter-base": the view that owns the
// meter data of one meter display and draws nothing of its own. Its
// "ui:level-meter-listener" children receive the meter records; the first of them
// is exported as texts: one per channel into "out-value-list" (the channel's
// level, or its peak with "is-export-peaks"; an inactive channel shows the lowest
// active one) and the combined peak and level of the active channels into its own
// attributes "sum-peak" and "sum-value" ("-inf" below -300 dB). "freeze" with a
// "state" freezes (false) or unfreezes (true) every listener and records its
// "source", whose "is-active" is set to 0 when the view is released. A ui-param
// child named "ui-param-corr-freqs" gives every listener its channel count.
//
// "out-format" is a description's printf format (CValueFormat): one conversion
// f, e, g, E or G, applied into 32 bytes; any other format gives empty texts.
#include <cstdint>

#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CValueFormat.h"
#include "UI/Views/CView.h"

namespace kor {

class CValueList;

class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;
    // The text buffer of one formatted level, its end zero included.
    static constexpr int kTextBufferSize = 32;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onFreeze(CObject* object, CMap<CString, CAttribute>& args);

    ~CLevelMeterBase() override;

    unsigned long init() override;
    // The listener list, then the correlation channel count.
    unsigned long initChilds() override;
    // The last freeze source's "is-active" becomes 0, then the view's release.
    void performRelease() override;

    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    // --- CLevelMeterListenerOwner ---
    unsigned long exportValues() override;
    bool getIsCorrelometer() const override { return isCorrelometer; }
    bool getIsInverted() const override { return isInverted; }
    bool getIsRawData() const override { return isRawData; }
    // --- Own ---
    virtual unsigned long onFreeze(CMap<CString, CAttribute>& args);

    // The text of one level: "-inf" below -300 (or not a number), else the format.
    CString formatValue(double level) const;

    bool isCorrelometer = false;
    bool isInverted = false;
    int32_t activeChannelCount = 0;
    CLevelMeterValue sumPeak{true, -220.0};
    CLevelMeterValue sumValue{true, -220.0};
    // Not owned.
    CUIParam* corrFreqsParam = nullptr;
    // The path of the last "freeze" source, resolved again at release so that a
    // source that went meanwhile is never touched.
    CString freezeSourcePath;
    bool isExportPeaks = false;
    bool isRawData = false;
    CValueFormat outFormat;
    // Not owned.
    CValueList* outValueList = nullptr;

protected:
    CLevelMeterBase() = default;
};

} // namespace kor
