/*
 * Fills, stores and moves a parameter description. Definition texts go through parseConverterNames
 * first, since parseMinMaxValues and pushDefValue convert each position through converters[p].
 * parseDefValues feeds every token to pushDefValue, which grows defValues group by group and
 * element by element. store writes the data set; load reads one into a scratch description through
 * loadBody and copies it in with assign only when every check passes. copyFrom and takeOver share
 * copyPlainFields and differ in whether the source keeps its arrays.
 */
#include "Audio/Params/CAudioParamInfo.h"

#include <cmath>
#include <climits>
#include <utility>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioStreamLimits.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Objects/CObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamInfo")

namespace {

// The id that a string value holds: the value rounded half away from zero, or 0
// (which names no item) for a value that is no id at all.
int valueToId(double value) {
    // NaN fails both comparisons, and values below 1 or above INT_MAX give 0; 2.5 rounds to 3 and
    // 0.4 to 0.
    const double rounded = std::round(value);
    if (!(rounded >= 1.0 && rounded <= static_cast<double>(INT_MAX)))
        return 0;
    return static_cast<int>(rounded);
}

} // namespace

int CAudioParamInfo::getDefElementCount(int group) const {
    if (group < 0 || group >= defValues.getCount() || storageInfo.elementSize < 1)
        return 0;
    // The group's buffer capacity is its length in doubles, so 6 doubles of element size 2 hold 3
    // elements; a bad group or a size below 1 gives 0.
    return defValues[group].getCapacity() / storageInfo.elementSize;
}

// --- Parsing a definition's texts ---

unsigned long CAudioParamInfo::parseConverterNames() {
    static const CString prefix("audio.paramcvt.");
    for (int i = 0; i < converterNames.getCount(); ++i) {
        const CString& converterName = converterNames[i];
        CAudioParamConverter* converter = nullptr;
        // An empty name, or a missing shared tree, leaves converter null and fails like an unknown
        // name. A name "/a.b" looks up "a.b"; "x" looks up "audio.paramcvt.x".
        if (!converterName.empty() && CObject::SharedObject != nullptr) {
            const CString path =
                converterName.charAt(0) == '/' ? converterName.substr(1, -1) : prefix + converterName;
            converter = dynamic_cast<CAudioParamConverter*>(CObject::SharedObject->findObjectInternal(path));
        }
        if (converter == nullptr)
            return thisSource.raise(
                "@korstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
                "'%1' not found.",
                converterName);
        converters.add(converter);
    }
    // Extra names are allowed, but each position up to the element size needs a converter.
    if (converters.getCount() < storageInfo.elementSize)
        return thisSource.raise(
            "@korstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            itos(converters.getCount()), itos(storageInfo.elementSize));
    return 0;
}

unsigned long CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText) {
    const int size = storageInfo.elementSize;
    // String values are item ids, so every position spans 0 to kStringMaxValue and both texts are
    // ignored.
    if (isStringData()) {
        minValues.setItemCount(size);
        maxValues.setItemCount(size);
        for (int p = 0; p < size; ++p) {
            minValues[p] = 0.0;
            maxValues[p] = kStringMaxValue;
        }
        return 0;
    }
    // Every position needs its converter; parseConverterNames has made sure of it.
    if (converters.getCount() < size)
        return thisSource.raise(
            "@korstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            itos(converters.getCount()), itos(size));

    CStructArray<CString, 32> pieces;
    // Empty pieces from repeated blanks are dropped; pieces beyond the element size are ignored.
    minText.split(pieces, ' ', true);
    if (pieces.getCount() < size)
        return thisSource.raise(
            "@korstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMin Not enough minimum values defined "
            "%1 (should be %2).",
            itos(pieces.getCount()), itos(size));
    minValues.setItemCount(size);
    for (int p = 0; p < size; ++p)
        minValues[p] = converters[p]->convertStringToRealInit(this, p, pieces[p], nullptr);

    maxText.split(pieces, ' ', true);
    if (pieces.getCount() < size)
        return thisSource.raise(
            "@korstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMax Not enough maximum values defined "
            "%1 (should be %2).",
            itos(pieces.getCount()), itos(size));
    // maxValues is rebuilt by add so that maxValues[p] exists for the range check. A zero range
    // fails at the first such position, with minValues already replaced.
    maxValues.setItemCount(0);
    for (int p = 0; p < size; ++p) {
        maxValues.add(converters[p]->convertStringToRealInit(this, p, pieces[p], nullptr));
        if (maxValues[p] - minValues[p] == 0.0)
            return thisSource.raise(
                "@korstr_CAudioParamInfo_convertMinMaxValues_Zero Zero default min-max values difference "
                "detected in element %1.",
                itos(p));
    }
    return 0;
}

unsigned long CAudioParamInfo::parseDefValues(const CString& text) {
    const int length = text.length();
    int group = 0;
    int element = 0;
    int position = 0;
    int tokenStart = 0;
    // The loop runs one step past the text and treats the end as ";", so the last token is pushed
    // by the same code as the others.
    for (int i = 0; i <= length; ++i) {
        const int32_t c = i < length ? text.charAt(i) : ';';
        if (c != '*' && c != ',' && c != ';')
            continue;
        const bool atEnd = i == length;
        // An empty token, as in "1,,2" or after a trailing separator, is an error.
        if (i == tokenStart || !pushDefValue(text.substr(tokenStart, i - tokenStart), group, element, position))
            return thisSource.raise(
                "@korstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.");
        // A "," or ";" or the end must close an element at its last position. With element size 2,
        // "1*2,3*4;5*6" gives group 0 the elements (1,2) and (3,4) and group 1 the element (5,6).
        // "1,2" fails at the first ",".
        if (c != '*' && position != storageInfo.elementSize - 1)
            return thisSource.raise(
                "@korstr_CAudioParamInfo_parseDefValues_NoElements Not enough default elements at pos %1.",
                itos(i));
        if (atEnd)
            return 0;
        if (c == '*') {
            ++position;
        } else if (c == ',') {
            ++element;
            position = 0;
        } else {
            ++group;
            element = 0;
            position = 0;
        }
        tokenStart = i + 1;
    }
    return 0;
}

bool CAudioParamInfo::pushDefValue(const CString& text, int group, int element, int position) {
    const int size = storageInfo.elementSize;
    // A group equal to the group count appends a group; anything larger, or a position outside the
    // element, fails.
    if (position < 0 || position >= size || group < 0 || group > defValues.getCount() || element < 0)
        return false;
    // The element must be held already or be the next one; its array may not grow
    // beyond the cap on default values.
    const long long elementStart = static_cast<long long>(element) * size;
    const int held = group < defValues.getCount() ? defValues[group].getCapacity() : 0;
    // Element starts are computed in 64 bits, so element x S cannot overflow. With S 2 and a group
    // holding 4 doubles, element 2 (start 4) grows it to 6, element 1 (start 2) writes in place,
    // and element 3 (start 6) fails.
    if (elementStart > held || elementStart + size > kMaxDefaultValues)
        return false;

    double value = 0.0;
    if (isStringData()) {
        // A string default is stored as an item of defData and held as its id; id 0 means the
        // string was not added.
        const int id = defData.addString(text);
        if (id == 0)
            return false;
        value = static_cast<double>(id);
    } else {
        if (position >= converters.getCount())
            return false;
        bool ok = false;
        // Each position converts through its own converter, which reports through ok whether the
        // text parsed.
        value = converters[position]->convertStringToRealInit(this, position, text, &ok);
        if (!ok)
            return false;
    }

    // A group is appended only after conversion succeeds, so a failed push adds no empty group.
    if (group == defValues.getCount())
        defValues.add();
    CValueArray& values = defValues[group];
    if (values.getCapacity() == elementStart) {
        const int grown = static_cast<int>(elementStart + size);
        values.realloc(grown);
        // The other positions of the new element read 0 until they are pushed.
        for (int i = static_cast<int>(elementStart); i < grown; ++i)
            values[i] = 0.0;
    }
    values[static_cast<int>(elementStart) + position] = value;
    return true;
}

// --- Data set ---

unsigned long CAudioParamInfo::store(COutputStream& out) const {
    // A description that is not valid is written as the single version 0.
    if (!valid) {
        if (unsigned long error = out.writeInt32(0))
            return thisSource.passOn(error);
        return 0;
    }
    const int size = storageInfo.elementSize;
    // The leading 1 is the data set version that load expects.
    const int header[] = {1, isGlobal, isStorable, isPersistent, isDiscrete, isSingleGroup};
    for (int field : header)
        if (unsigned long error = out.writeInt32(field))
            return thisSource.passOn(error);
    for (const CString* text : {&visualName, &name, &registryName})
        if (unsigned long error = out.writeString(*text))
            return thisSource.passOn(error);
    for (int field : {size, storageInfo.dataType, storageInfo.revision})
        if (unsigned long error = out.writeInt32(field))
            return thisSource.passOn(error);
    for (int p = 0; p < size; ++p) {
        // Positions without a name or range write an empty name or 0.0, so the data set always has
        // S entries.
        const CString& converterName = p < converterNames.getCount() ? converterNames[p] : CString::EmptyString;
        if (unsigned long error = out.writeString(converterName))
            return thisSource.passOn(error);
        if (unsigned long error = out.writeDouble(p < minValues.getCount() ? minValues[p] : 0.0))
            return thisSource.passOn(error);
        if (unsigned long error = out.writeDouble(p < maxValues.getCount() ? maxValues[p] : 0.0))
            return thisSource.passOn(error);
    }
    const int groups = defValues.getCount();
    if (unsigned long error = out.writeInt32(groups))
        return thisSource.passOn(error);

    if (!isStringData()) {
        for (int g = 0; g < groups; ++g) {
            const int elements = getDefElementCount(g);
            if (unsigned long error = out.writeInt32(elements))
                return thisSource.passOn(error);
            const CValueArray& values = defValues[g];
            for (int i = 0; i < elements * size; ++i)
                if (unsigned long error = out.writeDouble(values[i]))
                    return thisSource.passOn(error);
        }
        return 0;
    }

    // String data: the items first, renumbered 1..N in value order, then the groups
    // that refer to them.
    CAudioParamData items;
    // The item list must precede the groups but is built while walking them. The group records are
    // therefore collected in memory and appended after items.store.
    CMemoryWriteBuffer groupPart;
    for (int g = 0; g < groups; ++g) {
        const CValueArray& values = defValues[g];
        const int count = values.getCapacity();
        if (unsigned long error = groupPart.writeInt32(count))
            return thisSource.passOn(error);
        for (int i = 0; i < count; ++i) {
            // copyItem copies the defData item that the value names into items and yields its id
            // there; 0 means the value names no item of defData.
            const int id = items.copyItem(valueToId(values[i]), &defData);
            if (id == 0)
                return thisSource.raise(
                    "@korstr_CAudioParamInfo_store_ItemError Default value %1 names no string item.",
                    ftos(values[i], 0));
            if (unsigned long error = groupPart.writeInt32(id))
                return thisSource.passOn(error);
        }
    }
    if (unsigned long error = items.store(out))
        return thisSource.passOn(error);
    if (unsigned long error = groupPart.exportToResource(out))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CAudioParamInfo::load(CInputStream& in) {
    int version = 0;
    if (unsigned long error = in.readInt32(version))
        return thisSource.passOn(error);
    // Version 0 clears valid and leaves every other field as it was.
    if (version == 0) {
        valid = 0;
        return 0;
    }
    if (version != 1)
        return thisSource.raise("@korstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                                itos(version));
    // The data set comes from outside: read it into a description of its own and
    // take it over only when it is complete and consistent.
    CAudioParamInfo loaded;
    // loadBody has added this source's line to its failures already.
    if (unsigned long error = loaded.loadBody(in))
        return error;
    loaded.valid = 1;
    // assign copies every field of loaded, converters included, and with it valid at 1.
    assign(loaded);
    return 0;
}

unsigned long CAudioParamInfo::loadBody(CInputStream& in) {
    int32_t* flags[] = {&isGlobal, &isStorable, &isPersistent, &isDiscrete, &isSingleGroup};
    for (int32_t* flag : flags) {
        int value = 0;
        if (unsigned long error = in.readInt32(value))
            return thisSource.passOn(error);
        *flag = value != 0 ? 1 : 0;
    }
    for (CString* text : {&visualName, &name, &registryName})
        if (unsigned long error = in.readString(*text))
            return thisSource.passOn(error);
    int size = 0;
    if (unsigned long error = in.readInt32(size))
        return thisSource.passOn(error);
    if (unsigned long error = in.readInt32(storageInfo.dataType))
        return thisSource.passOn(error);
    if (unsigned long error = in.readInt32(storageInfo.revision))
        return thisSource.passOn(error);
    // Every position takes at least 20 bytes (name length and two doubles); string
    // values are single item ids.
    if (size < 1 || size > kMaxElementSize || (isStringData() && size != 1) || !streamHasBytes(in, 20LL * size))
        return thisSource.raise("@korstr_CAudioParamInfo_load_SizeError Invalid element size %1.",
                                itos(size));
    storageInfo.elementSize = size;

    for (int p = 0; p < size; ++p) {
        CString& converterName = converterNames.add();
        double minimum = 0.0;
        double maximum = 0.0;
        if (unsigned long error = in.readString(converterName))
            return thisSource.passOn(error);
        if (unsigned long error = in.readDouble(minimum))
            return thisSource.passOn(error);
        if (unsigned long error = in.readDouble(maximum))
            return thisSource.passOn(error);
        minValues.add(minimum);
        maxValues.add(maximum);
    }
    // The loaded converter names are resolved against this process's shared tree; a name it lacks
    // fails the load.
    if (unsigned long error = parseConverterNames())
        return thisSource.passOn(error);

    int groups = 0;
    if (unsigned long error = in.readInt32(groups))
        return thisSource.passOn(error);
    // Each group needs at least its 4-byte count, so a group count cannot outrun the stream.
    if (groups < 0 || groups > kMaxGroups || !streamHasBytes(in, 4LL * groups))
        return thisSource.raise("@korstr_CAudioParamInfo_load_GroupCountError Invalid group count %1.",
                                itos(groups));

    long long total = 0;
    if (!isStringData()) {
        for (int g = 0; g < groups; ++g) {
            int elements = 0;
            if (unsigned long error = in.readInt32(elements))
                return thisSource.passOn(error);
            // count and total are 64-bit, so elements x S cannot overflow, and total bounds all
            // groups together. Two groups of 600000 real values each exceed kMaxDefaultValues at
            // the second.
            const long long count = static_cast<long long>(elements) * size;
            total += count;
            if (elements < 0 || total > kMaxDefaultValues || !streamHasBytes(in, 8 * count))
                return thisSource.raise(
                    "@korstr_CAudioParamInfo_load_ElementCountError Invalid element count %1.",
                    itos(elements));
            CValueArray& values = defValues.add();
            values.realloc(static_cast<int>(count));
            for (int i = 0; i < count; ++i)
                if (unsigned long error = in.readDouble(values[i]))
                    return thisSource.passOn(error);
        }
        return 0;
    }

    // The stream's item list is read into items, then each id a group names is copied into
    // defData. The stored values are therefore ids of defData, not of the stream.
    CAudioParamData items;
    if (unsigned long error = items.load(in))
        return thisSource.passOn(error);
    for (int g = 0; g < groups; ++g) {
        int elements = 0;
        if (unsigned long error = in.readInt32(elements))
            return thisSource.passOn(error);
        // String data has one position per element, so the element count is the value count.
        total += elements;
        if (elements < 0 || total > kMaxDefaultValues || !streamHasBytes(in, 4LL * elements))
            return thisSource.raise(
                "@korstr_CAudioParamInfo_load_ElementCountError Invalid element count %1.", itos(elements));
        CValueArray& values = defValues.add();
        values.realloc(elements);
        for (int i = 0; i < elements; ++i) {
            int id = 0;
            if (unsigned long error = in.readInt32(id))
                return thisSource.passOn(error);
            const int copied = defData.copyItem(id, &items);
            if (copied == 0)
                return thisSource.raise(
                    "@korstr_CAudioParamInfo_load_ItemError Unknown item id %1 in default values.", itos(id));
            values[i] = static_cast<double>(copied);
        }
    }
    return 0;
}

void CAudioParamInfo::assign(const CAudioParamInfo& source) {
    if (&source == this)
        return;
    if (!source.valid) {
        valid = 0;
        return;
    }
    copyFrom(source);
    valid = 1;
}

namespace {

// The layout and the flags: what copyFrom and takeOver copy alike.
void copyPlainFields(CAudioParamInfo& to, const CAudioParamInfo& from) {
    to.storageInfo = from.storageInfo;
    to.isGlobal = from.isGlobal;
    to.isStorable = from.isStorable;
    to.isPersistent = from.isPersistent;
    to.isDiscrete = from.isDiscrete;
    to.isSingleGroup = from.isSingleGroup;
}

} // namespace

void CAudioParamInfo::copyFrom(const CAudioParamInfo& source) {
    if (&source == this)
        return;
    copyPlainFields(*this, source);
    visualName = source.visualName;
    name = source.name;
    registryName = source.registryName;
    converterNames = source.converterNames;
    converters = source.converters;
    maxValues = source.maxValues;
    minValues = source.minValues;
    defValues = source.defValues;
    defData.assign(source.defData);
    // valid is copied too, so a copy of a definition's description that is not marked valid stays
    // not valid.
    valid = source.valid;
}

void CAudioParamInfo::takeOver(CAudioParamInfo& source) {
    if (&source == this)
        return;
    copyPlainFields(*this, source);
    visualName = std::move(source.visualName);
    name = std::move(source.name);
    registryName = std::move(source.registryName);
    converterNames.takeOver(source.converterNames);
    converters.takeOver(source.converters);
    maxValues.takeOver(source.maxValues);
    minValues.takeOver(source.minValues);
    defValues.takeOver(source.defValues);
    // defData is copied and then emptied in the source, not moved.
    defData.assign(source.defData);
    source.defData.empty();
    valid = source.valid;
    source.valid = 0;
}

} // namespace kor
