#include "Core/Services/CLocalSettings.h"

#include <cmath>

#include "Core/Services/CApplicationData.h"

namespace kor {

CLocalSettings LocalSettings;

void CLocalSettings::init() {
    m_scale = kDefaultScale;
    if (LocalData == nullptr)
        return;
    const CString text = LocalData->getString(CString("ui-scale"), CString("1.0"));
    const double scale = text.getDouble(kDefaultScale);
    // The empty text reads as 0, which is out of range like any other bad value.
    if (std::isfinite(scale) && scale >= kMinScale && scale <= kMaxScale)
        m_scale = scale;
}

} // namespace kor
