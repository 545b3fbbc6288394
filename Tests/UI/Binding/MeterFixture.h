#pragma once
// The visualisation exchange on the link's loopback fixture (Support/LinkFixture.h):
// one editor (client 1) whose "ui" holds "viz-exchange" (viz-fps 30) and a group
// selector "groupsel"; payloads of messages 40 and 41 written by hand; a listener
// double that records what reaches it, one line per call:
//   "clear", "<name> ch<channel> g<group> b<band> t<time> s<slot>".
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Audio/Graph/CAudioVizData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Services/CTimer.h"
#include "Support/EditorTree.h"
#include "Support/LinkFixture.h"
#include "Support/VizPayload.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CVizExchange.h"

namespace kortest {

class VizListenerDouble : public kor::CVizListener {
public:
    void onClear() override { calls.push_back("clear"); }
    void onData(const kor::CString& name, kor::CAudioVizData* data) override {
        char line[160];
        std::snprintf(line, sizeof line, "%s ch%d g%d b%d t%g s%d", str(name).c_str(), data->channel, data->group,
                      data->band, data->time, data->exportSlot);
        calls.push_back(line);
    }
    std::vector<std::string> calls;
};

// One framed meter record.
struct Meter {
    int channel = 0;
    int group = 0;
    int band = 0;
    double time = 0.0;
    int slot = -1;
    double level = 0.0; // value1
    double peak = 0.0;  // value2
};

inline link::Bytes framed(const Meter& m) {
    kor::CAudioVizDataMeter record;
    record.channel = m.channel;
    record.group = m.group;
    record.band = m.band;
    record.time = m.time;
    record.exportSlot = m.slot;
    record.value1 = m.level;
    record.value2 = m.peak;
    kor::CMemoryWriteBuffer out;
    EXPECT_EQ(record.storeFramed(out), 0u);
    return writtenBytes(out);
}

// A message-40 payload: time, then groups of (name, records), then the end mark.
struct VizMessage {
    ByteWriter raw;
    explicit VizMessage(double time) { raw.f64(time); }
    VizMessage& group(const std::string& name, const std::vector<Meter>& records) {
        raw.i32(static_cast<int>(records.size())).str(name);
        for (const Meter& m : records)
            raw.raw(framed(m));
        return *this;
    }
    link::Bytes end() {
        link::Bytes bytes = raw.bytes;
        ByteWriter mark;
        mark.i32(0);
        bytes.insert(bytes.end(), mark.bytes.begin(), mark.bytes.end());
        return bytes;
    }
};

class MeterFixture : public link::LinkFixture {
protected:
    MeterFixture() {
        registerClass<kor::CTimer>("core:timer");
        registerClass<kor::CVizExchange>("ui:viz-exchange");
        registerClass<kor::CParamGroupSelector>("ui:param-group-selector");
        registerClass<CAnswerListener>("test:answer-listener");
        editor = std::make_unique<link::Editor>(engine, 1);
        ui = editor->root->findObjectInternal(kor::CString("ui"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:param-group-selector", "groupsel",
                           {{"interface-client", "ui.interface-client"}}),
                  Lines{});
        selector = dynamic_cast<kor::CParamGroupSelector*>(made);
    }

    // The exchange "ui.viz-exchange" with the given viz-fps ("" leaves it out).
    kor::CVizExchange* makeExchange(const char* fps = "30.0") {
        AttributeList attributes = {{"interface-client", "ui.interface-client"}};
        if (*fps)
            attributes.push_back({"viz-fps", fps});
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:viz-exchange", "viz-exchange", attributes), Lines{});
        return dynamic_cast<kor::CVizExchange*>(made);
    }

    // Hands a payload to the exchange as the link does; returns the error's lines.
    static Lines feed(kor::CVizExchange* exchange, const link::Bytes& payload) {
        kor::CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
        return takeChain(exchange->onVizData(reader));
    }
    static Lines feedNames(kor::CVizExchange* exchange, const link::Bytes& payload) {
        kor::CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
        return takeChain(exchange->onExportSlotNames(reader));
    }

    // The types of the messages the editor sent from index `from` on.
    std::vector<int> sentTypes(size_t from) const {
        std::vector<int> out;
        for (size_t i = from; i < editor->connector->sent.size(); ++i)
            out.push_back(link::typeOf(editor->connector->sent[i]));
        return out;
    }
    size_t mark() const { return editor->connector->sent.size(); }
    int countSent(size_t from, int type) const {
        int n = 0;
        for (int t : sentTypes(from))
            n += t == type ? 1 : 0;
        return n;
    }

    std::unique_ptr<link::Editor> editor;
    kor::CObject* ui = nullptr;
    kor::CParamGroupSelector* selector = nullptr;
};

} // namespace kortest
