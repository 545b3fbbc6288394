#include "UI/Window/CWindow.h"

namespace kor {

MPCriticalRegionID CWindow::UniqueWindowIdSync = nullptr;
CMap<int32_t, bool> CWindow::UniqueWindows;
int32_t CWindow::LastUniqueWindowId = 0;

} // namespace kor
