#pragma once
// kor::CRealDFT<T>: a real-input transform of one size over the platform's rdft, in
// its packed layout (a[0] the value at frequency 0, a[1] the value at n/2, then
// cosine and sine sums in pairs). An inverse after a forward transform returns the
// input times n/2; `scale` (2/n) undoes that. The work tables are built by the
// first transform.
#include "Core/Foundation/CBuffer.h"
#include "Platform/RealFFT.h"

namespace kor {

template <class T>
class CRealDFT;

template <>
class CRealDFT<double> {
public:
    // Sizes the transform for 2^order points and clears the tables (built on first use).
    void setOrder(int newOrder) {
        order = newOrder;
        size = 1 << newOrder;
        scale = 2.0 / size;
        ip.realloc(0);
        ip.realloc(rdftIntTableSize(size));
        ip[0] = 0;
        w.realloc(0);
        w.realloc(rdftTrigTableSize(size));
    }
    void forward(double* a) { rdft(size, 1, a, ip.getData(), w.getData()); }
    void inverse(double* a) { rdft(size, -1, a, ip.getData(), w.getData()); }

    int order = 0;
    int size = 0;
    double scale = 0.0;
    CBuffer<int, 32> ip;
    CBuffer<double, 32> w;
};

} // namespace kor
