// Coverage-guided fuzzing of the layout's languages and of its expression system.
// The first byte picks the mode:
//   0: the rest is a border list (32-bit characters when the second byte is odd),
//      converted with every combination of rounding and scaling;
//   1: the rest is a size value, read as each of the three kinds of size attribute;
//   2: the rest is a run of operations on an expression system: variables made and
//      freed, constants, permanent values, and programs of any tokens (operands
//      naming live variables, freed ones, or anything). After each operation every
//      live variable must hold a finite value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Text/CString.h"
#include "UI/Views/CExpressionSystem.h"
#include "UI/Views/CLayoutValues.h"

using namespace kor;

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool more() const { return pos < size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    float real() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(byte()) << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

CString textOf(const uint8_t* data, size_t size, bool wide) {
    CString text;
    if (wide) {
        std::vector<wchar_t> chars;
        for (size_t i = 0; i + 1 < size; i += 2)
            chars.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
        text.assign(chars.data(), static_cast<int>(chars.size()));
    } else {
        text.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    }
    return text;
}

void borders(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const CString text = textOf(data + 1, size - 1, (data[0] & 1) != 0);
    for (int flags = 0; flags < 4; ++flags) {
        double l, t, r, b;
        CLayoutValues::convertStringToBorders(text, l, t, r, b, (flags & 1) != 0, (flags & 2) != 0,
                                              CString("fuzz.view"));
    }
}

void sizes(const uint8_t* data, size_t size) {
    const CString text = textOf(data, size, false);
    for (CSizeAttribute a : {CSizeAttribute::Size, CSizeAttribute::MinSize, CSizeAttribute::CompactSize})
        (void)CLayoutValues::convertSizeValue(text, a);
}

void programs(const uint8_t* data, size_t size) {
    Reader in(data, size);
    CExpressionSystem system;
    std::vector<int> ids;
    std::vector<const float*> values;
    int owner = 0;
    auto live = [&](uint8_t pick) { return ids.empty() ? 0 : ids[pick % ids.size()]; };
    while (in.more()) {
        switch (in.byte() % 7) {
        case 0: {
            const float* value = nullptr;
            const int id = system.registerVariable(&owner, value);
            if (id >= 0) {
                ids.push_back(id);
                values.push_back(value);
            }
            break;
        }
        case 1:
            if (!ids.empty()) {
                const size_t k = in.byte() % ids.size();
                system.unregisterVariable(ids[k]);
                ids.erase(ids.begin() + static_cast<long>(k));
                values.erase(values.begin() + static_cast<long>(k));
            }
            break;
        case 2:
            system.registerConstant(in.real());
            break;
        case 3:
            system.assignPermanentValue(live(in.byte()), in.real());
            break;
        case 4: {
            CExpression e;
            const int length = in.byte();
            for (int i = 0; i < length && e.count < CExpression::kSlotCount; ++i) {
                const uint8_t code = in.byte();
                e.tokens[e.count++] = code % 14;
                if (e.count < CExpression::kSlotCount && (code % 14 == 0 || code % 14 == 11)) {
                    const uint8_t operand = in.byte();
                    // Operands: a live variable, a constant index, or any id at all.
                    e.tokens[e.count++] = (code % 14 == 11 && operand < 200) ? live(operand) : operand * 131u;
                }
            }
            system.assignExpression(live(in.byte()), e);
            break;
        }
        case 5:
            system.removeExpression(live(in.byte()));
            break;
        default:
            system.updateObject(values.empty() ? nullptr : const_cast<float*>(values[in.byte() % values.size()]));
            delete system.takeList(CExpressionSystem::ListUpdate);
            break;
        }
        for (const float* v : values)
            if (!std::isfinite(*v))
                __builtin_trap();
    }
    for (int id : ids)
        system.unregisterVariable(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        borders(data + 1, size - 1);
        break;
    case 1:
        sizes(data + 1, size - 1);
        break;
    default:
        programs(data + 1, size - 1);
        break;
    }
    return 0;
}
