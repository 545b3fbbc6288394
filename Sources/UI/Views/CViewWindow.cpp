#include "UI/Views/CViewWindow.h"

namespace kor {

CViewWindow::~CViewWindow() = default;

} // namespace kor
