#pragma once
// The interface through which a view area reports to its owner: the second base
// of every view's placement layer, which is thus the handler of its own area.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"

namespace kor {

class CViewAreaUpdateHandler : public CCheckedObject {
public:
    virtual ~CViewAreaUpdateHandler();

    // Called whenever the area's rectangles are reported: total is the whole box
    // (for a scrollable area its scrolled content), clip the part that can be
    // seen. A non-zero error code stops the delayed pass. The default writes, when
    // debug is set, "handleViewAreaUpdate "<debug name>" Total=<total> Clip=<clip>"
    // to the log, with "no" for the clip when the two rectangles are the same.
    virtual unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip);
    // Called for the areas on the compact-size list, after layout, so that an
    // owner whose natural size follows its laid-out size can set its compact
    // size. The default does nothing.
    virtual unsigned long updateCompactSize();

    // Set by the owner from its "is-debug" attribute.
    bool debug = false;
    // The owner's object path: the debug line names it, and so do the layout's
    // own log lines about the area.
    CString debugName;
};

} // namespace kor
