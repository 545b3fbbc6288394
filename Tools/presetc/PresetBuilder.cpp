// Preset items made through the product's parameter definitions (PresetBuilder.h).
#include "PresetBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

using namespace kor;

namespace presetc {

namespace {

// Byte container for exported storage, records and blocks; getCapacity serves as its byte count
// throughout.
typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

// Display texts are compared in this ASCII form.
std::string text(const CString& s) { return std::string(s.convertToASCII().c_str()); }

// The chain's lines, one after another, and the chain released.
std::string takeChain(unsigned long code) {
    // Code 0 means no error and gives an empty string. Otherwise the info's lines are joined with
    // " / ", so lines "a" and "b" give "a / b". The code is released, so it must not be used after
    // this call.
    std::string out;
    if (code == 0)
        return out;
    const CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    for (int i = 0; i < info->lines.getCount(); ++i)
        out += (i > 0 ? " / " : "") + text(info->lines[i]);
    CErrorCodeInfo::release(code);
    return out;
}

// %.17g prints enough significant digits to tell any two doubles apart, so a read-back mismatch
// never shows two equal-looking numbers.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// The classes that a description's parameter definitions and converters need; every
// other tag loads as a plain object.
template <class T>
void registerClass(const char* tag) {
    // One handler table per class, made on first use and kept for the program's life. A creator is
    // registered only when none exists for the tag, so several PresetBuilders register each tag
    // once. The code returned by registering is released without being inspected.
    static CObjectHandlers* table = [] {
        auto* t = new CObjectHandlers;
        T::registerHandlers(*t);
        return t;
    }();
    if (CObject::Creators.findNode(tag) == nullptr)
        CErrorCodeInfo::release(CObject::registerCreator(tag, &T::create, table));
}

void registerClasses() {
    registerClass<CObject>("core:object");
    registerClass<CAudioParamDef>("audio:param");
    registerClass<CAudioParamConverterBW>("audio:cvt-bw");
    registerClass<CAudioParamConverterEnum>("audio:cvt-enum");
    registerClass<CAudioParamConverterFreq>("audio:cvt-freq");
    registerClass<CAudioParamConverterGain>("audio:cvt-gain");
    registerClass<CAudioParamConverterPercent>("audio:cvt-percent");
    registerClass<CAudioParamConverterRatio>("audio:cvt-ratio");
    registerClass<CAudioParamConverterReal>("audio:cvt-real");
    registerClass<CAudioParamConverterText>("audio:cvt-text");
    registerClass<CAudioParamConverterTime>("audio:cvt-time");
}

// Fills error and returns false, so callers can end with return fail(...).
bool fail(SourceError& error, int line, const std::string& message) {
    error.line = line;
    error.text = message;
    return false;
}

// One group's values as the item holds them: real values, or texts.
struct GroupValues {
    // elements counts elements, not values. reals, for real data, or texts, for string data, holds
    // elements times the element size entries.
    int elements = 0;
    std::vector<double> reals;
    std::vector<std::string> texts;
};

// The text an enumeration shows for a number beyond its state names.
const char* const kReserve = "Reserve";

// A value text read as the parameter reads it. Enumerations are read by their state
// names first (the converter itself reads numbers only); everything else, and an
// enumeration's number, by the converter's reading of definition texts.
bool readValue(const CAudioParamInfo& info, int position, const std::string& written, double& value) {
    // For an enumeration, the states from the rounded lower bound to the rounded upper bound are
    // tried, comparing each state's full display text with the word. The search is skipped when
    // the span exceeds 65536 and for the word "Reserve". Example: with bounds 0 and 2 and states
    // shown as Off, Low and High, "Low" gives 1. Any word that matches no state goes to
    // convertStringToRealInit, whose result counts only when it reports success and is finite.
    const CAudioParamConverter* converter = info.converters[position];
    const CString typed(written.c_str());
    if (dynamic_cast<const CAudioParamConverterEnum*>(converter) != nullptr && written != kReserve) {
        const double low = std::round(std::min(info.minValues[position], info.maxValues[position]));
        const double high = std::round(std::max(info.minValues[position], info.maxValues[position]));
        if (high - low <= 65536.0)
            for (double state = low; state <= high; state += 1.0)
                if (text(converter->convertRealToString(&info, position, state, nullptr,
                                                        CAudioParamConverter::kFormFull)) == written) {
                    value = state;
                    return true;
                }
    }
    bool ok = false;
    value = converter->convertStringToRealInit(&info, position, typed, &ok);
    return ok && std::isfinite(value);
}

// Checks one real value text and gives its value.
bool checkValue(const CAudioParamInfo& info, int position, const std::string& written, const std::string& parameter,
                int line, double& value, SourceError& error) {
    // A value must read, lie within the bounds (taken in either order), and have a full display
    // text that reads back to exactly the same double. Example: if a converter showed 0.123 as
    // "0.12", that text would read back as 0.12, and the value would be refused with both numbers
    // printed.
    if (!readValue(info, position, written, value))
        return fail(error, line, "'" + written + "' is no value of '" + parameter + "'");
    const CAudioParamConverter* converter = info.converters[position];
    const double low = std::min(info.minValues[position], info.maxValues[position]);
    const double high = std::max(info.minValues[position], info.maxValues[position]);
    auto shown = [&](double v) {
        return text(converter->convertRealToString(&info, position, v, nullptr, CAudioParamConverter::kFormFull));
    };
    if (value < low || value > high)
        return fail(error, line,
                    "'" + written + "' is outside the range of '" + parameter + "' (" + shown(low) + " to " +
                        shown(high) + ")");
    const std::string display = shown(value);
    double again = 0.0;
    const bool readsBack = readValue(info, position, display, again);
    // An enumeration shows the numbers beyond its state names as "Reserve", which
    // names no value: those numbers are written as numbers, which read exactly.
    if (display == kReserve && dynamic_cast<const CAudioParamConverterEnum*>(converter) != nullptr)
        return true;
    if (!readsBack || again != value)
        return fail(error, line,
                    "'" + written + "' does not read back: '" + parameter + "' shows it as '" + display +
                        "', which reads as " + number(again) + ", not " + number(value));
    return true;
}

} // namespace

// Runs registration in every constructor; registerClass skips tags that already have a creator.
PresetBuilder::PresetBuilder() { registerClasses(); }

// SharedObject is restored only when this builder installed its own root. loadDescription installs
// it even when the load then fails, and the root is released only after the previous object is
// back in place.
PresetBuilder::~PresetBuilder() {
    if (m_shared != nullptr) {
        CObject::SharedObject = m_previousShared;
        m_shared->release();
    }
}

// One description per builder: a second call is refused, even after a failed load, because
// m_shared stays set. The new root is installed as CObject::SharedObject before loading, and the
// previous object is kept for the destructor. m_groupCount comes from the project's
// plugin-group-count, is 8 when that attribute is absent and never below 1, and is left unchanged
// when there is no project object.
bool PresetBuilder::loadDescription(const std::string& path, std::string& error) {
    if (m_shared != nullptr) {
        error = "a description is loaded already";
        return false;
    }
    m_previousShared = CObject::SharedObject;
    m_shared = new CObject;
    CObject::SharedObject = m_shared;
    m_shared->initRoot();
    if (unsigned long code = m_shared->loadXMLData(CString(path.c_str()), true)) {
        error = takeChain(code);
        return false;
    }
    if (const CObject* project = m_shared->findObjectInternal(CString("project")))
        m_groupCount = std::max(1, project->getIntAttribute(CString("plugin-group-count"), 8));
    return true;
}

namespace {

// The values an item gives its parameter, group by group, checked.
bool itemValues(const CAudioParamInfo& info, const SourceItem& item, int groups, std::vector<GroupValues>& out,
                SourceError& error) {
    // Group g takes its defaults from default group g, or from the last one when there are fewer
    // default groups than groups; build has already ensured there is at least one. The element
    // count is the defaults' capacity divided by the element size, so 6 values of size 2 make 3
    // elements. A default item copies the defaults, looking texts up by index in defData.
    // Otherwise a single given group serves every group, and counts must match exactly. Real
    // values are checked one by one; texts are taken as written.
    const int size = info.storageInfo.elementSize;
    const bool strings = info.storageInfo.dataType != CAudioParamStorageInfo::kRealData;
    const int defGroups = info.defValues.getCount();
    out.assign(groups, GroupValues());
    for (int g = 0; g < groups; ++g) {
        const CAudioParamInfo::CValueArray& defaults = info.defValues[std::min(g, defGroups - 1)];
        const int defElements = size > 0 ? defaults.getCapacity() / size : 0;
        GroupValues& group = out[g];
        group.elements = defElements;
        if (item.isDefault) {
            for (int v = 0; v < defaults.getCapacity(); ++v) {
                if (strings)
                    group.texts.push_back(text(info.defData.getString(static_cast<int>(std::lround(defaults[v])))));
                else
                    group.reals.push_back(defaults[v]);
            }
            continue;
        }
        // item.groups.size() is 1 or groups here, because build refused every other count.
        const SourceGroup& given = item.groups.size() == 1 ? item.groups[0] : item.groups[g];
        if (static_cast<int>(given.size()) != defElements)
            return fail(error, item.line,
                        "'" + item.parameterName + "' has " + std::to_string(defElements) + " element" +
                            (defElements == 1 ? "" : "s") + " in group " + std::to_string(g) + ", " +
                            std::to_string(given.size()) + " given");
        for (const SourceElement& element : given) {
            if (static_cast<int>(element.size()) != size)
                return fail(error, item.line,
                            "an element of '" + item.parameterName + "' has " + std::to_string(size) +
                                " position" + (size == 1 ? "" : "s") + ", " + std::to_string(element.size()) +
                                " given");
            for (int p = 0; p < size; ++p) {
                if (strings) {
                    group.texts.push_back(element[p]);
                    continue;
                }
                double value = 0.0;
                if (!checkValue(info, p, element[p], item.parameterName, item.line, value, error))
                    return false;
                group.reals.push_back(value);
            }
        }
    }
    return true;
}

// Gives a parameter the values, group by group.
void applyValues(CAudioParam& param, const std::vector<GroupValues>& groups) {
    // Each group replaces its elements starting from element 0. For string data the texts go into
    // a per-group item table, and values carries their indices into it. A group with no values
    // passes a null pointer.
    const CAudioParamStorageInfo layout = param.values.info;
    for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
        const GroupValues& group = groups[g];
        CAudioParamData items;
        std::vector<double> values = group.reals;
        if (layout.dataType != CAudioParamStorageInfo::kRealData) {
            values.clear();
            for (const std::string& t : group.texts)
                values.push_back(static_cast<double>(items.addString(CString(t.c_str()))));
        }
        CAudioParamChangeData change;
        change.group = g;
        change.firstElement = 0;
        change.count = group.elements;
        change.replace = 1;
        change.source = &param;
        change.setInfo(layout);
        change.values = values.empty() ? nullptr : values.data();
        change.items = &items;
        param.setElements(change, nullptr, CAudioParamDist());
    }
}

// Whether the parameter holds exactly the values.
bool holds(const CAudioParam& param, const std::vector<GroupValues>& groups, std::string& difference) {
    // Compares the group count, each group's element count, then every value exactly: doubles with
    // ==, strings by the text their stored index names. difference describes the first mismatch.
    const CAudioParamStorage& values = param.values;
    if (values.getGroupCount() != static_cast<int>(groups.size())) {
        difference = std::to_string(values.getGroupCount()) + " groups read back, " +
                     std::to_string(groups.size()) + " written";
        return false;
    }
    const int size = values.info.elementSize;
    for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
        if (values.getElementCount(g) != groups[g].elements) {
            difference = "group " + std::to_string(g) + " reads back with another element count";
            return false;
        }
        const double* read = values.getGroupValues(g);
        for (int v = 0; v < groups[g].elements * size; ++v) {
            const bool same = values.isStringData() ? text(values.getString(read[v])) == groups[g].texts[v]
                                                    : read[v] == groups[g].reals[v];
            if (!same) {
                difference = "value " + std::to_string(v) + " of group " + std::to_string(g) + " reads back changed";
                return false;
            }
        }
    }
    return true;
}

// The exported form with its stored path replaced.
bool withStoredPath(const ByteBuffer& exported, const CString& path, ByteBuffer& out) {
    // The export starts with a string. It is read, and the new path is written in its place,
    // followed by the rest of the bytes unchanged: when that string takes 20 of 100 bytes, the
    // other 80 follow the new path. Any read or write error releases its code and gives false.
    CMemoryReader reader(exported.getData(), exported.getCapacity());
    CString original;
    long long position = 0;
    if (unsigned long code = reader.readString(original)) {
        CErrorCodeInfo::release(code);
        return false;
    }
    reader.getPosition(position);
    CMemoryWriteBuffer writer;
    unsigned long code = writer.writeString(path);
    if (code == 0 && exported.getCapacity() > position)
        code = writer.write(exported.getData() + position, exported.getCapacity() - static_cast<int>(position));
    if (code != 0) {
        CErrorCodeInfo::release(code);
        return false;
    }
    writer.exportToBuffer(out);
    return true;
}

} // namespace

// Every item is looked up as <definitions>.<parameterName> and must be storable with default
// values. Its group count is 1 for a single-group parameter, else the larger of m_groupCount and
// the default group count. With 8 and one default group, an item gives either 1 group, used for
// all 8, or exactly 8. The first failure returns with its line, and block changes only on success.
bool PresetBuilder::build(const SourceFile& source, std::vector<uint8_t>& block, SourceError& error) {
    if (m_shared == nullptr)
        return fail(error, 0, "no description loaded");
    CAudioPresetBankList list;
    list.banks.setItemCount(static_cast<int>(source.banks.size()));
    for (size_t b = 0; b < source.banks.size(); ++b) {
        const SourceBank& sourceBank = source.banks[b];
        CAudioPresetBank& bank = list.banks[static_cast<int>(b)];
        bank.name = CString(sourceBank.name.c_str());
        bank.resize(static_cast<int>(sourceBank.presets.size()));
        for (size_t p = 0; p < sourceBank.presets.size(); ++p) {
            const SourcePreset& sourcePreset = sourceBank.presets[p];
            CAudioPreset& preset = bank.getPreset(static_cast<int>(p));
            // Preset names are stored as "<registryId>:<name>".
            preset.name = CString((source.registryId + ":" + sourcePreset.name).c_str());
            for (const SourceItem& item : sourcePreset.items) {
                const std::string definitionPath = source.definitions + "." + item.parameterName;
                auto* definition =
                    dynamic_cast<CAudioParamDef*>(m_shared->findObjectInternal(CString(definitionPath.c_str())));
                if (definition == nullptr)
                    return fail(error, item.line, "no parameter definition '" + definitionPath + "'");
                const CAudioParamInfo& info = definition->info;
                if (!info.isStorable)
                    return fail(error, item.line,
                                "'" + item.parameterName + "' is not storable: a preset never sets it");
                if (info.defValues.getCount() == 0)
                    return fail(error, item.line, "'" + item.parameterName + "' has no default values");
                const int groups = info.isSingleGroup ? 1 : std::max(m_groupCount, info.defValues.getCount());
                if (!item.isDefault && item.groups.size() != 1 && static_cast<int>(item.groups.size()) != groups)
                    return fail(error, item.line,
                                "'" + item.parameterName + "' has " + std::to_string(groups) + " group" +
                                    (groups == 1 ? "" : "s") + ", " + std::to_string(item.groups.size()) +
                                    " given");
                std::vector<GroupValues> values;
                if (!itemValues(info, item, groups, values, error))
                    return false;

                // The parameter as the plug-in makes it, given the values, exported.
                CAudioParam param;
                // The parameter is set up from the definition, given the checked values, then
                // exported in its stored form.
                param.assignParamInfo(info, nullptr, CAudioParamDist());
                applyValues(param, values);
                ByteBuffer exported;
                param.exportStorage(exported, nullptr, -1);
                CAudioPresetItem& stored = preset.items.insertNode(CString(item.storedName.c_str()))->value;
                const std::string storedPath = source.definitions + "." + item.storedName;
                // When the stored name differs, the export's leading path is rewritten to
                // <definitions>.<storedName>; otherwise the export is kept as it is.
                if (item.storedName == item.parameterName)
                    stored.data = exported;
                else if (!withStoredPath(exported, CString(storedPath.c_str()), stored.data))
                    return fail(error, item.line, "the exported values of '" + item.parameterName + "' do not read");

                // Read back as activation reads it.
                CAudioParam check;
                check.assignParamInfo(info, nullptr, CAudioParamDist());
                // Imports stored.data, the exact bytes that go into the preset, so a rewritten
                // path is checked too.
                if (unsigned long code = check.importStorage(stored.data, nullptr, false, CAudioParamDist(), -1, -1))
                    return fail(error, item.line, "the item does not read back: " + takeChain(code));
                std::string difference;
                if (!holds(check, values, difference))
                    return fail(error, item.line, "the item does not read back: " + difference);
            }
        }
    }

    // The record, and the block around it.
    CMemoryWriteBuffer record;
    // A list source exports the whole bank list; any other source exports only the first bank. The
    // tag chosen below must match when the block is read back.
    unsigned long code = source.isList ? list.exportData(record) : list.banks[0].exportData(record);
    ByteBuffer payload;
    record.exportToBuffer(payload);
    CMemoryWriteBuffer stream;
    const int blockTag = source.isList ? tag("alst") : tag("abnk");
    // Compression runs only if the record exported, so the one check below reports either failure.
    if (code == 0)
        code = stream.writeCompressedData(payload, blockTag);
    if (code != 0)
        return fail(error, source.formatLine, "the block cannot be written: " + takeChain(code));
    ByteBuffer bytes;
    stream.exportToBuffer(bytes);

    // The block read back whole: one record that ends where the payload ends and
    // writes again to the same bytes.
    CMemoryReader reader(bytes.getData(), bytes.getCapacity());
    ByteBuffer readPayload;
    // Decompresses with the same tag and imports into a fresh list or bank. The import must stop
    // exactly at the payload's end, and exporting again must give the payload byte for byte.
    code = reader.readCompressedData(readPayload, blockTag);
    CMemoryReader records(readPayload.getData(), readPayload.getCapacity());
    CAudioPresetBankList readList;
    CAudioPresetBank readBank;
    if (code == 0)
        code = source.isList ? readList.importData(records) : readBank.importData(records);
    if (code != 0)
        return fail(error, source.formatLine, "the block does not read back: " + takeChain(code));
    long long end = 0;
    records.getPosition(end);
    CMemoryWriteBuffer again;
    code = source.isList ? readList.exportData(again) : readBank.exportData(again);
    ByteBuffer againBytes;
    again.exportToBuffer(againBytes);
    if (code != 0 || end != payload.getCapacity() || againBytes.getCapacity() != payload.getCapacity() ||
        !std::equal(payload.getData(), payload.getData() + payload.getCapacity(), againBytes.getData())) {
        CErrorCodeInfo::release(code);
        return fail(error, source.formatLine, "the block does not read back to the same record");
    }
    // Only now is block filled, with the compressed stream.
    block.assign(bytes.getData(), bytes.getData() + bytes.getCapacity());
    return true;
}

} // namespace presetc
