#include "UI/Text/CTextWrapper.h"

namespace kor {

CString CTextWrapper::DisabledPrefix;
CString CTextWrapper::SeparatorLine;

} // namespace kor
