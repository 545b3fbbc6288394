// The compressed chunk: a tag, the uncompressed size, the Adler-32 check of the
// size's four bytes, then the zlib stream of the data. Written and read by
// COutputStream::writeCompressedData and CInputStream::readCompressedData over
// the zlib streams of CZipStream.h.
#include <zlib.h>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CZipStream.h"
#include "Core/Text/CString.h"

KOR_ERROR_SOURCE("Sources/Core/CompressedChunk")

namespace kor {

unsigned long COutputStream::writeCompressedData(const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data,
                                                 int tag) {
    if (unsigned long err = writeInt32(tag))
        return thisSource.passOn(err);
    CMemoryWriteBuffer length;
    if (unsigned long err = length.writeInt32(data.getCapacity()))
        return thisSource.passOn(err);
    if (unsigned long err = length.exportToResource(*this))
        return thisSource.passOn(err);
    if (unsigned long err = writeInt32(static_cast<int>(length.calcAdler32())))
        return thisSource.passOn(err);
    COutputZipStream zip;
    if (unsigned long err = zip.open(this, Z_DEFAULT_COMPRESSION))
        return thisSource.passOn(err);
    if (unsigned long err = zip.write(data.getData(), data.getCapacity()))
        return thisSource.passOn(err);
    if (unsigned long err = zip.close())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CInputStream::readCompressedData(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag,
                                               int maxSize) {
    const int limit = maxSize >= 0 && maxSize < kMaxCompressedDataSize ? maxSize : kMaxCompressedDataSize;
    int stored = 0;
    if (unsigned long err = readInt32(stored))
        return thisSource.passOn(err);
    if (stored != tag)
        return thisSource.raise("@korstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when "
                                "reading compressed data (expected %1, read %2).",
                                itos(tag), itos(stored));

    unsigned char lengthBytes[4];
    if (unsigned long err = read(lengthBytes, 4))
        return thisSource.passOn(err);
    int check = 0;
    if (unsigned long err = readInt32(check))
        return thisSource.passOn(err);
    const int computed = static_cast<int>(adler32(adler32(0, Z_NULL, 0), lengthBytes, 4));
    if (computed != check)
        return thisSource.raise("@korstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                                "compressed data (expected %1, read %2).",
                                itos(check), itos(computed));

    int size = 0;
    CMemoryReader lengthReader(lengthBytes, 4);
    if (unsigned long err = lengthReader.readInt32(size))
        return thisSource.passOn(err);
    // The length comes from outside: refused before anything is allocated.
    if (size < 0 || size > limit)
        return thisSource.raise("@korstr_CInputStream_readCompressedData_InvalidSize Invalid data size encountered "
                                "when reading compressed data (size %1, limit %2).",
                                itos(size), itos(limit));

    // Memory follows the data actually present: the buffer starts small and
    // doubles as uncompressed bytes arrive, never beyond the declared size, so a
    // short chunk that declares a large size costs no more than it holds.
    data.realloc(0);
    CInputZipStream zip;
    if (unsigned long err = zip.open(this))
        return thisSource.passOn(err);
    int filled = 0;
    int capacity = size < kFirstCompressedCapacity ? size : kFirstCompressedCapacity;
    for (;;) {
        data.realloc(capacity);
        if (unsigned long err = zip.read(data.getData() + filled, capacity - filled))
            return thisSource.passOn(err);
        filled = capacity;
        if (filled == size)
            break;
        capacity = size - capacity > capacity ? 2 * capacity : size;
    }
    // The zlib stream must end, with its checksum, after the data: a chunk whose
    // last bytes were cut off is damaged even when every data byte came out.
    if (unsigned long err = zip.skipToEnd())
        return thisSource.passOn(err);
    if (unsigned long err = zip.close())
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
