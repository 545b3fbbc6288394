/*
 * Turns changes of source parameters into values set on one destination parameter. A definition
 * splits its "src" and "dst" lists and makes filters of its kind. A filter's init resolves those
 * names through the collector, and attach registers the filter with every source. Each later
 * source change reaches onSourceChange, which derives values and passes them to setDestination.
 * The invert filter replaces the derivation with a round trip through the source's position-0
 * converter.
 */
#include "Audio/Params/CAudioParamFilter.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamFilterDef")

namespace kor {

namespace {

// Derived values: four inline, a pool block beyond.
typedef CBuffer<double, 32, int, CBufferDefaultAllocator> CDerivedValues;

} // namespace

// --- Definitions ---

unsigned long CAudioParamFilterDef::init() {
    // The base object's init runs first; its failure is passed on tagged with this definition's
    // full name, and no list is parsed.
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    // Empty pieces are dropped, so a text of only commas, or an empty text, yields no names and
    // fails below.
    getStringAttribute("src").split(sourceNames, ',', true);
    if (sourceNames.getCount() == 0)
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    getStringAttribute("dst").split(destinationNames, ',', true);
    if (destinationNames.getCount() == 0)
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return 0;
}

CObject* CAudioParamFilterInvertDef::create(const CObjectHandlers* handlers) {
    CAudioParamFilterInvertDef* object = new CAudioParamFilterInvertDef;
    object->setHandlers(handlers);
    return object;
}

CAudioParamFilter* CAudioParamFilterInvertDef::createParamFilter() const {
    return new CAudioParamFilterInvert;
}

std::size_t CAudioParamFilterDef::filterObjectSize() const { return sizeof(CAudioParamFilter); }

std::size_t CAudioParamFilterInvertDef::filterObjectSize() const { return sizeof(CAudioParamFilterInvert); }

// --- Filters ---

CAudioParamFilter::~CAudioParamFilter() {
    // A filter that was never attached is in no source's list, so nothing is locked. Otherwise
    // every source lock is taken before any detaching, and the locks are left in reverse order.
    if (!attached)
        return;
    for (int i = 0; i < sources.getCount(); ++i)
        sources[i]->lock.enter();
    for (int i = 0; i < sources.getCount(); ++i)
        sources[i]->detachParamFilter(this);
    for (int i = sources.getCount() - 1; i >= 0; --i)
        sources[i]->lock.leave();
}

unsigned long CAudioParamFilter::init(const CAudioParamFilterDef* def,
                                      CAudioParamCollector* parameterCollector,
                                      const CStructArray<CString, 32>& src,
                                      const CStructArray<CString, 32>& dst) {
    definition = def;
    collector = parameterCollector;
    // Names are resolved in list order, so destinations[0], the only destination setDestination
    // writes, is the first name of the dst list.
    for (int i = 0; i < src.getCount(); ++i)
        sources.add(collector->getParamRemapped(src[i]));
    for (int i = 0; i < dst.getCount(); ++i)
        destinations.add(collector->getParamRemapped(dst[i]));
    return 0;
}

unsigned long CAudioParamFilter::init(const CAudioParamFilterDef* def, CAudioParamCollector* parameterCollector,
                                      const CString* src, int srcCount, const CString* dst, int dstCount) {
    definition = def;
    collector = parameterCollector;
    for (int i = 0; i < srcCount; ++i)
        sources.add(collector->getParamRemapped(src[i]));
    for (int i = 0; i < dstCount; ++i)
        destinations.add(collector->getParamRemapped(dst[i]));
    return 0;
}

// All source locks, then all destination locks, are held while the filter joins each source's
// list. attached is set under those locks, and the locks are released in reverse order.
void CAudioParamFilter::attach(double time) {
    for (int i = 0; i < sources.getCount(); ++i)
        sources[i]->lock.enter();
    for (int i = 0; i < destinations.getCount(); ++i)
        destinations[i]->lock.enter();
    for (int i = 0; i < sources.getCount(); ++i)
        sources[i]->attachParamFilter(this, time);
    attached = 1;
    for (int i = destinations.getCount() - 1; i >= 0; --i)
        destinations[i]->lock.leave();
    for (int i = sources.getCount() - 1; i >= 0; --i)
        sources[i]->lock.leave();
}

double CAudioParamFilter::convertValue(double value) {
    return value;
}

void CAudioParamFilter::setDestination(const CAudioParamChangeData& change, const double* derived,
                                       const CAudioParamDist& dist) {
    if (destinations.getCount() == 0)
        return;
    // The change is copied so that only its value pointer and its undo record differ from what the
    // source received.
    CAudioParamChangeData target = change;
    target.values = derived;
    CAudioParamDist targetDist = dist;
    targetDist.undo = nullptr;
    destinations[0]->setElements(target, nullptr, targetDist);
}

void CAudioParamFilter::onSourceChange(CAudioParam* source, const CAudioParamChangeData& change,
                                       const CAudioParamDist& dist) {
    if (change.dataType != CAudioParamStorageInfo::kRealData)
        return;
    const int size = change.elementSize;
    // A change without values is passed on with a null value pointer, keeping the rest of the
    // change.
    if (change.count <= 0 || change.values == nullptr || size < 1) {
        setDestination(change, nullptr, dist);
        return;
    }
    CDerivedValues derived;
    // Only the first position of each element is converted; the others stay 0. With count 2, size
    // 3 and values a b c d e f, the destination gets convertValue(a) 0 0 convertValue(d) 0 0.
    derived.realloc(change.count * size);
    for (int i = 0; i < change.count * size; ++i)
        derived[i] = 0.0;
    for (int i = 0; i < change.count; ++i)
        derived[i * size] = convertValue(change.values[i * size]);
    setDestination(change, derived.getData(), dist);
}

void CAudioParamFilterInvert::onSourceChange(CAudioParam* source, const CAudioParamChangeData& change,
                                             const CAudioParamDist& dist) {
    // Changes with more than one position per element are dropped before the empty check, so they
    // never reach the destination.
    if (change.elementSize > 1 || change.dataType != CAudioParamStorageInfo::kRealData)
        return;
    if (change.count <= 0 || change.values == nullptr) {
        setDestination(change, nullptr, dist);
        return;
    }
    const CAudioParamInfo& description = source->info;
    const CAudioParamConverter* converter =
        description.converters.getCount() > 0 ? description.converters[0] : nullptr;
    // Without a converter at position 0 the change is dropped and the destination is not set.
    if (converter == nullptr)
        return;
    CDerivedValues derived;
    derived.realloc(change.count);
    for (int i = 0; i < change.count; ++i) {
        // The inversion happens on the automation scale: a value at automation 0.25 becomes the
        // real value of automation 0.75.
        const double automation = converter->convertRealToAutomation(&description, 0, change.values[i]);
        derived[i] = converter->convertAutomationToReal(&description, 0, 1.0 - automation);
    }
    setDestination(change, derived.getData(), dist);
}

} // namespace kor
