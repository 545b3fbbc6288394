#pragma once
// kor::CURLOpener, class tag "ui:url-opener": a plain object of the user-interface
// tree that opens its "url" attribute in the user's web browser when it receives
// the event "open-url". Blanks in the link become "%20"; the link then goes to the
// platform's web-link opener as one argument, never through a shell, and only an
// http or https link is opened: any other is refused with an error.
#include "Core/Objects/CObject.h"

namespace kor {

class CURLOpener : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onOpenURL(CObject* object);

    virtual unsigned long onOpenURL();

protected:
    CURLOpener() = default;
};

} // namespace kor
