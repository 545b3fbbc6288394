#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Core/Foundation/CMap.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterSerialGen")

namespace {

// Marks of the walk over nested serial generators.
constexpr int kInProgress = 0;
constexpr int kCycle = -1;
constexpr int kTooDeep = -2;

typedef CMap<cptr<const CAudioFilterSerialGen*>, int> WalkMarks;

// The longest chain of serial generators from gen down (gen counts 1), kCycle
// when a generator is reached again while its own walk is still open, kTooDeep
// beyond the nesting limit. Each generator is walked once; a finished one keeps
// its depth in marks.
int chainDepth(const CAudioFilterSerialGen* gen, WalkMarks& marks, int level) {
    if (level > CAudioFilterSerialGen::kMaxNesting)
        return kTooDeep;
    if (const auto* node = marks.findNode(cptr<const CAudioFilterSerialGen*>(gen)))
        return node->value == kInProgress ? kCycle : node->value;
    marks.insertNode(cptr<const CAudioFilterSerialGen*>(gen))->value = kInProgress;
    int depth = 1;
    for (int i = 0; i < gen->entries.getCount(); ++i) {
        const auto* inner = dynamic_cast<const CAudioFilterSerialGen*>(gen->entries[i]->generator);
        if (inner == nullptr)
            continue;
        const int below = chainDepth(inner, marks, level + 1);
        if (below < 0)
            return below;
        if (below + 1 > depth)
            depth = below + 1;
    }
    if (depth > CAudioFilterSerialGen::kMaxNesting)
        return kTooDeep;
    marks.findNode(cptr<const CAudioFilterSerialGen*>(gen))->value = depth;
    return depth;
}

} // namespace

// --- Item ---

CObject* CAudioFilterSerialGenItem::create(const CObjectHandlers* handlers) {
    CAudioFilterSerialGenItem* object = new CAudioFilterSerialGenItem;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterSerialGenItem::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    cptr<const CAudioFilterGen*> found;
    if (unsigned long error = findObjectByAttr(found, CString("fltgen"), true))
        return thisSource.at(getFullName()).passOn(error);
    generator = found;
    z = getIntAttribute(CString("z"), 0);
    CAudioFilterGen::readNumberList(*this, CString("adjust"), 1.0, adjust);
    return 0;
}

// --- Generator ---

CObject* CAudioFilterSerialGen::create(const CObjectHandlers* handlers) {
    CAudioFilterSerialGen* object = new CAudioFilterSerialGen;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterSerialGen::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(error);
    entries.setItemCount(0);
    for (int i = 0; i < getChildCount(); ++i)
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(getChild(i)))
            entries.add(item);
    isParallel = getBoolAttribute(CString("is-parallel"), false) ? 1 : 0;

    // An item may name any generator of the tree, this one or one that contains it
    // included; running such a chain would never end. It is refused, and the
    // generator is left without items so that whoever names it gets no sections.
    WalkMarks marks;
    const int depth = chainDepth(this, marks, 1);
    if (depth == kCycle) {
        entries.setItemCount(0);
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterSerialGen_initChilds_Cycle The filter generator "
                   "reaches itself through its items.");
    }
    if (depth == kTooDeep) {
        entries.setItemCount(0);
        char limit[16];
        std::snprintf(limit, sizeof limit, "%d", static_cast<int>(kMaxNesting));
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterSerialGen_initChilds_TooDeep Serial filter generators "
                   "are nested more than %1 deep.",
                   CString(limit));
    }
    return 0;
}

void CAudioFilterSerialGen::generate(CAudioFilterStack& stack, double sampleRate, const double* params,
                                     int paramCount) const {
    stack.clear();
    const int count = paramCount > 0 ? paramCount : 0;
    // Four parameters fit the inline storage.
    CArray<double, 32> scaled;
    scaled.setItemCount(count);
    CAudioFilterStack sub;
    for (int e = 0; e < entries.getCount(); ++e) {
        const CAudioFilterSerialGenItem& entry = *entries[e];
        if (entry.generator == nullptr)
            continue;
        for (int j = 0; j < count; ++j)
            scaled[j] = (j < entry.adjust.getCount() ? entry.adjust[j] : 1.0) * params[j];
        entry.generator->generate(sub, sampleRate, count > 0 ? &scaled[0] : nullptr, count);
        for (int i = 0; i < sub.getCount(); ++i)
            stack.addCopy(sub[i]).delay += entry.z;
        if (!isParallel)
            stack.chainDelay += sub.chainDelay;
        sub.clear();
    }
}

} // namespace kor
