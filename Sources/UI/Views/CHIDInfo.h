#pragma once
// The mouse and keyboard state of one editor, kept in its window shared data and
// filled by the window from every mouse, key and wheel event and by its render
// poll; views read it through their shared-data pointer. Drag trackers listen to
// programmatic cursor moves as CHIDInfoUpdateHandlers.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

// Told when the program has moved the cursor (a view's moveCursor), after the
// record holds the new position.
class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    virtual ~CHIDInfoUpdateHandler();
    virtual void handleMouseMove() = 0;
};

struct CHIDInfo {
    // The latest known cursor position, global screen pixels.
    double cursorX = 0.0;
    double cursorY = 0.0;
    // The position as of the last handled mouse event or render pass (drags read it).
    double eventCursorX = 0.0;
    double eventCursorY = 0.0;
    int32_t isAlt = 0;
    int32_t isCtrl = 0;
    int32_t isCursorVisible = 1;
    int32_t isButtonL = 0;
    int32_t isButtonR = 0;
    int32_t isShift = 0;
    // Not owned; in the order they were added.
    CArray<CHIDInfoUpdateHandler*, 8 * static_cast<int>(sizeof(void*))> updateHandlers;
};

} // namespace kor
