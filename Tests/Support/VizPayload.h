#pragma once
// The visualisation-data payload read back for tests: the stream time, then the
// groups with their names and records rebuilt by CAudioVizData::createAndLoad
// (skipped kinds leave no record). drain asks a collector for its payload.
#include "Audio/Graph/CAudioVizData.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/TestStreams.h"

#include <memory>
#include <string>
#include <vector>

namespace kortest {

struct VizGroup {
    std::string name;
    // Declared record count of the group.
    int count = 0;
    std::vector<std::shared_ptr<kor::CAudioVizData>> records;
};

struct VizPayload {
    double time = 0.0;
    std::vector<VizGroup> groups;
    // Empty when the payload read back whole and nothing was left over.
    std::string error;

    // Every record of every group, in payload order.
    std::vector<std::shared_ptr<kor::CAudioVizData>> all() const {
        std::vector<std::shared_ptr<kor::CAudioVizData>> out;
        for (const VizGroup& g : groups)
            out.insert(out.end(), g.records.begin(), g.records.end());
        return out;
    }
};

inline VizPayload readVizPayload(const std::vector<unsigned char>& bytes) {
    VizPayload payload;
    kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    auto fail = [&](unsigned long code) {
        payload.error = takeErrorText(code);
        return payload;
    };
    if (unsigned long err = in.readDouble(payload.time))
        return fail(err);
    for (;;) {
        int count = 0;
        if (unsigned long err = in.readInt32(count))
            return fail(err);
        if (count == 0)
            break;
        VizGroup group;
        group.count = count;
        kor::CString name;
        if (unsigned long err = in.readString(name))
            return fail(err);
        group.name = str(name);
        for (int i = 0; i < count; ++i) {
            kor::CPtrKeeper<kor::CAudioVizData*> record;
            if (unsigned long err = kor::CAudioVizData::createAndLoad(in, record))
                return fail(err);
            if (record)
                group.records.emplace_back(record.release());
        }
        payload.groups.push_back(std::move(group));
    }
    long long position = 0;
    in.getPosition(position);
    if (position != static_cast<long long>(bytes.size()))
        payload.error = "bytes left over";
    return payload;
}

// The collector's payload as bytes (empty, with the error text in *error, when the
// request fails).
inline std::vector<unsigned char> requestBytes(kor::CAudioVizCollector& collector, std::string* error = nullptr) {
    kor::CMemoryWriteBuffer out;
    const unsigned long err = collector.requestVizData(out);
    if (err != 0) {
        const std::string text = takeErrorText(err);
        if (error != nullptr)
            *error = text;
        return {};
    }
    return writtenBytes(out);
}

inline VizPayload drain(kor::CAudioVizCollector& collector) { return readVizPayload(requestBytes(collector)); }

} // namespace kortest
