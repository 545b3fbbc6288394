/*
 * Default reactions of a view area's owner: a debug log line for each reported pair of rectangles,
 * and no compact-size work.
 */
#include "UI/Views/CViewAreaUpdateHandler.h"

#include <cmath>
#include <limits>

#include "Core/System/CConsole.h"

namespace kor {

CViewAreaUpdateHandler::~CViewAreaUpdateHandler() = default;

unsigned long CViewAreaUpdateHandler::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    // With debug clear nothing is built or logged, and 0 lets the delayed pass go on.
    if (!debug)
        return 0;
    // The same test as the area's: no number differs by more than the double epsilon.
    const double e = std::numeric_limits<double>::epsilon();
    const bool same = std::fabs(total.x - clip.x) <= e && std::fabs(total.y - clip.y) <= e &&
                      std::fabs(total.width - clip.width) <= e && std::fabs(total.height - clip.height) <= e;
    CString line("handleViewAreaUpdate \"");
    line.append(debugName);
    line.append("\" Total=");
    line.append(CString(total));
    line.append(" Clip=");
    line.append(same ? CString("no") : CString(clip));
    CConsole::writeToLog(line);
    return 0;
}

unsigned long CViewAreaUpdateHandler::updateCompactSize() {
    // Returning 0 lets the compact-size round move on to the next area; a non-zero code would end
    // the whole delayed pass.
    return 0;
}

} // namespace kor
