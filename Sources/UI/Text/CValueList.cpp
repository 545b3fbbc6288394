/*
 * Builds a list's items and publishes them as parallel title and raw lists. The static handler
 * functions cast the object and forward to the member of the same meaning, and pass any error on
 * tagged with the object's full name. init reads the settings, initChilds runs the first rebuild
 * once the children exist, and later rebuilds come from a "max-capacity" change or an
 * "update-values" event. Each rebuild runs through doUpdateValues: it composes the items, compares
 * them with the published lists and, only on a difference, replaces both lists and sends
 * "values-changed".
 */
#include "UI/Text/CValueList.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CValueList")

namespace kor {

namespace {

// Equal when both hold the same character codes, whatever their widths (compare
// stops at a zero character; a raw value may hold one).
bool sameText(const CString& a, const CString& b) {
    // Lengths are compared first, then each character code, so a zero character in the middle does
    // not end the comparison.
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (a.charAt(i) != b.charAt(i))
            return false;
    return true;
}

bool sameLists(const CValueList::CStringList& a, const CValueList::CStringList& b) {
    if (a.getCount() != b.getCount())
        return false;
    for (int i = 0; i < a.getCount(); ++i)
        if (!sameText(a[i], b[i]))
            return false;
    return true;
}

// The text of an attribute, empty (and not logged) when the object lacks it: a
// paragraph written with text-run children only has no "content".
CString textOf(const CObject* object, const char* name) {
    // A missing attribute, or one that holds no string, gives an empty text.
    const CAttribute* value = object->getAttribute(CString(name));
    const CString* text = value != nullptr ? value->getString() : nullptr;
    return text != nullptr ? *text : CString();
}

} // namespace

CObject* CValueList::create(const CObjectHandlers* handlers) {
    CValueList* object = new CValueList;
    object->setHandlers(handlers);
    return object;
}

void CValueList::registerHandlers(CObjectHandlers& table) {
    // The base handlers come first, then the capacity attribute and the rebuild event.
    CObject::registerHandlers(table);
    table.regAttr("max-capacity", &CValueList::_attrMaxCapacity);
    table.regEvent("update-values", &CValueList::_onUpdateValues);
}

unsigned long CValueList::_attrMaxCapacity(CObject* object) {
    // A nonzero error is passed on, tagged with the object's full name; success returns 0.
    if (unsigned long err = static_cast<CValueList*>(object)->attrMaxCapacity())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::_onUpdateValues(CObject* object) {
    if (unsigned long err = static_cast<CValueList*>(object)->onUpdateValues())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    // Each setting defaults to off, or to empty for the separator, when its attribute is absent.
    addEmptyValue = getBoolAttribute(CString("add-empty-value"), false);
    addManualItems = getBoolAttribute(CString("is-add-manual-items"), false);
    separator = getStringAttribute(CString("separator-char"));
    return 0;
}

unsigned long CValueList::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    // The rebuild comes after the base has initialised the children, since the items are read from
    // them.
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::attrMaxCapacity() {
    const int capacity = getIntAttribute(CString("max-capacity"), 0);
    // An unchanged value skips the rebuild, and with it any event.
    if (capacity == maxCapacity)
        return 0;
    maxCapacity = capacity;
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::onUpdateValues() {
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::updateValues(CStringList& items) {
    // The base producer reads the children through the same mark-up conversion.
    convertObjectToStrings(this, items);
    return 0;
}

unsigned long CValueList::doUpdateValues() {
    CStringList items;
    // "---" counts toward manualCount, so the capacity cut never removes it.
    if (addEmptyValue)
        items.add(CString("---"));
    if (addManualItems)
        convertObjectToStrings(this, items);
    manualCount = items.getCount();
    if (unsigned long err = updateValues(items))
        return thisSource.at(getFullName()).passOn(err);
    // The sum is widened to 64 bits before comparing. With manualCount 2, maxCapacity 3 and 7
    // items, 5 are kept.
    if (maxCapacity > 0 && items.getCount() > static_cast<long long>(manualCount) + maxCapacity)
        items.setItemCount(manualCount + maxCapacity);

    // items are the new raw values; the titles are their copies cut at the separator.
    CStringList titles;
    for (const CString& item : items) {
        const int cut = findSeparator(item, separator);
        // With separator "|", the item "Low|lo" gets the title "Low"; an item without the
        // separator is its own title.
        titles.add(cut >= 0 ? item.substr(0, cut) : item);
    }
    // When nothing changed, the published lists stay as they are and no event is sent.
    if (sameLists(titles, values) && sameLists(items, rawValues))
        return 0;
    values.takeOver(titles);
    rawValues.takeOver(items);
    if (unsigned long err = sendValuesChanged())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueList::sendValuesChanged() {
    if (unsigned long err = sendEvent(CString("values-changed"), false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CValueList::convertObjectToStrings(CObject* object, CStringList& out) {
    CString pending;
    for (int i = 0; i < object->getChildCount(); ++i) {
        CObject* child = object->getChild(i);
        const CString& tag = child->getClassTag();
        if (tag.equalsText("content")) {
            // Consecutive "content" children join into one pending item.
            pending.append(textOf(child, "value"));
        } else if (tag.equalsText("ui:textview-br")) {
            pending.append("[BR]");
        } else if (tag.equalsText("ui:textview-p")) {
            pending.append(textOf(child, "content"));
            // The pending text is flushed before the paragraph's own children, so content placed
            // before a paragraph joins that paragraph's item: content "a" then a paragraph with
            // content "b" gives the item "ab".
            if (!pending.empty()) {
                out.add(pending);
                pending = CString();
            }
            convertObjectToStrings(child, out);
        }
    }
    if (!pending.empty())
        out.add(pending);
}

int CValueList::findSeparator(const CString& text, const CString& separator) {
    const int size = separator.length();
    if (size == 0)
        return -1;
    // The search starts from the last possible position and moves back, so the last occurrence
    // wins; for "a:b:c" with ":" it returns 3. Text shorter than the separator skips the loop.
    for (int start = text.length() - size; start >= 0; --start) {
        int matched = 0;
        while (matched < size && text.charAt(start + matched) == separator.charAt(matched))
            ++matched;
        if (matched == size)
            return start;
    }
    return -1;
}

} // namespace kor
