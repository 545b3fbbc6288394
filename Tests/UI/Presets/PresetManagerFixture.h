#pragma once
// Preset manager trees for the preset manager tests, on the text view tests' tree:
// - CRecordingManager ("test:preset-manager"): a preset manager that keeps the
//   "popup-toggle" runs it gets (the message popups of its error commands and of
//   its own refusals) instead of opening windows;
// - PresetManagerTest: an editor end of the link over a loopback connector with
//   no engine ("ui.interface-client"; the messages the managers send are kept and
//   the engine's answers are handed to the client by the test), the stores in a
//   temporary Preferences folder, and the templates of
//   Tests/Data/UI/PresetManagers.xml: "test:preset-manager-master" (bank list,
//   preset list, "shared-banks" in the product's store) and
//   "test:preset-manager-routing" (preset list only, "routing-presets" in the
//   maker's store, routing compatibility checked).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Description_PresetManagers_xml.h"
#include "Support/LinkFixture.h"
#include "Support/TemporaryPreferences.h"
#include "Support/TestStreams.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/TextViewFixture.h"

namespace kortest {

class CRecordingManager : public kor::CPresetManager {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* manager = new CRecordingManager;
        manager->setHandlers(handlers);
        return manager;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CPresetManager::registerHandlers(table);
        table.regEvent("popup-toggle", &_onPopupToggle);
    }
    static unsigned long _onPopupToggle(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        static_cast<CRecordingManager*>(object)->popups.push_back(recordEvent("popup-toggle", args));
        return 0;
    }
    // The messages of the popups asked for, oldest first.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const RecordedEvent& e : popups)
            out.push_back(e.params.count("title-message") ? e.params.at("title-message") : "?");
        return out;
    }
    std::vector<RecordedEvent> popups;

protected:
    CRecordingManager() = default;
};

// One preset item: a name and its bytes.
using Item = std::pair<std::string, std::vector<unsigned char>>;

inline kor::CAudioPreset preset(const std::string& name, const std::vector<Item>& items = {}) {
    kor::CAudioPreset p;
    p.name = kor::CString(name.c_str());
    for (const Item& item : items) {
        auto& data = p.items.insertNode(kor::CString(item.first.c_str()))->value.data;
        data.realloc(static_cast<int>(item.second.size()));
        for (size_t i = 0; i < item.second.size(); ++i)
            data[static_cast<int>(i)] = item.second[i];
    }
    return p;
}

// The bytes of a routing item: the stored form of a one-group real parameter of
// element size 1 holding the values.
inline std::vector<unsigned char> routingValues(const std::vector<double>& values) {
    ByteWriter w;
    w.str("audio.modMain.io-params.x").i32(1).i32(1).i32(0).i32(1).i32(static_cast<int>(values.size()));
    for (double v : values)
        w.f64(v);
    return w.bytes;
}

// A bank: its name and presets.
struct BankContents {
    std::string name;
    std::vector<kor::CAudioPreset> presets;
};

inline void fillBank(kor::CAudioPresetBank& bank, const BankContents& contents) {
    bank.name = kor::CString(contents.name.c_str());
    bank.resize(static_cast<int>(contents.presets.size()));
    for (size_t i = 0; i < contents.presets.size(); ++i)
        bank.getPreset(static_cast<int>(i)).copy(contents.presets[i]);
}

template <class R>
std::vector<unsigned char> recordBytes(const R& record) {
    kor::CMemoryWriteBuffer out;
    EXPECT_EQ(record.exportData(out), 0u);
    return writtenBytes(out);
}

// A request the manager sent: its type and the int32 fields after the type.
struct Request {
    int type = -1;
    std::vector<int> ints;
};

class PresetManagerTest : public TextViewTest {
public:
    // The table-driven tests' cases reach every helper.
    void runLoop() { GetMainEventLoop()->advance(0); }

    void SetUp() override {
        registerClass<CRecordingManager>("test:preset-manager");
        registerClass<link::LoopbackClientConnector>("test:interface-client-connector");
        registerClass<kor::CAudioInterfaceClient>("audio:interface-client");
        TextViewTest::SetUp();
        if (HasFatalFailure())
            return;
        kor::CResourceReader::registerResources(kor::embedded::Description_PresetManagers_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("PresetManagers.xml", true)), std::vector<std::string>{});
        connector = add<link::LoopbackClientConnector>(ui, "interface-client-connector", {},
                                                       "test:interface-client-connector");
        connector->setClientId(1);
        client = add<kor::CAudioInterfaceClient>(ui, "interface-client",
                                                 {{"client-connector", "^interface-client-connector"}},
                                                 "audio:interface-client");
    }

    // A manager from a template under the root view, laid out; attributes are the
    // template's parameters.
    CRecordingManager* open(const char* tag = "test:preset-manager-master", const char* name = "pm",
                            const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
        kor::CMap<kor::CString, kor::CAttribute> creation;
        creation.insertNode("is-mid-side")->value.setString("true");
        for (const auto& [key, value] : attributes)
            creation.insertNode(kor::CString(key))->value.setString(value);
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, tag, name, true, &creation, nullptr)),
                  std::vector<std::string>{});
        layoutNow();
        return dynamic_cast<CRecordingManager*>(made);
    }

    // --- The engine's side ---
    void registryChange(kor::CPresetManager* m, bool factory, const std::vector<std::string>& names, int current,
                        const char* id = "9qkx") {
        ByteWriter w;
        w.i32(factory ? 1 : 0).str(id).i32(current).i32(static_cast<int>(names.size()));
        for (const std::string& n : names)
            w.str(n);
        kor::CMemoryReader in(w.bytes.data(), static_cast<int>(w.bytes.size()));
        client->updateRegistry(m->listenerId, in);
    }
    // The session bank "A", "B", "C" with program 0 current, and two factory presets.
    void engineLists(kor::CPresetManager* m, int current = 0) {
        registryChange(m, false, {"9qkx:A", "9qkx:B", "9qkx:C"}, current);
        registryChange(m, true, {"9qkx:Factory 1", "9qkx:Factory 2"}, -1);
    }
    void replyPreset(int listenerId, int tag, const kor::CAudioPreset& p) {
        const std::vector<unsigned char> bytes = recordBytes(p);
        kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        client->processRegistryData(listenerId, tag, true, in);
    }
    void replyBank(int listenerId, int tag, const kor::CAudioPresetBank& b) {
        const std::vector<unsigned char> bytes = recordBytes(b);
        kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        client->processRegistryData(listenerId, tag, false, in);
    }
    // The requests sent from message `from` on, with up to `count` int32 fields each.
    std::vector<Request> requestsSince(size_t from, int count = 5) const {
        std::vector<Request> out;
        for (size_t i = from; i < connector->sent.size(); ++i) {
            const link::Bytes& m = connector->sent[i];
            Request r;
            r.type = link::typeOf(m);
            for (int k = 0; k < count && 4 + 4 * static_cast<size_t>(k) + 4 <= m.size(); ++k)
                r.ints.push_back(link::int32At(m, 4 + 4 * static_cast<size_t>(k)));
            out.push_back(r);
        }
        return out;
    }
    size_t mark() const { return connector->sent.size(); }

    // --- The stores ---
    static void storeBanks(const std::vector<BankContents>& banks, bool global = false,
                           const char* item = "shared-banks") {
        kor::CAudioPresetBankList list;
        list.banks.setItemCount(static_cast<int>(banks.size()));
        for (size_t i = 0; i < banks.size(); ++i)
            fillBank(list.banks[static_cast<int>(i)], banks[i]);
        ASSERT_EQ(kor::CSharedBankStore::write(global, kor::CString(item), list, nullptr), 0u);
    }
    static std::vector<unsigned char> storedList(bool global = false, const char* item = "shared-banks") {
        kor::CAudioPresetBankList list;
        kor::CSharedBankStore::CReadResult read;
        EXPECT_EQ(takeChain(kor::CSharedBankStore::read(global, kor::CString(item), list, read)),
                  std::vector<std::string>{});
        return read.isRead ? recordBytesOfList(list) : std::vector<unsigned char>();
    }
    static std::vector<unsigned char> recordBytesOfList(const kor::CAudioPresetBankList& list) {
        kor::CMemoryWriteBuffer out;
        EXPECT_EQ(list.exportData(out), 0u);
        return writtenBytes(out);
    }

    // --- The lists ---
    static std::vector<std::string> rows(kor::CTextView* list) {
        std::vector<std::string> out;
        if (list == nullptr || list->valueList == nullptr)
            return out;
        for (int i = 0; i < list->valueList->values.getCount(); ++i)
            out.push_back(str(list->valueList->values[i]));
        return out;
    }
    static int selected(kor::CTextView* list) { return list->textEditor->selectedParagraph; }
    // Selects a row as the user does: the list reports it.
    static void choose(kor::CTextView* list, int row) {
        list->textEditor->selectParagraph(row);
        EXPECT_EQ(takeChain(list->sendEvent(kor::CString("selected-paragraph-changed"), false)),
                  std::vector<std::string>{});
    }
    // Edits a row as the edit box does: the new text, then the list's report.
    static void edit(kor::CTextView* list, int row, const char* text) {
        list->textEditor->changeParagraph(row, kor::CString(text));
        EXPECT_EQ(takeChain(list->sendEvent(kor::CString("paragraph-text-changed"), false)),
                  std::vector<std::string>{});
    }
    static std::vector<std::string> names(const kor::CAudioPresetBank& bank) {
        std::vector<std::string> out;
        for (int i = 0; i < bank.getCount(); ++i)
            out.push_back(str(bank.getPreset(i).name));
        return out;
    }
    static std::vector<std::string> runOn(kor::CObject* object, const char* event,
                                          const std::vector<std::pair<const char*, const char*>>& strings = {}) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        for (const auto& [key, value] : strings)
            args.insertNode(kor::CString(key))->value.setString(value);
        return takeChain(object->runEvent(kor::CString(event), args));
    }
    // Which buttons of the manager are enabled, by their names.
    static std::vector<std::string> enabledPresetButtons(kor::CPresetManager* m) {
        static const char* const names[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};
        std::vector<std::string> out;
        for (int i = 0; i < kor::CPresetManager::kPresetButtonCount; ++i)
            if (m->presetButtons[i] != nullptr && !m->presetButtons[i]->isDisabled)
                out.push_back(names[i]);
        return out;
    }

    TemporaryPreferences preferences;
    link::LoopbackClientConnector* connector = nullptr;
    kor::CAudioInterfaceClient* client = nullptr;
};

} // namespace kortest
