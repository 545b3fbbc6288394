#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterLPHP1Gen")

const int32_t CAudioFilterLPHP1Gen::FltTypes[kTypeCount] = {5, 6, 7, 8, 9, 10, 11, 12};

// 2 pi times 1, 1.55380476, 1.96150828 and 2.299022269 for the low-pass stages,
// 2 pi divided by the same factors for the high-pass ones.
const double CAudioFilterLPHP1Gen::StageConstants[kTypeCount] = {
    6.283185307179586, 9.762843238257704, 12.324520004807102, 14.445182941459475,
    6.283185307179586, 4.043741832261851, 3.2032417967563136, 2.732981490393552,
};

CObject* CAudioFilterLPHP1Gen::create(const CObjectHandlers* handlers) {
    CAudioFilterLPHP1Gen* object = new CAudioFilterLPHP1Gen;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterLPHP1Gen::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    filterType = getIntAttribute(CString("type"), -1);
    if (static_cast<uint32_t>(filterType) >= kTypeCount)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.",
                   getStringAttribute(CString("type")));
    useGain = getBoolAttribute(CString("use-gain"), true) ? 1 : 0;
    return 0;
}

double CAudioFilterLPHP1Gen::stageCoefficient(double K, double frequency, double sampleRate) {
    // The stage y += c (x - y) is -3 dB at w when c solves the quadratic whose
    // root this is, with y = 2 - cos w.
    const double y = 2.0 - std::cos(K * frequency / sampleRate);
    return (std::sqrt(std::fma(y, y, -1.0)) + 1.0) - y;
}

void CAudioFilterLPHP1Gen::generate(CAudioFilterStack& stack, double sampleRate, const double* params,
                                    int paramCount) const {
    stack.clear();
    if (paramCount < 1 || static_cast<uint32_t>(filterType) >= kTypeCount)
        return;
    const double gain = paramCount >= 2 && useGain ? params[1] : 1.0;
    const double c = stageCoefficient(StageConstants[filterType], params[0], sampleRate);
    CAudioFilterStackItem& item = stack.addItem(FltTypes[filterType], gain);
    item.b.add(c);
}

} // namespace kor
