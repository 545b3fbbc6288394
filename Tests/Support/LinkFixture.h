#pragma once
// A plug-in instance with the engine end of the link and its editors, over a
// loopback transport:
//   - the engine side: parameters under "plugin.modMain" (a storable "drymix" of 8
//     groups of one element, "bands" of 2 groups of 5 elements, the preset-name and
//     group-names parameters, and below "dc" a storable "freq" and the "name" of
//     its registry), a master registry "9qkx", a registry "9qkxA" over "dc", the
//     visualisation collector, the engine end and its loopback connector, and a
//     plug-in core double that records the gesture notices;
//   - each editor: a root with an event-bridge owner, its loopback connector and
//     its editor end, attached to the engine under a client id.
// Messages to an editor wait in its queue until pump() hands them over, as the
// transport's polling does; messages to the engine are decoded at once.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/ParamTestSupport.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceBaseConnector.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Link/CAudioInterfaceCore.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Streams/CMemoryReader.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/TemporaryPreferences.h"
#include "Support/TestStreams.h"

namespace kortest::link {

using namespace kor;
using kortest::AttributeList;
using kortest::ByteWriter;
using kortest::Lines;

typedef std::vector<unsigned char> Bytes;
typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

inline Bytes bytesOf(const ByteBuffer& buffer) {
    return Bytes(buffer.getData(), buffer.getData() + buffer.getCapacity());
}

inline int typeOf(const Bytes& message) {
    if (message.size() < 4)
        return -1;
    return static_cast<int>(message[0] | (message[1] << 8) | (message[2] << 16) |
                            (static_cast<unsigned>(message[3]) << 24));
}

inline int int32At(const Bytes& message, size_t offset) {
    return static_cast<int>(message[offset] | (message[offset + 1] << 8) | (message[offset + 2] << 16) |
                            (static_cast<unsigned>(message[offset + 3]) << 24));
}

class LoopbackClientConnector;

// The engine side's transport: a queue per attached editor.
class LoopbackBaseConnector : public CAudioInterfaceBaseConnector {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        LoopbackBaseConnector* object = new LoopbackBaseConnector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CObject::registerHandlers(table); }

    void sendDataToClient(int clientId, CByteBuffer& data) override {
        const Bytes message = bytesOf(data);
        sent.push_back({clientId, message});
        if (message.empty())
            return;
        for (auto& [id, queue] : queues)
            if (clientId == -1 || clientId == id)
                queue.push_back(message);
    }

    // Hands every queued message to its editor's connector, oldest first.
    void pump();
    // Decodes raw bytes as one property set would.
    unsigned long deliver(const Bytes& message) {
        CMemoryReader reader(message.data(), static_cast<int>(message.size()));
        return processClientData(reader);
    }

    struct Sent {
        int clientId;
        Bytes bytes;
    };
    std::vector<Sent> sent;
    std::map<int, std::deque<Bytes>> queues;
    std::map<int, LoopbackClientConnector*> clients;
};

// The editor side's transport: requests are decoded by the engine at once.
class LoopbackClientConnector : public CAudioInterfaceClientConnector {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        LoopbackClientConnector* object = new LoopbackClientConnector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CAudioInterfaceClientConnector::registerHandlers(table); }

    void sendDataToBase(CByteBuffer& data) override {
        const Bytes message = bytesOf(data);
        sent.push_back(message);
        if (base != nullptr) {
            results.push_back(kortest::takeChain(base->deliver(message)));
            if (!results.back().empty())
                refuseTransfer();
        } else if (refuseAll) {
            refuseTransfer();
        }
    }
    void attach(LoopbackBaseConnector* engine, int clientId) {
        base = engine;
        m_clientId = clientId;
        engine->queues[clientId];
        engine->clients[clientId] = this;
    }

    LoopbackBaseConnector* base = nullptr;
    // Without an engine: report every message as refused.
    bool refuseAll = false;
    std::vector<Bytes> sent;
    std::vector<Lines> results;
};

inline void LoopbackBaseConnector::pump() {
    for (auto& [id, queue] : queues) {
        while (!queue.empty()) {
            Bytes message = queue.front();
            queue.pop_front();
            ByteBuffer buffer;
            buffer.realloc(static_cast<int>(message.size()));
            std::copy(message.begin(), message.end(), buffer.getData());
            clients[id]->processBaseData(buffer);
        }
    }
}

// Records what the engine end asks of the plug-in core.
class CoreDouble : public CAudioInterfaceCore {
public:
    void beginParamEdit(CAudioParam* param, int group, int element) override {
        gestures.push_back("begin " + kortest::str(param->getName()) + " " + std::to_string(group) + " " +
                           std::to_string(element));
    }
    void endParamEdit(CAudioParam* param, int group, int element) override {
        gestures.push_back("end " + kortest::str(param->getName()) + " " + std::to_string(group) + " " +
                           std::to_string(element));
    }
    int getInternalChannelCount() override { return 8; }
    int getGroupCount() override { return 8; }
    int getInputChannelCount() override { return 3; }
    int getOutputChannelCount() override { return 2; }
    int getSideChainChannelCount() override { return 1; }
    double getSampleRate() override { return sampleRate; }
    unsigned long importChannelLabels() override {
        ++channelLabelImports;
        return 0;
    }

    std::vector<std::string> gestures;
    double sampleRate = 44100.0;
    int channelLabelImports = 0;
};

// An editor's parameter listener that keeps what it hears.
class ParamListenerDouble : public CAudioInterfaceParamListener {
public:
    void onParamInfoChange(CInputStream& stream) override {
        CAudioParamInfo info;
        const unsigned long err = info.load(stream);
        infos.push_back(err == 0 ? (info.valid ? "valid" : "none") : "error");
        CErrorCodeInfo::release(err);
    }
    void onParamChange(const CAudioParamChangeData& change) override {
        std::string line = std::to_string(change.group) + ":" + std::to_string(change.firstElement) + "+" +
                           std::to_string(change.count) + (change.replace ? "r" : "");
        for (int i = 0; i < change.count * change.elementSize && change.values != nullptr; ++i)
            line += " " + std::to_string(change.values[i]).substr(0, 5);
        changes.push_back(line);
    }
    std::vector<std::string> infos;
    std::vector<std::string> changes;
};

class RegistryListenerDouble : public CAudioInterfaceRegistryListener {
public:
    void onRegistryAttach() override { ++attached; }
    void onRegistryChange(bool factoryList, const CString& registryId, const CStructArray<CString, 32>& names,
                          int currentIndex) override {
        std::string line = std::string(factoryList ? "factory " : "programs ") + kortest::str(registryId) + " " +
                           std::to_string(currentIndex);
        for (int i = 0; i < names.getCount(); ++i)
            line += " [" + kortest::str(names[i]) + "]";
        lists.push_back(line);
    }
    void onRegistryPresetData(int tag, const CAudioPreset& preset) override {
        data.push_back("preset " + std::to_string(tag) + " " + kortest::str(preset.name));
    }
    void onRegistryBankData(int tag, const CAudioPresetBank& bank) override {
        data.push_back("bank " + std::to_string(tag) + " " + std::to_string(bank.getCount()));
    }
    int attached = 0;
    std::vector<std::string> lists;
    std::vector<std::string> data;
};

class VizProcessorDouble : public CAudioInterfaceVizProcessor {
public:
    unsigned long onVizData(CInputStream& stream) override {
        ++vizData;
        return 0;
    }
    unsigned long onExportSlotNames(CInputStream& stream) override {
        ++slotNames;
        return 0;
    }
    int getVizFPS() const override { return 30; }
    int vizData = 0;
    int slotNames = 0;
};

// Counts the events of an editor end that it listens to, by name.
class EventCounter : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        EventCounter* object = new EventCounter;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regEvent("on-event", &EventCounter::_onEvent);
    }
    static unsigned long _onEvent(CObject* object, CMap<CString, CAttribute>& args) {
        const auto* node = args.findNode("event-name");
        const CString* name = node != nullptr ? node->value.getString() : nullptr;
        static_cast<EventCounter*>(object)->events.push_back(name != nullptr ? kortest::str(*name) : "?");
        return 0;
    }
    std::vector<std::string> events;
};

// One editor: a root with a notify server and an event-bridge owner "ui", its
// connector and its editor end.
struct Editor {
    // Without a notify server, received messages wait in the connector's queue until
    // the test calls onProcessBaseData itself.
    Editor(LoopbackBaseConnector* engine, int clientId, bool withGroupNames = true, bool withServer = true);
    // Hands raw bytes to the connector as the transport does.
    void receive(const Bytes& message) {
        ByteBuffer buffer;
        buffer.realloc(static_cast<int>(message.size()));
        std::copy(message.begin(), message.end(), buffer.getData());
        connector->processBaseData(buffer);
    }
    ~Editor() {
        if (root != nullptr)
            root->release();
    }
    // Releases the editor's tree as closing the editor does.
    void close() {
        root->release();
        root = nullptr;
        client = nullptr;
        connector = nullptr;
    }

    CObject* root = nullptr;
    LoopbackClientConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    // Listens to every event of the editor end.
    EventCounter* events = nullptr;
};

// The engine side of one instance.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture();
    ~LinkFixture() override;

    CAudioParam* param(const char* relative) { return tree.collector->getParam(CString("plugin.modMain.") + relative); }
    double value(const char* relative, int group = 0, int element = 0) {
        return kortest::groupValues(param(relative)->values, group).at(element);
    }
    // The messages the engine sent, as "client:type" from index `from` on.
    std::vector<std::string> sentSince(size_t from) const;
    std::vector<int> undoPositionAndCount() {
        CStructArray<CString, 32> labels;
        int position = 0;
        base->getUndoHistory(labels, position);
        return {position, labels.getCount()};
    }

    // Declared first: the engine end keeps a pointer to it until the tree goes.
    CoreDouble core;
    kortest::TemporaryPreferences preferences;
    kortest::ParamTree tree;
    CObject* plugin = nullptr;
    LoopbackBaseConnector* engine = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CAudioParamRegistry* registry = nullptr;
};

// Registers the classes the link tests create by tag.
void registerLinkClasses();

} // namespace kortest::link
