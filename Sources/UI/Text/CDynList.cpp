/*
 * Base defaults for dynamic lists: no active item, no item attributes, only the top level opening
 * list 0, and regeneration as refresh.
 */
#include "UI/Text/CDynList.h"

namespace kor {

CDynList::~CDynList() = default;

int CDynList::getActiveItem(int) {
    return -1;
}

unsigned long CDynList::getListItemAttrs(int, int, CMap<CString, CString>& attrs) {
    attrs.clear();
    return 0;
}

int CDynList::getSubListId(int list, int) {
    return list == -1 ? 0 : -1;
}

void CDynList::updateListValues(int list) {
    CStructArray<CString, 32> texts;
    generateList(list, texts);
}

} // namespace kor
