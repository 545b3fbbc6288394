#pragma once
// The value of one named attribute. A value has one native kind, the kind it was
// last set in, and can be read in any of the five kinds: a read in another kind
// converts the native value once through a fixed 5 x 5 table and keeps the result
// beside it, so repeated reads cost nothing until the value is set again.
#include <cstdint>

#include "Core/Text/CString.h"

namespace kor {

class CAttribute {
public:
    enum Kind : int { kBool = 0, kDouble = 1, kInt = 2, kString = 3, kPointer = 4, kKindCount = 5 };

    // Valid-mask bits: 1 << kind.
    static constexpr uint32_t kBoolBit = 1u << kBool;
    static constexpr uint32_t kDoubleBit = 1u << kDouble;
    static constexpr uint32_t kIntBit = 1u << kInt;
    static constexpr uint32_t kStringBit = 1u << kString;
    static constexpr uint32_t kPointerBit = 1u << kPointer;

    // A new attribute reads as the empty text.
    CAttribute() = default;
    // Copies carry the native value and the cached numbers, never a cached text.
    CAttribute(const CAttribute& other);
    CAttribute& operator=(const CAttribute& other);
    explicit CAttribute(bool value) { setBool(value); }
    explicit CAttribute(int value) { setInt(value); }
    explicit CAttribute(double value) { setDouble(value); }
    explicit CAttribute(const CString& value) { setString(value); }
    explicit CAttribute(const char* value) { setString(value); }
    explicit CAttribute(void* value) { setPointer(value); }

    // Setting a value of kind K makes K native and drops every cached conversion.
    void setBool(bool value);
    void setDouble(double value);
    void setInt(int value);
    void setString(const CString& value);
    void setString(const char* value);
    void setPointer(void* value);

    int getKind() const { return m_kind; }
    uint32_t getValidMask() const { return m_valid; }

    // Reads in kind K: the cached or native slot, or a conversion that is cached on
    // success. false when the conversion is not defined or its input does not parse;
    // the output is then left untouched.
    bool getBool(bool& value) const;
    bool getDouble(double& value) const;
    bool getInt(int& value) const;
    bool getPointer(void*& value) const;
    // The text, or null when the value does not read as text (a pointer). The
    // reference stays valid until the value is set again.
    const CString* getString() const;

    // Makes slot K valid if it can; false when the conversion fails.
    bool readAs(int kind) const;

    // The conversion operations: each reads the native slot and writes the slot of
    // the target kind at dest; false on failure (dest may then hold 0 or a partial result).
    bool convertBoolToDouble(void* dest) const;
    bool convertBoolToInt(void* dest) const;
    bool convertBoolToString(void* dest) const;
    bool convertBoolToPointer(void* dest) const;
    bool convertDoubleToBool(void* dest) const;
    bool convertDoubleToInt(void* dest) const;
    bool convertDoubleToString(void* dest) const;
    bool convertDoubleToPointer(void* dest) const;
    bool convertIntToBool(void* dest) const;
    bool convertIntToDouble(void* dest) const;
    bool convertIntToString(void* dest) const;
    bool convertIntToPointer(void* dest) const;
    bool convertStringToBool(void* dest) const;
    bool convertStringToDouble(void* dest) const;
    bool convertStringToInt(void* dest) const;
    bool convertStringToPointer(void* dest) const;
    bool convertPointerToBool(void* dest) const;
    bool convertPointerToDouble(void* dest) const;
    bool convertPointerToInt(void* dest) const;
    bool convertPointerToString(void* dest) const;

    typedef bool (CAttribute::*Converter)(void* dest) const;
    // [from kind][to kind]; the diagonal is null.
    static const Converter Converters[kKindCount][kKindCount];

private:
    void* slotOf(int kind) const;

    mutable uint32_t m_valid = kStringBit;
    int m_kind = kString;
    mutable bool m_bool = false;
    mutable double m_double = 0.0;
    mutable int32_t m_int = 0;
    mutable CString m_string;
    mutable void* m_pointer = nullptr;
};

} // namespace kor
