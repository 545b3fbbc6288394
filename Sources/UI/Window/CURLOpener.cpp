/*
 * Opens a link from the object tree. The "open-url" event reaches onOpenURL through the static
 * trampoline. onOpenURL reads the "url" attribute, escapes blanks, converts the link to UTF-8,
 * checks that it may be opened, and hands it to the platform opener.
 */
#include "UI/Window/CURLOpener.h"

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CSystem.h"
#include "Platform/WebLinks.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Window/CURLOpener")

CObject* CURLOpener::create(const CObjectHandlers* handlers) {
    CURLOpener* object = new CURLOpener;
    object->setHandlers(handlers);
    return object;
}

void CURLOpener::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("open-url", &CURLOpener::_onOpenURL);
}

unsigned long CURLOpener::_onOpenURL(CObject* object) {
    // A nonzero code is passed on with this source attached; 0 means the link was opened.
    if (unsigned long err = static_cast<CURLOpener*>(object)->onOpenURL())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CURLOpener::onOpenURL() {
    CString url = getStringAttribute("url");
    url.replace(" ", "%20");
    // The link travels as one argument to the opener, not through a shell, so
    // nothing else needs escaping; it is handed over as UTF-8.
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(url, utf8);
    const char* link = reinterpret_cast<const char*>(utf8.getData());
    // Both error messages quote the link after its blanks were replaced.
    if (!IsOpenableWebLink(link))
        return thisSource.raise(
            "@korstr_CURLOpener_onOpenURL_NotWebLink Only http and https links can be opened "
            "('%1').",
            url);
    if (OSStatus status = OpenWebLink(link))
        return thisSource.raise("@korstr_CURLOpener_onOpenURL_OpenError Unable to open link '%1' (error %2).",
                                url, itos(status, 0, 10));
    return 0;
}

} // namespace kor
