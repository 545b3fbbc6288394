/*
 * Writes visualisation records (plain, meter, info and spectrum) to streams, reads them back,
 * copies them, and builds the right kind from a framed stream. Each kind's store writes the base
 * header first (channel, group, band, time, exportSlot) and then its own fields, and its load
 * reads them back in the same order, so the two must be changed together. storeFramed puts the
 * type code and body length before the body, and createAndLoad reads them to pick the kind or to
 * skip a body it does not know. The first stream error stops the rest and is passed up through
 * thisSource.
 */
#include "Audio/Graph/CAudioVizData.h"

#include "Audio/Params/CAudioStreamLimits.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/COutputStream.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstring>

KOR_ERROR_SOURCE("Sources/Audio/CAudioVizData")

namespace kor {

namespace {

// Copies the header fields that travel with a copy (not time and exportSlot).
void copyHeader(CAudioVizData& to, const CAudioVizData& from) {
    // time and exportSlot are left out, so a copy keeps the values the new record was constructed
    // with.
    to.channel = from.channel;
    to.group = from.group;
    to.band = from.band;
}

} // namespace

// --- plain record ----------------------------------------------------------

unsigned long CAudioVizData::store(COutputStream& out) const {
    // This order fixes the layout: three int32 fields, a double, then the int32 exportSlot, which
    // is 24 bytes before any subclass fields.
    const int32_t fields[] = {channel, group, band};
    for (int32_t field : fields)
        if (unsigned long err = out.writeInt32(field))
            return thisSource.passOn(err);
    if (unsigned long err = out.writeDouble(time))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(exportSlot))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizData::load(CInputStream& in) {
    // Reads in exactly the order store writes, so a change to one needs the same change to the
    // other.
    int32_t* fields[] = {&channel, &group, &band};
    for (int32_t* field : fields)
        if (unsigned long err = in.readInt32(*field))
            return thisSource.passOn(err);
    if (unsigned long err = in.readDouble(time))
        return thisSource.passOn(err);
    if (unsigned long err = in.readInt32(exportSlot))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizData::storeFramed(COutputStream& out) const {
    // The body is written to memory first so its byte length is known before the frame header goes
    // out. Because store is virtual, the body also holds the subclass fields.
    CMemoryWriteBuffer body;
    if (unsigned long err = store(body))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(type))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(body.getSize()))
        return thisSource.passOn(err);
    if (unsigned long err = body.exportToResource(out))
        return thisSource.passOn(err);
    return 0;
}

// The kind is chosen only when the type code and the dynamic class agree. An unknown code, or a
// code that does not match the class, gives a plain record with the header alone. The caller owns
// the result, and a null source gives null.
CAudioVizData* CAudioVizData::copy(const CAudioVizData* source) {
    if (source == nullptr)
        return nullptr;
    CAudioVizData* made = nullptr;
    if (const auto* meter = source->type == kTypeMeter ? dynamic_cast<const CAudioVizDataMeter*>(source) : nullptr) {
        auto* m = new CAudioVizDataMeter;
        m->value1 = meter->value1;
        m->value2 = meter->value2;
        made = m;
    } else if (const auto* info = source->type == kTypeInfo ? dynamic_cast<const CAudioVizDataInfo*>(source)
                                                             : nullptr) {
        auto* i = new CAudioVizDataInfo;
        i->text = info->text;
        i->value = info->value;
        made = i;
    } else if (const auto* spectrum =
                   source->type == kTypeSpectrum ? dynamic_cast<const CAudioVizDataSpectrum*>(source) : nullptr) {
        auto* s = new CAudioVizDataSpectrum;
        // setValueCount sizes the array and zeroes it, and memcpy then fills it.
        s->setValueCount(spectrum->getValueCount());
        if (spectrum->getValueCount() > 0)
            std::memcpy(s->getValues(), spectrum->getValues(),
                        sizeof(double) * static_cast<std::size_t>(spectrum->getValueCount()));
        s->realParam = spectrum->realParam;
        s->intParam1 = spectrum->intParam1;
        s->intParam2 = spectrum->intParam2;
        made = s;
    } else {
        made = new CAudioVizData(kTypePlain);
    }
    copyHeader(*made, *source);
    return made;
}

// Reads the type code and body length written by storeFramed. For a known kind the body is read
// through load, and the length is not used.
unsigned long CAudioVizData::createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& result) {
    int32_t recordType = 0;
    if (unsigned long err = in.readInt32(recordType))
        return thisSource.passOn(err);
    int32_t length = 0;
    if (unsigned long err = in.readInt32(length))
        return thisSource.passOn(err);
    // A negative length is rejected before anything is skipped or made.
    if (length < 0)
        return thisSource.raise("@korstr_CAudioVizData_createAndLoad_LengthError Invalid record body length %1.",
                                itos(length));

    CPtrKeeper<CAudioVizData*> made;
    switch (recordType) {
    case kTypeMeter:
        made = new CAudioVizDataMeter;
        break;
    case kTypeInfo:
        made = new CAudioVizDataInfo;
        break;
    case kTypeSpectrum:
        made = new CAudioVizDataSpectrum;
        break;
    default:
        // No kind of that code: skip the body without holding it anywhere.
        if (!streamHasBytes(in, length))
            return thisSource.raise(
                "@korstr_CAudioVizData_createAndLoad_LengthError Invalid record body length %1.", itos(length));
        if (unsigned long err = in.consume(length))
            return thisSource.passOn(err);
        // An unknown kind still counts as success but leaves result empty, so callers must check
        // it for null.
        result.reset();
        return 0;
    }
    // If load fails, the keeper deletes the half-read record and result is left as it was.
    if (unsigned long err = made->load(in))
        return thisSource.passOn(err);
    result.set(made.release());
    return 0;
}

// --- Meter -------------------------------------------------------------------

unsigned long CAudioVizDataMeter::store(COutputStream& out) const {
    if (unsigned long err = CAudioVizData::store(out))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeDouble(value1))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeDouble(value2))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizDataMeter::load(CInputStream& in) {
    if (unsigned long err = CAudioVizData::load(in))
        return thisSource.passOn(err);
    if (unsigned long err = in.readDouble(value1))
        return thisSource.passOn(err);
    if (unsigned long err = in.readDouble(value2))
        return thisSource.passOn(err);
    return 0;
}

// --- Info --------------------------------------------------------------------

unsigned long CAudioVizDataInfo::store(COutputStream& out) const {
    if (unsigned long err = CAudioVizData::store(out))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeString(text))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(value))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizDataInfo::load(CInputStream& in) {
    if (unsigned long err = CAudioVizData::load(in))
        return thisSource.passOn(err);
    if (unsigned long err = in.readString(text))
        return thisSource.passOn(err);
    if (unsigned long err = in.readInt32(value))
        return thisSource.passOn(err);
    return 0;
}

// --- Spectrum ----------------------------------------------------------------

CAudioVizDataSpectrum::~CAudioVizDataSpectrum() { releaseValues(); }

// Only a heap array is freed; the inline buffer belongs to the object. Afterwards the record
// points at inlineValues again with a count of 0.
void CAudioVizDataSpectrum::releaseValues() {
    if (values != inlineValues)
        delete[] values;
    values = inlineValues;
    valueCount = 0;
}

void CAudioVizDataSpectrum::setValueCount(int32_t count) {
    releaseValues();
    if (count <= 0)
        return;
    // Counts up to kInlineValues use the inline buffer and larger counts get a heap array. A count
    // of zero or below ends after the release, leaving an empty record.
    if (count > kInlineValues)
        values = new double[static_cast<std::size_t>(count)];
    for (int32_t i = 0; i < count; ++i)
        values[i] = 0.0;
    valueCount = count;
}

unsigned long CAudioVizDataSpectrum::store(COutputStream& out) const {
    if (unsigned long err = CAudioVizData::store(out))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(valueCount))
        return thisSource.passOn(err);
    // The values go out as raw bytes, 8 per value, with no per-value framing.
    if (valueCount > 0)
        if (unsigned long err = out.write(values, static_cast<int>(sizeof(double)) * valueCount))
            return thisSource.passOn(err);
    if (unsigned long err = out.writeDouble(realParam))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(intParam1))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(intParam2))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioVizDataSpectrum::load(CInputStream& in) {
    if (unsigned long err = CAudioVizData::load(in))
        return thisSource.passOn(err);
    int32_t count = 0;
    if (unsigned long err = in.readInt32(count))
        return thisSource.passOn(err);
    // The count comes from outside: the values and the three fixed fields after
    // them must still be there before anything is sized.
    if (count < 0 || count > kMaxValues || !streamHasBytes(in, 8LL * count + 16))
        return thisSource.raise("@korstr_CAudioVizData_load_CountError Invalid spectrum value count %1.",
                                itos(count));
    // Sizing happens only after the count has been checked, so a bad count never leads to an
    // allocation.
    setValueCount(count);
    if (count > 0)
        if (unsigned long err = in.read(values, static_cast<int>(sizeof(double)) * count))
            return thisSource.passOn(err);
    if (unsigned long err = in.readDouble(realParam))
        return thisSource.passOn(err);
    // If a read fails here, the values already read stay in the record and the error is passed up.
    if (unsigned long err = in.readInt32(intParam1))
        return thisSource.passOn(err);
    if (unsigned long err = in.readInt32(intParam2))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
