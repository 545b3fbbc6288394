#pragma once
// Parameter filters keep destination parameters derived from source parameters:
// whenever elements of a source are set, the filter computes values from the
// change and sets them on its first destination. A process definition's filter
// definitions ("audio:param-filter-invert") make the filters; the process attaches
// and owns them. The inverting filter makes the destination the inverted copy of
// the source on the source's host (0..1) scale.
//
// Locks: attach holds every source lock, then every destination lock; a source
// change reaches onSourceChange inside the source's lock scope, and the filter
// takes the destination's lock through its setElements. Filters whose sources and
// destinations cross must not be defined.
#include <cstddef>
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
struct CAudioParamChangeData;
struct CAudioParamDist;

class CAudioParamFilterDef : public CObject {
public:
    // Splits "src" and "dst" at every "," (pieces not trimmed, empty ones dropped);
    // each list must name at least one parameter.
    unsigned long init() override;
    // A new, unattached filter of the definition's kind, owned by the caller.
    virtual CAudioParamFilter* createParamFilter() const = 0;
    // The size of the filter createParamFilter makes (for a render reserve); a
    // definition whose filters add fields to the base class says so.
    virtual std::size_t filterObjectSize() const;

    CStructArray<CString, 32> sourceNames;
    CStructArray<CString, 32> destinationNames;
};

class CAudioParamFilterInvertDef : public CAudioParamFilterDef {
public:
    // The creator of "audio:param-filter-invert".
    static CObject* create(const CObjectHandlers* handlers);
    CAudioParamFilter* createParamFilter() const override;
    std::size_t filterObjectSize() const override;
};

class CAudioParamFilter : public CCheckedObject {
public:
    CAudioParamFilter() = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    // An attached filter leaves its sources' filter lists (under their locks).
    virtual ~CAudioParamFilter();

    // Keeps the definition and collector and resolves every name (full names) to a
    // parameter through the collector's remaps, creating parameters as needed.
    virtual unsigned long init(const CAudioParamFilterDef* def, CAudioParamCollector* parameterCollector,
                               const CStructArray<CString, 32>& src, const CStructArray<CString, 32>& dst);
    // The same with the names in plain runs (a caller's local arrays, which a
    // process made on the render thread uses: a CStructArray puts every name on
    // the system heap). What a process calls.
    virtual unsigned long init(const CAudioParamFilterDef* def, CAudioParamCollector* parameterCollector,
                               const CString* src, int srcCount, const CString* dst, int dstCount);
    // Called by a source parameter after each change of its elements. The base
    // form sets convertValue of each element's first value on the first destination.
    virtual void onSourceChange(CAudioParam* source, const CAudioParamChangeData& change,
                                const CAudioParamDist& dist);
    virtual double convertValue(double value);

    // Attaches to every source at the event time given: the destination at once
    // receives the value derived from every group of the source.
    void attach(double time);

    int32_t attached = 0;
    const CAudioParamFilterDef* definition = nullptr;
    CAudioParamCollector* collector = nullptr;
    CArray<CAudioParam*, 8 * static_cast<int>(sizeof(void*))> sources;
    CArray<CAudioParam*, 8 * static_cast<int>(sizeof(void*))> destinations;

protected:
    // Sets the derived values (count x element size, or null) on the first
    // destination, with the source's distribution minus its undo record: undo
    // records only the source, whose undo re-derives the destination.
    void setDestination(const CAudioParamChangeData& change, const double* derived, const CAudioParamDist& dist);
};

class CAudioParamFilterInvert : public CAudioParamFilter {
public:
    // Real values of element size 1 only: each value v becomes
    // fromAutomation(1 - toAutomation(v)) through the source's position-0 converter.
    void onSourceChange(CAudioParam* source, const CAudioParamChangeData& change,
                        const CAudioParamDist& dist) override;
};

} // namespace kor
