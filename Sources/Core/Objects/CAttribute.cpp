/*
 * Each setter stores into one slot, makes that kind native and resets the valid mask to its bit
 * alone. Each read goes through readAs, which either finds the kind's bit set or calls
 * Converters[native][wanted] to fill that slot and set the bit; the slots are mutable so that
 * const reads can fill the cache. Converters that always return false (bool to double, double to
 * bool, and every one to or from pointer) make those reads fail every time.
 */
#include "Core/Objects/CAttribute.h"

#include <cmath>
#include <cstdint>

namespace kor {

// Row is the native kind, column the requested kind. The diagonal is never reached, because readAs
// finds the native kind's bit already set.
const CAttribute::Converter CAttribute::Converters[kKindCount][kKindCount] = {
    // from bool
    {nullptr, &CAttribute::convertBoolToDouble, &CAttribute::convertBoolToInt,
     &CAttribute::convertBoolToString, &CAttribute::convertBoolToPointer},
    // from double
    {&CAttribute::convertDoubleToBool, nullptr, &CAttribute::convertDoubleToInt,
     &CAttribute::convertDoubleToString, &CAttribute::convertDoubleToPointer},
    // from int
    {&CAttribute::convertIntToBool, &CAttribute::convertIntToDouble, nullptr, &CAttribute::convertIntToString,
     &CAttribute::convertIntToPointer},
    // from string
    {&CAttribute::convertStringToBool, &CAttribute::convertStringToDouble, &CAttribute::convertStringToInt,
     nullptr, &CAttribute::convertStringToPointer},
    // from pointer
    {&CAttribute::convertPointerToBool, &CAttribute::convertPointerToDouble, &CAttribute::convertPointerToInt,
     &CAttribute::convertPointerToString, nullptr},
};

// Delegates to operator=, which runs on a default-initialised object, so when the native kind is
// not text m_string stays empty.
CAttribute::CAttribute(const CAttribute& other) {
    *this = other;
}

CAttribute& CAttribute::operator=(const CAttribute& other) {
    if (this == &other)
        return *this;
    uint32_t valid = other.m_valid;
    m_kind = other.m_kind;
    // Text is copied only when it is native. A text that was merely a cached conversion loses its
    // bit, so the next getString on the copy converts again.
    if (m_kind == kString)
        m_string = other.m_string;
    else
        valid &= ~kStringBit; // a cached text is never carried over
    m_valid = valid;
    if (valid & kBoolBit)
        m_bool = other.m_bool;
    if (valid & kDoubleBit)
        m_double = other.m_double;
    if (valid & kIntBit)
        m_int = other.m_int;
    if (valid & kPointerBit)
        m_pointer = other.m_pointer;
    return *this;
}

void CAttribute::setBool(bool value) {
    m_bool = value;
    m_kind = kBool;
    m_valid = kBoolBit;
}

void CAttribute::setDouble(double value) {
    m_double = value;
    m_kind = kDouble;
    m_valid = kDoubleBit;
}

void CAttribute::setInt(int value) {
    m_int = value;
    m_kind = kInt;
    m_valid = kIntBit;
}

void CAttribute::setString(const CString& value) {
    m_string = value;
    m_kind = kString;
    m_valid = kStringBit;
}

void CAttribute::setString(const char* value) {
    m_string = value;
    m_kind = kString;
    m_valid = kStringBit;
}

void CAttribute::setPointer(void* value) {
    m_pointer = value;
    m_kind = kPointer;
    m_valid = kPointerBit;
}

// Lets every converter write through one pointer type; any kind past kString, kPointer included,
// gets the pointer slot.
void* CAttribute::slotOf(int kind) const {
    switch (kind) {
    case kBool:
        return &m_bool;
    case kDouble:
        return &m_double;
    case kInt:
        return &m_int;
    case kString:
        return &m_string;
    default:
        return &m_pointer;
    }
}

// Example: an int 7 read as text. Bit 3 is clear, so Converters[2][3], convertIntToString, writes
// the text into m_string and bit 3 is set; the next getString returns that cache. After a failed
// conversion the slot may have been written, but its bit stays clear.
bool CAttribute::readAs(int kind) const {
    if (kind < 0 || kind >= kKindCount)
        return false;
    if (m_valid & (1u << kind))
        return true;
    const Converter convert = Converters[m_kind][kind];
    if (convert == nullptr || !(this->*convert)(slotOf(kind)))
        return false;
    m_valid |= 1u << kind;
    return true;
}

bool CAttribute::getBool(bool& value) const {
    if (!readAs(kBool))
        return false;
    value = m_bool;
    return true;
}

bool CAttribute::getDouble(double& value) const {
    if (!readAs(kDouble))
        return false;
    value = m_double;
    return true;
}

bool CAttribute::getInt(int& value) const {
    if (!readAs(kInt))
        return false;
    value = m_int;
    return true;
}

bool CAttribute::getPointer(void*& value) const {
    if (!readAs(kPointer))
        return false;
    value = m_pointer;
    return true;
}

const CString* CAttribute::getString() const {
    return readAs(kString) ? &m_string : nullptr;
}

// --- from bool ---

bool CAttribute::convertBoolToDouble(void*) const {
    return false;
}

bool CAttribute::convertBoolToInt(void* dest) const {
    *static_cast<int32_t*>(dest) = m_bool ? 1 : 0;
    return true;
}

bool CAttribute::convertBoolToString(void* dest) const {
    *static_cast<CString*>(dest) = btos(m_bool);
    return true;
}

bool CAttribute::convertBoolToPointer(void*) const {
    return false;
}

// --- from double ---

bool CAttribute::convertDoubleToBool(void*) const {
    return false;
}

bool CAttribute::convertDoubleToInt(void* dest) const {
    // Halves away from zero; values beyond the int range saturate and
    // not-a-number gives 0, so the conversion is always defined.
    const double rounded = std::round(m_double);
    int32_t value = 0;
    // 2147483647.0 is exactly representable, so values at or above it saturate before the cast.
    // For example, 3e9 gives INT32_MAX and -2.5 rounds to -3.
    if (rounded >= 2147483647.0)
        value = INT32_MAX;
    else if (rounded <= -2147483648.0)
        value = INT32_MIN;
    else if (rounded == rounded)
        value = static_cast<int32_t>(rounded);
    *static_cast<int32_t*>(dest) = value;
    return true;
}

bool CAttribute::convertDoubleToString(void* dest) const {
    *static_cast<CString*>(dest) = ftos(m_double, 4);
    return true;
}

bool CAttribute::convertDoubleToPointer(void*) const {
    return false;
}

// --- from int ---

bool CAttribute::convertIntToBool(void* dest) const {
    *static_cast<bool*>(dest) = m_int != 0;
    return true;
}

bool CAttribute::convertIntToDouble(void* dest) const {
    *static_cast<double*>(dest) = static_cast<double>(m_int);
    return true;
}

bool CAttribute::convertIntToString(void* dest) const {
    *static_cast<CString*>(dest) = itos(m_int, 0, 10);
    return true;
}

bool CAttribute::convertIntToPointer(void*) const {
    return false;
}

// --- from string ---

bool CAttribute::convertStringToBool(void* dest) const {
    bool& out = *static_cast<bool*>(dest);
    // Only these four texts read as bool; anything else, such as 2, fails and stays uncached.
    if (m_string.equalsText("0") || m_string.equalsText("false")) {
        out = false;
        return true;
    }
    if (m_string.equalsText("1") || m_string.equalsText("true")) {
        out = true;
        return true;
    }
    return false;
}

bool CAttribute::convertStringToDouble(void* dest) const {
    // The slot is written whatever getDouble returns, but readAs sets its bit only when ok comes
    // back true.
    bool ok = false;
    *static_cast<double*>(dest) = m_string.getDouble(0.0, &ok);
    return ok;
}

bool CAttribute::convertStringToInt(void* dest) const {
    bool ok = false;
    *static_cast<int32_t*>(dest) = m_string.getInt(0, &ok);
    return ok;
}

bool CAttribute::convertStringToPointer(void*) const {
    return false;
}

// --- from pointer ---

bool CAttribute::convertPointerToBool(void*) const {
    return false;
}
bool CAttribute::convertPointerToDouble(void*) const {
    return false;
}
bool CAttribute::convertPointerToInt(void*) const {
    return false;
}
bool CAttribute::convertPointerToString(void*) const {
    return false;
}

} // namespace kor
