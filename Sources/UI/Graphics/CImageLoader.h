#pragma once
// The registry of picture loaders: a loader turns the bytes of a picture file
// into pixels. The registry is process-wide, built empty by the start-up routine
// and emptied at unload; loaders are registered by extension.
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"

namespace kor {

class CImageLoader {
public:
    // Loads a picture: the file name, the bytes, then five int results.
    typedef unsigned long (*CLoaderProc)(const CString& name, CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data,
                                         int& a, int& b, int& c, int& d, int& e);

    CImageLoader() = delete;

    // extension -> loader
    static CMap<CString, CLoaderProc> Loaders;
};

} // namespace kor
