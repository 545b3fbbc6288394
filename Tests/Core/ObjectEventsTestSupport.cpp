/*
 * Registers the object classes that the object-event tests create, each under a type name, so the
 * tests can build them by that name. The local adapter gives CStdEventBridge the create and
 * registerHandlers pair that registerTestClass takes, and reuses CObject's handler table for it.
 */
#include "ObjectEventsTestSupport.h"

#include "Core/CAttrDoubler.h"
#include "Core/CGlobalSettings.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"

namespace kor::testing {

namespace {

// CStdEventBridge registers no handler of its own: its table is that of CObject.
struct CStdEventBridgeClass {
    static CObject* create(const CObjectHandlers* handlers) { return CStdEventBridge::create(handlers); }
    static void registerHandlers(CObjectHandlers& table) { CObject::registerHandlers(table); }
};

} // namespace

// Has to run before any test creates one of these objects by type name, for example
// "core:attr-doubler".
void registerObjectEventClasses() {
    registerTestClass<CTestListener>("test:listener");
    registerTestClass<CTestRecorder>("test:recorder");
    registerTestClass<CStdEventBridgeClass>("ui:ui-event-bridge");
    registerTestClass<CTimer>("core:timer");
    registerTestClass<CGlobalSettings>("core:global-settings");
    registerTestClass<CSharedAttribute>("core:shared-attribute");
    registerTestClass<CAttrDoubler>("core:attr-doubler");
}

} // namespace kor::testing
