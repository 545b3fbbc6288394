/*
 * Loads an index-to-generator table. Each item's init checks that its parent is an array, resolves
 * its generator through the "fltgen" attribute and reads its index. The array's initChilds, once
 * CObject::initChilds has succeeded, grows a null-filled slot array and puts each item child into
 * the slot of its index. Filters then look generators up by index without taking a lock.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterGenArray")

// --- Item ---

CObject* CAudioFilterGenArrayItem::create(const CObjectHandlers* handlers) {
    CAudioFilterGenArrayItem* object = new CAudioFilterGenArrayItem;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterGenArrayItem::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // The parent must itself be an array, or a class derived from it, since only the array reads
    // the item's index.
    if (dynamic_cast<const CAudioFilterGenArray*>(getParent()) == nullptr)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray "
                   "class parent expected.");
    cptr<const CAudioFilterGen*> found;
    if (unsigned long error = findObjectByAttr(found, CString("fltgen"), true))
        return thisSource.at(getFullName()).passOn(error);
    generator = found;
    // A missing or unreadable index gives -1 and fails; an index such as -5 passes here and is
    // then skipped by the array.
    index = getIntAttribute(CString("index"), -1);
    // -1 is the missing index; above kMaxIndex the array would be sized from a
    // number nobody meant.
    if (index == -1 || index > kMaxIndex)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterGenArrayItem_initChilds_InvalidIndex Invalid audio "
                   "filter index '%1' specified ",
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
        return thisSource.at(getFullName()).passOn(error);
    for (int i = 0; i < getChildCount(); ++i) {
        const auto* item = dynamic_cast<const CAudioFilterGenArrayItem*>(getChild(i));
        // Children that are not items, and negative indices, are skipped without error; the upper
        // bound repeats init's check.
        if (item == nullptr || item->index < 0 || item->index > CAudioFilterGenArrayItem::kMaxIndex)
            continue;
        // Example: slots holds 2 entries and an item has index 5; the array grows to 6 and slots 2
        // to 5 start null, so gaps read as empty.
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
    // Out-of-range indices and gaps both give null, so callers need not check getCount first.
    if (index < 0 || index >= slots.getCount() || slots[index] == nullptr)
        return nullptr;
    return slots[index]->generator;
}

} // namespace kor
