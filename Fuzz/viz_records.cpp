// Coverage-guided fuzzing of the visualisation records read from engine-editor
// messages: the input is a run of framed records read one after another with
// CAudioVizData::createAndLoad until the data ends or a read fails.
//   - a failed read must leave the caller's record in place;
//   - a record that reads must frame, read back and frame to the same bytes.
// Error chains are released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Audio/Graph/CAudioVizData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

using namespace kor;

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

bool ok(unsigned long code) {
    CErrorCodeInfo::release(code);
    return code == 0;
}

std::vector<unsigned char> framed(const CAudioVizData& record) {
    CMemoryWriteBuffer out;
    if (!ok(record.storeFramed(out)))
        std::abort(); // a record in memory always frames
    ByteBuffer buffer;
    out.exportToBuffer(buffer);
    return std::vector<unsigned char>(buffer.getData(), buffer.getData() + out.getSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    CMemoryReader in(data, static_cast<int>(size));
    for (int n = 0; n < 4096; ++n) {
        long long position = 0;
        long long total = 0;
        in.getPosition(position);
        in.getSize(total);
        if (position >= total)
            break;
        auto* marker = new CAudioVizData;
        CPtrKeeper<CAudioVizData*> result(marker);
        if (!ok(CAudioVizData::createAndLoad(in, result))) {
            if (result.get() != marker)
                std::abort(); // a failed read replaced the caller's record
            break;
        }
        if (!result)
            continue; // a skipped kind
        const std::vector<unsigned char> first = framed(*result);
        CMemoryReader back(first.data(), static_cast<int>(first.size()));
        CPtrKeeper<CAudioVizData*> again;
        if (!ok(CAudioVizData::createAndLoad(back, again)) || !again || framed(*again) != first)
            std::abort(); // a record read does not survive its own round trip
        CAudioVizData* copy = CAudioVizData::copy(result.get());
        copy->time = result->time;
        copy->exportSlot = result->exportSlot;
        const bool same = framed(*copy) == first;
        delete copy;
        if (!same)
            std::abort(); // a copy differs from its source
    }
    return 0;
}
