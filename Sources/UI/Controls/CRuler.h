#pragma once
// kor::CRuler, class tag "ui:ruler": a view standing along one edge of its ruled
// view ("ruled-view") that marks a value scale there: one tick image of its own
// image set per tick (the hairlines) and one child text view per label, made from
// the template "label-tag". The values run from the min-max range "min-max" (0 to 1
// without one), linear or logarithmic, warped by its power, mirrored about the
// middle ("is-waveform"), or replaced by evenly spaced titles ("is-labels-linear"
// with the value list "titles"). The pixel range covers the ruled view's length
// unless the ruled view's owner sets rangeStart, rangeEnd and isRangeManual (the
// level meter does). Everything is rebuilt at each layout update; label views are
// made when first needed and hidden (opacity 0) when not.
//
// The scale (CRulerScale.cpp): calcPositions files tick positions under three
// levels (2 the range's ends and zero, 1 major, 0 minor; a logarithmic scale uses 0
// only) and chooses the labels; convertValueToTitle makes a label's text. Walks are
// bounded: a step that is 0, negative or not finite ends its pass, and a pass tests
// at most kMaxCandidates values. "label-format" is a checked number format
// (CValueFormat) applied into 128 bytes; exactly "-0" becomes "0".
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPair.h"
#include "Core/Text/CRectangle.h"
#include "UI/Binding/CValueFormat.h"
#include "UI/Views/CView.h"

namespace kor {

class CMinMax;
class CValueList;

class CRuler : public CView {
public:
    typedef CArray<double, 32> CPositions;
    typedef CMap<int, CPositions> CLines;
    typedef CStructArray<CPair<double, CString>, 32> CLabelPairs;
    typedef CInitArray<CPointInt, 32> CPoints;

    // The most candidates one pass of the walk tests (ticks closer than 2 pixels
    // are dropped anyway).
    static constexpr int kMaxCandidates = 10000;
    // The text buffer of one label, its end zero included.
    static constexpr int kTitleBufferSize = 128;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrLabelSize(CObject* object);
    static unsigned long _attrStepMajor(CObject* object);
    static unsigned long _attrStepMinor(CObject* object);
    static unsigned long _onMinMaxUpdate(CObject* object);
    static unsigned long _onRuledViewUpdate(CObject* object);
    static unsigned long _onTitlesUpdate(CObject* object);

    ~CRuler() override;

    unsigned long init() override;
    // The min-max range (its scale settings copied once) and the titles list.
    unsigned long initChilds() override;
    // The layout: orientation, pixel range, hairline points, label views.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    void draw() override;

    // --- Own virtual operations, in slot order ---
    virtual unsigned long attrLabelSize();
    virtual unsigned long attrStepMajor();
    virtual unsigned long attrStepMinor();
    virtual unsigned long onMinMaxUpdate();
    virtual unsigned long onRuledViewUpdate();
    virtual unsigned long onTitlesUpdate();

    // Finds the ruled view once and makes it announce its area changes.
    void updateRuledView();
    // The hairline positions as fractions of the pixel range.
    void getLineCoords(CArray<double, 32>& out);
    // --- The scale (CRulerScale.cpp) ---
    void calcPositions(bool vertical, CLines& lines, CLabelPairs& pairs);
    CString convertValueToTitle(double value);

    // --- Fields ---
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    CMap<int, CPoints> hairlines;
    bool isRangeManual = false;
    bool isHairlineInward = false;
    bool isIntegerLabels = false;
    bool isLabelsLinear = false;
    bool isLog = false;
    bool isShowHairlines = false;
    bool isShowLabels = false;
    bool isVertical = true;
    bool isWaveform = false;
    double labelFontHeight = 0.0;
    CValueFormat labelFormat;
    // The label views made so far, by index (children of the ruler; null where
    // making one failed: made again when next needed).
    CArray<CView*, 32> labels;
    double labelShift = 0.0;
    double labelSize = 0.0;
    CString labelTag;
    CStructArray<CString, 32> labelTitles;
    // Not owned.
    CMinMax* minMax = nullptr;
    CView* ruledView = nullptr;
    double rulerSize = 0.0;
    double scalePower = 1.0;
    double stepMinor = 3.0;
    double stepMajor = 6.0;
    // Not owned.
    CValueList* titles = nullptr;
    double minValue = 0.0;
    double maxValue = 1.0;

protected:
    CRuler() = default;

private:
    // A step attribute's handler: a real change is stored and a layout queued.
    unsigned long setStep(double& field, const char* attribute, bool scaled);
    // The label view of index i, made when missing; null when it cannot be made
    // (error set) or is no view.
    unsigned long labelView(int index, CView*& view);
    void queueLayout();
};

} // namespace kor
