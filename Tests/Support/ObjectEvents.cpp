/*
 * Registers the listener and recorder test classes, together with the framework's event bridge,
 * timer, global settings, shared attribute and doubler classes, under the tags the event tests
 * create them by.
 */
#include "Support/ObjectEvents.h"

#include "Core/Objects/CAttrDoubler.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CTimer.h"

namespace kortest {

void registerObjectEventClasses() {
    registerClass<CTestListener>("test:listener");
    registerClass<CTestRecorder>("test:recorder");
    registerClass<CStdEventBridge>("ui:ui-event-bridge");
    registerClass<CTimer>("core:timer");
    registerClass<CGlobalSettings>("core:global-settings");
    registerClass<CSharedAttribute>("core:shared-attribute");
    registerClass<CAttrDoubler>("core:attr-doubler");
}

} // namespace kortest
