// An editor's end of the link on an open effect instance, as the editor view
// builds it: the fixture editor description (Tests/Data/Descriptions/EditorLink.xml)
// loaded into a root whose "AudioUnitVarPtr" points at a variable holding the
// instance. Its connector attaches through the effect's properties, the editor
// end's requests reach the engine end as property writes, and the answers come
// back when the connector's timer polls on the event loop stand-in. The transfer
// property's own answers are here too. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Services/CTimer.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "PluginFixture.h"
#include "Support/ErrorChain.h"
#include "Support/LinkTimer.h"
#include "Support/RecordingConsole.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;
using pluginfixture::setFormat;

namespace {

typedef std::vector<unsigned char> Bytes;

using kortest::kOneTick;

// Little-endian int32 fields.
Bytes fields(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * k)));
    return bytes;
}

Bytes bytesOf(const CAudioInterfaceMessage& message) {
    CAudioInterfaceMessage::CByteBuffer buffer;
    message.exportTo(buffer);
    return Bytes(buffer.getData(), buffer.getData() + buffer.getCapacity());
}

OSStatus writeTransfer(AudioUnit unit, AudioUnitPropertyID id, const Bytes& bytes) {
    return AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, static_cast<AudioUnitElement>(bytes.size()),
                                bytes.data(), static_cast<UInt32>(bytes.size()));
}

// Attaches a client through property 64000; its id, or -1.
int attach(AudioUnit unit) {
    unsigned char bytes[4] = {};
    UInt32 size = 4;
    if (AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyAttachClient, kAudioUnitScope_Global, 0, bytes, &size) !=
        noErr)
        return -1;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

// Fetches every chunk waiting for a client; the message type of each.
std::string drainTypes(AudioUnit unit, int clientId) {
    std::string types;
    for (;;) {
        unsigned char count[4] = {};
        UInt32 size = 4;
        AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyPendingSize + clientId, kAudioUnitScope_Global, 0, count,
                             &size);
        const UInt32 n = count[0] | count[1] << 8 | count[2] << 16;
        if (n == 0)
            return types;
        Bytes bytes(n, 0);
        UInt32 got = n;
        if (AudioUnitGetProperty(unit, CAudioWrapperAU::kPropertyFetch + clientId, kAudioUnitScope_Global, n,
                                 bytes.data(), &got) != noErr ||
            n < 4)
            return types + "?";
        types += std::to_string(bytes[0] | bytes[1] << 8) + " ";
    }
}

// An editor object's listener of one parameter: what it hears, in order.
class RecordingParamListener : public CAudioInterfaceParamListener {
public:
    void onParamInfoChange(CInputStream& stream) override {
        CAudioParamInfo info;
        const unsigned long err = info.load(stream);
        heard.push_back(err == 0 && info.valid ? "info" : "bad info");
        CErrorCodeInfo::release(err);
    }
    void onParamChange(const CAudioParamChangeData& change) override {
        heard.push_back(change.count > 0 && change.values != nullptr ? number(change.values[0]) : "empty");
    }
    std::string text() const {
        std::string line;
        for (const std::string& item : heard)
            line += item + " ";
        return line;
    }
    std::vector<std::string> heard;
};

// The editor end's copy of what the engine told it.
std::string stateOf(const CAudioInterfaceClient& client) {
    return number(client.getSampleRate()) + " io " + std::to_string(client.getInputChannelCount()) + "/" +
           std::to_string(client.getOutputChannelCount()) + "/" + std::to_string(client.getSideChainChannelCount()) +
           " channels " + std::to_string(client.getInternalChannelCount()) + " groups " +
           std::to_string(client.getGroupCount()) + " first group " + client.getGroupName(0).c_str();
}

// The editor tree on an initialised instance (48 kHz, one input, two outputs):
// attached, first answers polled, a parameter listened to and edited from both
// sides, released.
TEST(EditorLink, EditorTreeAttachesRequestsAndPollsTheEngineValuesOnTheEventLoop) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& effect = *instance.effect;
        CAudioInterfaceBaseConnectorAU& base = *effect.baseConnectorAU;
        AudioUnit unit = instance.component;
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(48000.0, 1));
        setFormat(unit, kAudioUnitScope_Output, AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        report["init"] = std::to_string(AudioUnitInitialize(unit));

        CObject* editor = nullptr;
        report["load"] = std::to_string(kortest::loadEditorRoot(unit, "EditorLink.xml", editor));
        auto* connector = dynamic_cast<CAudioInterfaceClientConnectorAU*>(
            editor->findObjectInternal(CString("ui.interface-client-connector")));
        auto* client = dynamic_cast<CAudioInterfaceClient*>(editor->findObjectInternal(CString("ui.interface-client")));
        report["objects"] = connector != nullptr && client != nullptr ? "yes" : "no";
        if (connector == nullptr || client == nullptr) {
            editor->release();
            instance.close();
            return;
        }
        const int id = connector->getClientId();
        report["ids"] = std::to_string(id) + " " + std::to_string(client->getClientId()) + " " +
                        std::to_string(client->getConnector() == connector) + " attached " +
                        std::to_string(base.attachedClientCount());
        auto* timer = dynamic_cast<CTimer*>(editor->findObjectInternal(CString("ui.interface-client-connector.timer")));
        report["timer"] = timer != nullptr ? std::to_string(timer->isInstalled()) + " " + number(timer->getInterval())
                                           : "none";
        // The editor end asked for counts, rate, history and the group names at
        // its init; the engine's answers wait in the editor's queue.
        report["waiting"] = std::to_string(base.queuedChunkCount(id));
        report["before-poll"] = stateOf(*client);
        GetMainEventLoop()->advance(0.01);
        report["before-tick"] = stateOf(*client) + " waiting " + std::to_string(base.queuedChunkCount(id));
        GetMainEventLoop()->advance(kOneTick);
        report["after-tick"] = stateOf(*client) + " waiting " + std::to_string(base.queuedChunkCount(id)) +
                               " decoding " + std::to_string(connector->getQueuedCount());

        // A listener request: the engine answers with the description and the values.
        CAudioParam* gain = effect.paramCollector->getParam(CString("plugin.modMain.gain"));
        RecordingParamListener listener;
        const int lid = client->listenParam(CString("plugin.modMain.gain"), &listener);
        report["listen"] = std::to_string(clientOfId(lid) == id) + " waiting " +
                           std::to_string(base.queuedChunkCount(id)) + " heard " + listener.text();
        GetMainEventLoop()->advance(kOneTick);
        report["listened"] = listener.text();

        // The host moves the parameter: the editor hears the engine's new value.
        listener.heard.clear();
        AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.75f, 0);
        GetMainEventLoop()->advance(kOneTick);
        report["host-change"] = listener.text() + "engine " + pluginfixture::valueAt(gain, 0);

        // The editor edits it: the engine's parameter takes the value.
        listener.heard.clear();
        const double edited = 0.25;
        CAudioParamChangeData change;
        change.count = 1;
        change.setInfo(gain->info.storageInfo);
        change.values = &edited;
        client->changeParam(lid, change, 0);
        report["editor-change"] = "engine " + pluginfixture::valueAt(gain, 0);
        GetMainEventLoop()->advance(kOneTick);
        report["editor-change-heard"] = listener.text();

        // A transfer the engine end cannot decode is refused; the connector logs it.
        kortest::RecordingConsole console;
        CAudioInterfaceClientConnector::CByteBuffer transfer;
        transfer.realloc(3);
        std::memcpy(transfer.getData(), "abc", 3);
        connector->sendDataToBase(transfer);
        CAudioInterfaceMessage request(kLinkRequestSampleRate);
        request.writeInt32(id);
        CAudioInterfaceClientConnector::CByteBuffer decodable;
        request.exportTo(decodable);
        connector->sendDataToBase(decodable);
        report["transfer-log"] = kortest::joined(console.lines()) + drainTypes(unit, id);

        editor->release();
        report["released"] = std::to_string(base.attachedClientCount()) + " " + std::to_string(base.queuedChunkCount(id));
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("init"), "0");
    EXPECT_EQ(child.report.at("load"), "0");
    ASSERT_EQ(child.report.at("objects"), "yes");
    EXPECT_EQ(child.report.at("ids"), "0 0 1 attached 1");
    EXPECT_EQ(child.report.at("timer"), "1 0.0333333333");
    EXPECT_NE(child.report.at("waiting"), "0");
    // The editor end's defaults until the answers are polled.
    const std::string defaults = "44100 io 2/2/0 channels 2 groups 2 first group 1";
    EXPECT_EQ(child.report.at("before-poll"), defaults);
    EXPECT_EQ(child.report.at("before-tick"), defaults + " waiting " + child.report.at("waiting"));
    // One tick drains the queue and the editor end holds the engine's values.
    EXPECT_EQ(child.report.at("after-tick"), "48000 io 1/2/0 channels 8 groups 8 first group Kick waiting 0 decoding 0");
    EXPECT_EQ(child.report.at("listen"), "1 waiting 2 heard ");
    EXPECT_EQ(child.report.at("listened"), "info 1 ");
    EXPECT_EQ(child.report.at("host-change"), "1.5 engine 1.5");
    EXPECT_EQ(child.report.at("editor-change"), "engine 0.25");
    EXPECT_EQ(child.report.at("editor-change-heard"), "0.25 ");
    EXPECT_EQ(child.report.at("transfer-log"), "client 0: transfer of 3 bytes refused (error " +
                                                   std::to_string(kAudioUnitErr_InvalidPropertyValue) + ")\n" +
                                                   std::to_string(kLinkSampleRate) + " ");
    EXPECT_EQ(child.report.at("released"), "0 0");
}

// A write of a transfer property hands the bytes to the engine end: 0 when it
// decodes them (its answer then waits for the client), -10851 when it cannot.
// Every property number from 65000 up is a transfer, whatever its client part.
TEST(EditorLink, TransferPropertyAnswersByWhatTheEngineEndDecodes) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        AudioUnit unit = instance.component;
        const int id = attach(unit);
        report["id"] = std::to_string(id);
        struct Case {
            const char* name;
            AudioUnitPropertyID property;
            Bytes bytes;
        };
        const Case cases[] = {
            {"rate request", CAudioWrapperAU::kPropertyTransfer + 0, fields({kLinkRequestSampleRate, id})},
            {"counts request as 70005", CAudioWrapperAU::kPropertyFetch + 5, fields({kLinkRequestIOChannelCounts, id})},
            {"group count request as 75000", CAudioWrapperAU::kPropertyPendingSize,
             fields({kLinkRequestGroupCount, id})},
            {"request without its client", CAudioWrapperAU::kPropertyTransfer + 0, fields({kLinkRequestSampleRate})},
            {"three bytes", CAudioWrapperAU::kPropertyTransfer + 0, Bytes{28, 0, 0}},
            {"unknown type", CAudioWrapperAU::kPropertyTransfer + 0, fields({99, id})},
            {"editor message type", CAudioWrapperAU::kPropertyTransfer + 0, fields({kLinkSampleRate, id})},
            {"negative type", CAudioWrapperAU::kPropertyTransfer + 0, fields({-1, id})},
        };
        for (const Case& c : cases) {
            const OSStatus result = writeTransfer(unit, c.property, c.bytes);
            report[c.name] = std::to_string(result) + " " + drainTypes(unit, id);
        }
        // The element number must be the byte count.
        const Bytes request = fields({kLinkRequestSampleRate, id});
        const OSStatus differs =
            AudioUnitSetProperty(unit, CAudioWrapperAU::kPropertyTransfer, kAudioUnitScope_Global,
                                 static_cast<AudioUnitElement>(request.size() + 1), request.data(),
                                 static_cast<UInt32>(request.size()));
        report["element differs"] = std::to_string(differs) + " " + drainTypes(unit, id);

        // Detaching (64001) makes the engine end forget the client's listeners;
        // another client's stay.
        CAudioInterfaceBase& engine = *instance.effect->interfaceBase;
        const int other = attach(unit);
        for (int client : {id, other}) {
            CAudioInterfaceMessage listen(kLinkRegisterParamListener);
            listen.writeString(CString("plugin.modMain.gain"));
            listen.writeInt32(client << 16 | 1);
            writeTransfer(unit, CAudioWrapperAU::kPropertyTransfer + client, bytesOf(listen));
        }
        const int listening = engine.getParamListenerCount();
        const Bytes detach = fields({id});
        AudioUnitSetProperty(unit, CAudioWrapperAU::kPropertyDetachClient, kAudioUnitScope_Global, 0, detach.data(), 4);
        report["detach"] = std::to_string(listening) + " " + std::to_string(engine.getParamListenerCount());
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const std::string refused = std::to_string(kAudioUnitErr_InvalidPropertyValue) + " ";
    EXPECT_EQ(child.report.at("id"), "0");
    EXPECT_EQ(child.report.at("rate request"), "0 " + std::to_string(kLinkSampleRate) + " ");
    EXPECT_EQ(child.report.at("counts request as 70005"), "0 " + std::to_string(kLinkIOChannelCounts) + " ");
    EXPECT_EQ(child.report.at("group count request as 75000"), "0 " + std::to_string(kLinkGroupCount) + " ");
    for (const char* name :
         {"request without its client", "three bytes", "unknown type", "editor message type", "negative type",
          "element differs"})
        EXPECT_EQ(child.report.at(name), refused) << name;
    EXPECT_EQ(child.report.at("detach"), "2 1");
}

// An editor that finds no effect, or an effect without its link, fails to load
// with the connector's message; nothing is attached and no timer polls.
TEST(EditorLink, EditorWithoutAnEffectOrItsLinkFailsToLoad) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        auto load = [&](AudioUnit* variable) {
            CObject* editor = nullptr;
            CErrorCodeInfo::release(Application->initRootObject(editor, CString()));
            if (variable != nullptr)
                CErrorCodeInfo::release(
                    editor->setAttribute(CString("AudioUnitVarPtr"), static_cast<void*>(variable), true));
            std::string outcome = kortest::takeFirstErrorLine(editor->loadXMLData(CString("EditorLink.xml"), true));
            outcome += editor->findObjectInternal(CString("ui.interface-client-connector.timer")) != nullptr
                           ? " timer"
                           : " no timer";
            GetMainEventLoop()->advance(0.1);
            editor->release();
            return outcome;
        };
        report["no variable"] = load(nullptr);
        // Without a project group count the core fails and the effect has no link.
        pluginfixture::setProjectAttribute("plugin-group-count", "9");
        kortest::RecordingConsole console;
        Instance failed;
        AudioUnit unit = failed.component;
        report["no link"] = load(&unit);
        failed.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("no variable"), "'AudioUnitVarPtr' variable not defined! no timer");
    EXPECT_EQ(child.report.at("no link"),
              "Unable to request client id property (error " + std::to_string(kAudioUnitErr_InvalidProperty) +
                  "). no timer");
}

// A host that closes the effect before its editor: the next tick's size query is
// refused and reported, the editor end's requests are refused and logged, and
// releasing the editor afterwards is safe.
TEST(EditorLink, EditorOutlivingItsEffectReportsTheRefusedPoll) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        AudioUnit unit = instance.component;
        CObject* editor = nullptr;
        report["load"] = std::to_string(kortest::loadEditorRoot(unit, "EditorLink.xml", editor));
        auto* client = dynamic_cast<CAudioInterfaceClient*>(editor->findObjectInternal(CString("ui.interface-client")));
        GetMainEventLoop()->advance(kOneTick);
        instance.close();
        kortest::RecordingConsole console;
        GetMainEventLoop()->advance(kOneTick);
        if (client != nullptr)
            client->requestSampleRate();
        const std::vector<std::string> lines = console.lines();
        report["first"] = lines.empty() ? "" : lines.front();
        report["last"] = lines.empty() ? "" : lines.back();
        editor->release();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("load"), "0");
    const std::string refused = std::to_string(badComponentInstance);
    EXPECT_EQ(child.report.at("first"), "Unable to request data size property (error " + refused + ").");
    EXPECT_EQ(child.report.at("last"), "client 0: transfer of 8 bytes refused (error " + refused + ")");
}

}
