// The visualisation-data message for 16 meter records (two meters of eight
// channels each): the records handed to the collector, the payload written by the
// request that drains them, and the editor's side decoding every record again.
#include "Audio/Link/CAudioVizCollector.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace kor;

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

void submitMeters(CAudioVizCollector& collector, CAudioViz* out, CAudioViz* diff, double time) {
    for (int i = 0; i < 16; ++i) {
        auto* m = new CAudioVizDataMeter;
        m->channel = i % 8;
        m->time = time;
        m->value1 = 0.25 + i;
        m->value2 = 0.5 + i;
        collector.submitVizData(i < 8 ? out : diff, m);
    }
}

// Reads the payload as an editor does; returns the number of records.
int decode(const unsigned char* data, int size) {
    CMemoryReader in(data, size);
    double time = 0.0;
    int records = 0;
    if (in.readDouble(time) != 0)
        std::abort();
    for (;;) {
        int count = 0;
        if (in.readInt32(count) != 0)
            std::abort();
        if (count == 0)
            return records;
        CString name;
        if (in.readString(name) != 0)
            std::abort();
        CPtrKeeper<CAudioVizData*> record;
        for (int i = 0; i < count; ++i) {
            if (CAudioVizData::createAndLoad(in, record) != 0)
                std::abort();
            records += record ? 1 : 0;
        }
    }
}

void BM_VizData16MetersWrittenAndDecoded(benchmark::State& state) {
    CAudioVizCollector collector;
    CAudioViz* out = collector.getViz("plugin.modMain.modMeterOut");
    CAudioViz* diff = collector.getViz("plugin.modMain.modMeterIODiff");
    ByteBuffer bytes;
    double time = 0.0;
    for (auto _ : state) {
        submitMeters(collector, out, diff, time);
        time += 1.0 / 30.0;
        CMemoryWriteBuffer message;
        if (message.writeInt32(40) != 0 || collector.requestVizData(message) != 0)
            std::abort();
        message.exportToBuffer(bytes);
        if (decode(bytes.getData() + 4, message.getSize() - 4) != 16)
            std::abort();
    }
    state.counters["bytes"] = static_cast<double>(bytes.getCapacity());
}
BENCHMARK(BM_VizData16MetersWrittenAndDecoded)->Unit(benchmark::kMicrosecond);

// The engine's half alone: 16 records submitted and the payload written.
void BM_VizData16MetersWritten(benchmark::State& state) {
    CAudioVizCollector collector;
    CAudioViz* out = collector.getViz("plugin.modMain.modMeterOut");
    CAudioViz* diff = collector.getViz("plugin.modMain.modMeterIODiff");
    for (auto _ : state) {
        submitMeters(collector, out, diff, 0.0);
        CMemoryWriteBuffer message;
        if (message.writeInt32(40) != 0 || collector.requestVizData(message) != 0)
            std::abort();
        benchmark::DoNotOptimize(message.getSize());
    }
}
BENCHMARK(BM_VizData16MetersWritten)->Unit(benchmark::kMicrosecond);

} // namespace
