/*
 * Defines the process-wide map from file extension to picture loader.
 */
#include "UI/Graphics/CImageLoader.h"

namespace kor {

CMap<CString, CImageLoader::CLoaderProc> CImageLoader::Loaders;

} // namespace kor
