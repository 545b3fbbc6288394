/*
 * Defines CImageLoader's static map of loader procedures keyed by CString.
 */
#include "UI/Resources/CImageLoader.h"

namespace kor {

CMap<CString, CImageLoader::CLoaderProc> CImageLoader::Loaders;

} // namespace kor
