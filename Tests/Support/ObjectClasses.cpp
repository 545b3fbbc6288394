/*
 * Gives the test classes their creators, handler tables and handlers. Each create makes the object
 * and attaches the handler table it is given, and each registerHandlers fills a table with
 * attribute handlers. Every handler appends one entry to the list that handlerCalls returns.
 * CTestSpecialWidget's table starts as CTestWidget's and then takes more entries.
 * registerTestClasses enters the four test tags and "core:object" through registerClass.
 */
#include "Support/ObjectClasses.h"

#include "Support/ClassRegistration.h"

namespace kortest {

// One list shared by every widget and kept for the whole process; nothing here clears it.
std::vector<std::string>& handlerCalls() {
    static std::vector<std::string> calls;
    return calls;
}

CObject* CTestWidget::create(const CObjectHandlers* handlers) {
    CTestWidget* object = new CTestWidget;
    object->setHandlers(handlers);
    return object;
}

void CTestWidget::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("a", &CTestWidget::_attrA);
    table.regAttr("b", &CTestWidget::_attrB);
    table.regAttr("fail", &CTestWidget::_attrFail);
}

// The value part is added only when the attribute exists and holds text. For example, "a" set to
// "1" gives "<full name>:a=1". It always returns 0.
unsigned long CTestWidget::record(const char* attribute) {
    std::string call = str(getFullName()) + ":" + attribute;
    const CAttribute* value = getAttribute(attribute);
    if (value != nullptr && value->getString() != nullptr)
        call += "=" + str(*value->getString());
    handlerCalls().push_back(call);
    return 0;
}

unsigned long CTestWidget::attrA() {
    return record("a");
}
unsigned long CTestWidget::attrB() {
    return record("b");
}

// The call is recorded before the check, so a failing call still shows in handlerCalls. It fails
// only on the exact text "yes".
unsigned long CTestWidget::attrFail() {
    record("fail");
    if (str(getStringAttribute("fail")) == "yes")
        return createErrorCode(0, CString("TestWidget.cpp"), 1, getFullName(),
                               CString("@korstr_Test_attrFail Handler failed."));
    return 0;
}

// A nonzero error from the member function is wrapped in a new code carrying this file and line;
// zero passes straight through.
unsigned long CTestWidget::_attrA(CObject* object) {
    const unsigned long error = static_cast<CTestWidget*>(object)->attrA();
    return error ? createErrorCode(error, CString(__FILE_NAME__), __LINE__) : 0;
}

unsigned long CTestWidget::_attrB(CObject* object) {
    const unsigned long error = static_cast<CTestWidget*>(object)->attrB();
    return error ? createErrorCode(error, CString(__FILE_NAME__), __LINE__) : 0;
}

unsigned long CTestWidget::_attrFail(CObject* object) {
    const unsigned long error = static_cast<CTestWidget*>(object)->attrFail();
    return error ? createErrorCode(error, CString(__FILE_NAME__), __LINE__) : 0;
}

CObject* CTestSpecialWidget::create(const CObjectHandlers* handlers) {
    CTestSpecialWidget* object = new CTestSpecialWidget;
    object->setHandlers(handlers);
    return object;
}

void CTestSpecialWidget::registerHandlers(CObjectHandlers& table) {
    CTestWidget::registerHandlers(table);
    // Entered after the base entries, in the same table and under the same name as CTestWidget's
    // handler for "a".
    table.regAttr("a", &CTestSpecialWidget::_attrSpecialA);
    const char* more[] = {"c", "d", "e", "f", "g", "h"};
    for (const char* name : more)
        table.regAttr(name, &CTestSpecialWidget::_attrOther);
}

unsigned long CTestSpecialWidget::attrSpecialA() {
    return record("special-a");
}

// Returns record's result as it is, without the wrapping the base trampolines do.
unsigned long CTestSpecialWidget::_attrSpecialA(CObject* object) {
    return static_cast<CTestSpecialWidget*>(object)->attrSpecialA();
}

// Each of "c" to "h" records under the single name "other", so the value it logs is the one held
// by an attribute called "other".
unsigned long CTestSpecialWidget::_attrOther(CObject* object) {
    return static_cast<CTestSpecialWidget*>(object)->record("other");
}

CObject* CTestOther::create(const CObjectHandlers* handlers) {
    CTestOther* object = new CTestOther;
    object->setHandlers(handlers);
    return object;
}

CObject* CTestMeter::create(const CObjectHandlers* handlers) {
    CTestMeter* object = new CTestMeter;
    object->setHandlers(handlers);
    return object;
}

void registerTestClasses() {
    kortest::registerClass<CTestWidget>("test:widget");
    kortest::registerClass<CTestSpecialWidget>("test:special-widget");
    kortest::registerClass<CTestOther>("test:other");
    kortest::registerClass<CTestMeter>("test:meter");
    kortest::registerClass<CObject>("core:object");
}

} // namespace kortest
