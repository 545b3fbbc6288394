// The plug-in core's saved state: the current program (or the session bank) of
// the master registry as a compressed record, written and read back; and MIDI,
// which the product ignores.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Plugin/CAudioWrapperPresets.cpp")

unsigned long CAudioWrapper::storePresetData(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& out,
                                             bool asPreset, int header) {
    if (paramRegistry == nullptr)
        return thisSource.raise("@korstr_CAudioWrapper_storePresetData_NoRegistry No preset registry.");
    CMemoryWriteBuffer record;
    if (unsigned long err = asPreset ? paramRegistry->acquirePreset(false, -1, -1, record, true)
                                     : paramRegistry->acquireBank(false, record, true))
        return thisSource.passOn(err);
    // The raw record lands in out first because out is then the input that writeCompressedData
    // compresses below; out is overwritten with the final payload afterwards.
    record.exportToBuffer(out);
    CMemoryWriteBuffer payload;
    // A nonzero header reserves kPresetHeaderSize zero bytes ahead of the compressed data;
    // loadPresetData with header set skips exactly that many.
    if (header != 0) {
        const unsigned char zeros[kPresetHeaderSize] = {};
        if (unsigned long err = payload.write(zeros, kPresetHeaderSize))
            return thisSource.passOn(err);
    }
    // The tag depends on asPreset and must match the one loadPresetData expects, so a preset
    // cannot be read back as a bank or the other way round.
    if (unsigned long err = payload.writeCompressedData(out, asPreset ? tag("aprs") : tag("abnk")))
        return thisSource.passOn(err);
    payload.exportToBuffer(out);
    return 0;
}

unsigned long CAudioWrapper::loadPresetData(const void* data, int size, bool asPreset, bool header) {
    if (paramRegistry == nullptr)
        return thisSource.raise("@korstr_CAudioWrapper_loadPresetData_NoRegistry No preset registry.");
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (header) {
        // Data no longer than the header holds no record and returns success without loading
        // anything.
        if (size <= kPresetHeaderSize)
            return 0;
        bytes += kPresetHeaderSize;
        size -= kPresetHeaderSize;
    }
    // Null data or a negative size is read as an empty buffer, so the compressed read reports the
    // error.
    if (bytes == nullptr || size < 0)
        size = 0;
    CMemoryReader reader(bytes, size);
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> record;
    // Decompression is bounded by kMaxPresetDataSize.
    if (unsigned long err =
            reader.readCompressedData(record, asPreset ? tag("aprs") : tag("abnk"), kMaxPresetDataSize))
        return thisSource.passOn(err);
    CMemoryReader recordReader(record.getData(), record.getCapacity());
    // The registry reads the record through a reader sized by the buffer's capacity.
    if (unsigned long err = asPreset ? paramRegistry->activatePreset(recordReader, true, -1)
                                     : paramRegistry->activateBank(recordReader, true))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
