// Coverage-guided fuzzing of the parameter descriptions and the value converters:
// everything there that reads outside input (data sets from messages, data item
// lists, typed and host texts, definition texts) and every conversion of arbitrary
// doubles. The first byte picks the mode:
//   0: the rest is a parameter info data set; one that loads must store, load again
//      and store the same bytes;
//   1: the rest is a data item list; one that loads must store, load again and
//      store the same bytes;
//   2: the rest is a text (32-bit characters when the second byte is odd), given to
//      every converter as typed and definition text, to the default-value grammar
//      and to the range texts;
//   3: the rest is a run of doubles (8 bytes each) converted by every converter in
//      every form and both automation directions, and named as notes.
// Error chains are released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CValueConverter.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Objects/CObject.h"
#include "Support/ConverterClasses.h"

using namespace kor;

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

bool ok(unsigned long code) {
    CErrorCodeInfo::release(code);
    return code == 0;
}

struct Converter {
    const char* name;
    CAudioParamConverter* object;
};

// One converter of each kind under "audio.paramcvt" of a shared root that lives for
// the whole run.
Converter gConverters[] = {
    {"gain", nullptr},  {"freq", nullptr}, {"real", nullptr}, {"percent", nullptr}, {"time", nullptr},
    {"timelog", nullptr}, {"time-exact", nullptr}, {"text", nullptr}, {"bw", nullptr}, {"enum-filters-std", nullptr},
    {"ratio", nullptr},
};

void setUp() {
    kortest::registerConverterClasses();
    CObject* shared = new CObject;
    CObject::SharedObject = shared;
    shared->initRoot();
    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    if (!ok(shared->createChild(audio, "core:object", "audio", false, nullptr, nullptr)) ||
        !ok(audio->createChild(paramcvt, "core:object", "paramcvt", false, nullptr, nullptr)))
        std::abort();
    struct Made {
        const char* tag;
        const char* attributes[6][2];
    } made[] = {
        {"audio:cvt-gain", {{"decimals", "1"}, {"label", "dB"}}},
        {"audio:cvt-freq", {{"label", "Hz"}}},
        {"audio:cvt-real", {{"decimals", "2"}}},
        {"audio:cvt-percent", {{"label", "%"}}},
        {"audio:cvt-time", {{"is-log", "false"}, {"scale", "0.001"}}},
        {"audio:cvt-time", {{"is-log", "true"}, {"scale", "0.001"}}},
        {"audio:cvt-time", {{"is-exact", "true"}, {"is-precise", "true"}}},
        {"audio:cvt-text", {}},
        {"audio:cvt-bw", {{"label", "Oct"}}},
        {"audio:cvt-enum", {{"state-names", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass"}}},
        {"audio:cvt-ratio", {{"decimals", "1"}}},
    };
    for (size_t i = 0; i < sizeof(made) / sizeof(made[0]); ++i) {
        CMap<CString, CAttribute> attributes;
        for (const auto& pair : made[i].attributes)
            if (pair[0] != nullptr)
                attributes.insertNode(CString(pair[0]))->value.setString(pair[1]);
        CObject* object = nullptr;
        if (!ok(paramcvt->createChild(object, made[i].tag, gConverters[i].name, false, nullptr, &attributes)))
            std::abort();
        gConverters[i].object = dynamic_cast<CAudioParamConverter*>(object);
    }
}

void storeTo(const CAudioParamInfo& info, ByteBuffer& bytes) {
    CMemoryWriteBuffer out;
    if (!ok(info.store(out)))
        std::abort(); // a description that loaded always stores
    out.exportToBuffer(bytes);
}

// Every conversion of a value through every position of a description.
void exercise(const CAudioParamInfo& info, double value) {
    for (int p = 0; p < info.converters.getCount() && p < info.minValues.getCount(); ++p) {
        const CAudioParamConverter* c = info.converters[p];
        for (int form = 0; form < 3; ++form)
            c->convertRealToString(&info, p, value, &info.defData, form);
        c->convertRealToAutomation(&info, p, value);
        c->convertAutomationToReal(&info, p, value);
    }
}

void fuzzInfo(const uint8_t* data, size_t size) {
    CAudioParamInfo info;
    CMemoryReader in(data, static_cast<int>(size));
    if (!ok(info.load(in)) || !info.valid)
        return;
    ByteBuffer first;
    ByteBuffer second;
    storeTo(info, first);
    CAudioParamInfo again;
    CMemoryReader back(first.getData(), first.getCapacity());
    if (!ok(again.load(back)))
        std::abort();
    storeTo(again, second);
    if (first.getCapacity() != second.getCapacity() ||
        std::memcmp(first.getData(), second.getData(), static_cast<size_t>(first.getCapacity())) != 0)
        std::abort();
    for (int p = 0; p < info.minValues.getCount(); ++p) {
        exercise(info, info.minValues[p]);
        exercise(info, info.maxValues[p]);
    }
    for (int g = 0; g < info.getGroupCount() && g < 4; ++g)
        for (int i = 0; i < info.defValues[g].getCapacity() && i < 16; ++i)
            exercise(info, info.defValues[g][i]);
}

void storeTo(const CAudioParamData& list, ByteBuffer& bytes) {
    CMemoryWriteBuffer out;
    if (!ok(list.store(out)))
        std::abort();
    out.exportToBuffer(bytes);
}

// Texts that the string field cannot carry (surrogates, code points above
// 0x10FFFF) are dropped when stored, so the comparison is between two stored forms.
void fuzzItems(const uint8_t* data, size_t size) {
    CAudioParamData list;
    CMemoryReader in(data, static_cast<int>(size));
    if (!ok(list.load(in)))
        return;
    ByteBuffer first;
    ByteBuffer second;
    storeTo(list, first);
    CAudioParamData again;
    CMemoryReader back(first.getData(), first.getCapacity());
    if (!ok(again.load(back)) || again.getCount() != list.getCount() || again.getLastId() != list.getLastId())
        std::abort();
    storeTo(again, second);
    if (first.getCapacity() != second.getCapacity() ||
        std::memcmp(first.getData(), second.getData(), static_cast<size_t>(first.getCapacity())) != 0)
        std::abort();
    if (list.addString("new") != list.getLastId())
        std::abort();
}

void fuzzText(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    const bool wide = (data[0] & 1) != 0;
    ++data;
    --size;
    CString text;
    if (wide) {
        std::vector<wchar_t> characters(size / 4);
        for (size_t i = 0; i < characters.size(); ++i) {
            uint32_t c;
            std::memcpy(&c, data + 4 * i, 4);
            characters[i] = static_cast<wchar_t>(c & 0x7FFFFFFF);
        }
        text.assign(characters.data(), static_cast<int>(characters.size()));
    } else {
        text.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    }
    double number = 0.0;
    CAudioParamConverter::parseNumber(text, number);
    int integer = 0;
    parseIntegerText(text, integer);
    for (const Converter& c : gConverters) {
        CAudioParamInfo info;
        info.storageInfo.elementSize = 1;
        info.storageInfo.dataType = c.object == gConverters[7].object ? 1 : 0;
        info.converterNames.add(CString(c.name));
        if (!ok(info.parseConverterNames()))
            std::abort();
        ok(info.parseMinMaxValues(text, text));
        ok(info.parseDefValues(text));
        bool accepted = false;
        const double typed = c.object->convertStringToReal(&info, 0, text, &accepted);
        const double defined = c.object->convertStringToRealInit(&info, 0, text, &accepted);
        exercise(info, typed);
        exercise(info, defined);
        // Several positions per element: the grammar's separators in play.
        CAudioParamInfo multi;
        multi.storageInfo.elementSize = 3;
        for (int p = 0; p < 3; ++p)
            multi.converterNames.add(CString(c.name));
        if (!ok(multi.parseConverterNames()))
            std::abort();
        ok(multi.parseDefValues(text));
    }
}

void fuzzValues(const uint8_t* data, size_t size) {
    CAudioParamInfo info;
    info.storageInfo.elementSize = 1;
    info.minValues.add(0.0);
    info.maxValues.add(1.0);
    for (size_t at = 0; at + 8 <= size && at < 8 * 64; at += 8) {
        double value;
        std::memcpy(&value, data + at, 8);
        if (at + 16 <= size) {
            // The next two doubles, when there are, form the range.
            std::memcpy(&info.minValues[0], data + at + 8, 8);
        }
        for (const Converter& c : gConverters) {
            for (int form = -1; form < 4; ++form)
                c.object->convertRealToString(&info, 0, value, &info.defData, form);
            c.object->convertRealToAutomation(&info, 0, value);
            c.object->convertAutomationToReal(&info, 0, value);
            c.object->convertStringToReal(&info, 0, "1", nullptr);
        }
        CAudioParamConverterFreq::convertRealToStringS(value, 0);
        CString name;
        int cents = 0;
        CValueConverter::convertFreqToNote(value, name, cents);
        if (cents < -50 || cents > 50)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
    case 0:
        fuzzInfo(data, size);
        break;
    case 1:
        fuzzItems(data, size);
        break;
    case 2:
        fuzzText(data, size);
        break;
    default:
        fuzzValues(data, size);
        break;
    }
    return 0;
}
