/*
 * Holds named colours and named families (a variant count each), writes them to a stream and reads
 * them back as one data set, and resolves a name to a colour. A stream holds a version, the
 * colours, then the families. Loading first clears the colours, rebuilds the default from the
 * colour named Default, and stops at the first read error or rejected count, keeping whatever was
 * read before it. findColor turns a family name into a member name, the family name plus '|' and
 * an index, and falls back to the default colour with a log line.
 */
#include "UI/Graphics/CPalette.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "Core/Foundation/KorTag.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CPalette")

namespace {

// A colour entry is at least a string count and a colour; a family a string count
// and its variant count.
constexpr int kMinColorBytes = 4 + CColor::kStreamSize;
constexpr int kMinFamilyBytes = 8;

// The four bytes are little-endian: 01 00 00 00 reads as 1. A top bit set makes the int negative,
// so FF FF FF FF gives −1 for the callers' range checks to meet.
unsigned long readCount(CInputStream* stream, int& count) {
    unsigned char bytes[4];
    if (unsigned long err = stream->read(bytes, 4))
        return err;
    count = static_cast<int>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return 0;
}

void logMissing(const CString& name) {
    // One line of at most 1,023 characters: a long name is cut, never overrun.
    char line[1024];
    std::snprintf(line, sizeof line, "Color not found: '%s'", name.convertToASCII().c_str());
    CConsole::writeToLog(CString(line));
}

} // namespace

CPalette::CPalette() : defaultColor(new CColor) {}

CPalette::~CPalette() { clear(); }

int CPalette::getDataSetId() { return tag("plte"); }

void CPalette::clear() { colors.clear(); }

// Stores its own copy of the colour, so the caller's may be a temporary, as the loader's scratch
// colour is.
void CPalette::setColor(const CString& name, const CColor& color) {
    colors.insertNode(name)->value.set(new CColor(color));
}

void CPalette::setFamily(const CString& name, int count) { families.insertNode(name)->value = count; }

unsigned long CPalette::loadSetFromStream(CInputStream* stream) {
    clear();
    int version = 0;
    if (unsigned long err = readCount(stream, version))
        return thisSource.passOn(err);
    // Any other version returns 0 with the colours already cleared and nothing more read, so it
    // loads as an empty palette without an error.
    if (version != 1)
        return 0;

    int count = 0;
    if (unsigned long err = readCount(stream, count))
        return thisSource.passOn(err);
    // Checked before the loop: a count that countFits rejects raises an error naming the count,
    // the limit and the minimum entry size, and no entry is read.
    if (!countFits(stream, count, kMinColorBytes, kMaxColors))
        return thisSource.raise("@korstr_CPalette_loadSetFromStream_ColorCount Invalid colour count %1 "
                                "(at most %2, each at least %3 bytes).",
                                itos(count), itos(kMaxColors), itos(kMinColorBytes));
    for (int i = 0; i < count; ++i) {
        CString name;
        if (unsigned long err = stream->readString(name))
            return thisSource.passOn(err);
        CColor scratch;
        if (unsigned long err = scratch.readFromStream(*stream))
            return thisSource.passOn(err);
        setColor(name, scratch);
    }

    // A load without "Default" leaves the default transparent black (and logs the miss).
    CColor* fresh = new CColor;
    // The default is replaced before the lookup, so a load without Default makes findColor return
    // this fresh colour itself.
    defaultColor.set(fresh);
    const CColor* found = findColor(CString("Default"), 0.0);
    // found is fresh exactly when Default is missing, and then there is nothing to copy.
    if (found != fresh)
        *fresh = *found;

    int familyCount = 0;
    if (unsigned long err = readCount(stream, familyCount))
        return thisSource.passOn(err);
    if (!countFits(stream, familyCount, kMinFamilyBytes, kMaxFamilies))
        return thisSource.raise("@korstr_CPalette_loadSetFromStream_FamilyCount Invalid family count %1 "
                                "(at most %2, each at least %3 bytes).",
                                itos(familyCount), itos(kMaxFamilies), itos(kMinFamilyBytes));
    for (int i = 0; i < familyCount; ++i) {
        CString name;
        if (unsigned long err = stream->readString(name))
            return thisSource.passOn(err);
        int variants = 0;
        if (unsigned long err = readCount(stream, variants))
            return thisSource.passOn(err);
        // Each family needs at least one member; with 1, any level picks member 0.
        if (variants < 1 || variants > kMaxVariants)
            return thisSource.raise("@korstr_CPalette_loadSetFromStream_VariantCount Invalid variant count %1 "
                                    "of family '%2' (1 to %3).",
                                    itos(variants), name, itos(kMaxVariants));
        setFamily(name, variants);
    }
    return 0;
}

// Writes the layout loadSetFromStream reads: version 1, the colour count and each name with its
// colour, then the family count and each name with its variant count.
unsigned long CPalette::storeSetToStream(COutputStream* stream) {
    if (unsigned long err = stream->writeInt32(1))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(colors.getCount()))
        return thisSource.passOn(err);
    for (const auto& entry : colors) {
        if (unsigned long err = stream->writeString(entry.key))
            return thisSource.passOn(err);
        if (unsigned long err = entry.value->writeToStream(*stream))
            return thisSource.passOn(err);
    }
    if (unsigned long err = stream->writeInt32(families.getCount()))
        return thisSource.passOn(err);
    for (const auto& entry : families) {
        if (unsigned long err = stream->writeString(entry.key))
            return thisSource.passOn(err);
        if (unsigned long err = stream->writeInt32(entry.value))
            return thisSource.passOn(err);
    }
    return 0;
}

const CColor* CPalette::findColor(const CString& name, double level) const {
    // A member name is looked up as any name is; were it a family again, its
    // member at level 0 would follow. Each step names a longer family, so the walk ends.
    CString current = name;
    for (;;) {
        if (const auto* node = colors.findNode(current))
            return node->value.get();
        const auto* family = families.findNode(current);
        if (family == nullptr)
            break;
        // The level picks the member nearest to level × (count − 1). With an "Accent" family of 5,
        // level 0.5 gives round(2.0) = 2 and the name "Accent|2". A level outside 0 to 1 gives an
        // index outside the family: level 2 gives "Accent|8", which then misses. A NaN level fails
        // the finite test and stops the walk.
        const double member = std::round(level * (family->value - 1));
        if (!std::isfinite(member) || member < INT_MIN || member > INT_MAX)
            break;
        current = current + "|" + itos(static_cast<int>(member), 0, 10);
        level = 0.0;
    }
    // The log names the last name tried, such as "Accent|2", not necessarily the one asked for.
    logMissing(current);
    return defaultColor.get();
}

} // namespace kor
