/*
 * Storage for the two static strings of CTextWrapper.
 */
#include "UI/CTextWrapper.h"

namespace kor {

CString CTextWrapper::DisabledPrefix;
CString CTextWrapper::SeparatorLine;

} // namespace kor
