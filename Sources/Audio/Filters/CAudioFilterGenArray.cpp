#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {

const char* const kSource = "Sources/Audio/Filters/CAudioFilterGenArray";

} // namespace

// --- Item ---

CObject* CAudioFilterGenArrayItem::create(const CObjectHandlers* handlers) {
    CAudioFilterGenArrayItem* object = new CAudioFilterGenArrayItem;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterGenArrayItem::init() {
    if (unsigned long error = CObject::init())
        return createErrorCode(error, CString(kSource), __LINE__, getFullName());
    if (dynamic_cast<const CAudioFilterGenArray*>(getParent()) == nullptr)
        return createErrorCode(0, CString(kSource), __LINE__, getFullName(),
                               CString("@korstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray "
                                       "class parent expected."));
    cptr<const CAudioFilterGen*> found;
    if (unsigned long error = findObjectByAttr(found, CString("fltgen"), true))
        return createErrorCode(error, CString(kSource), __LINE__, getFullName());
    generator = found;
    index = getIntAttribute(CString("index"), -1);
    // -1 is the missing index; above kMaxIndex the array would be sized from a
    // number nobody meant.
    if (index == -1 || index > kMaxIndex)
        return createErrorCode(0, CString(kSource), __LINE__, getFullName(),
                               CString("@korstr_CAudioFilterGenArrayItem_initChilds_InvalidIndex Invalid audio "
                                       "filter index '%1' specified "),
                               getStringAttribute(CString("index")));
    return 0;
}

// --- Array ---

CObject* CAudioFilterGenArray::create(const CObjectHandlers* handlers) {
    CAudioFilterGenArray* object = new CAudioFilterGenArray;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterGenArray::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return createErrorCode(error, CString(kSource), __LINE__, getFullName());
    for (int i = 0; i < getChildCount(); ++i) {
        const auto* item = dynamic_cast<const CAudioFilterGenArrayItem*>(getChild(i));
        if (item == nullptr || item->index < 0 || item->index > CAudioFilterGenArrayItem::kMaxIndex)
            continue;
        if (item->index >= slots.getCount()) {
            const int from = slots.getCount();
            slots.setItemCount(item->index + 1);
            for (int k = from; k < slots.getCount(); ++k)
                slots[k] = nullptr;
        }
        slots[item->index] = item;
    }
    return 0;
}

const CAudioFilterGen* CAudioFilterGenArray::getFilterGenerator(int index) const {
    if (index < 0 || index >= slots.getCount() || slots[index] == nullptr)
        return nullptr;
    return slots[index]->generator;
}

} // namespace kor
