#pragma once
// The preset views on the link's loopback fixture (Support/LinkFixture.h): one
// instance with its master registry "plugin.param-registry" (id "9qkx") and the
// DC filter registry "plugin.param-registry-dc" (id "9qkxA"), editors attached to
// it under client ids 1, 2, ..., and the product's stores in a temporary
// Preferences folder. Helpers write bank lists and presets into the stores as the
// preset manager writes them, and read back which requests an editor sent.
#include <memory>
#include <string>
#include <vector>

#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Platform/EventLoop.h"
#include "Support/LinkFixture.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CPluginControl.h"

namespace kortest {

// A preset: its "id:name" and its items, each the stored form of a one-group real
// parameter holding the values.
struct PresetSpec {
    std::string name;
    std::vector<std::pair<std::string, std::vector<double>>> items;
};
struct BankSpec {
    std::string name;
    std::vector<PresetSpec> presets;
};

class PresetViewFixture : public link::LinkFixture {
protected:
    PresetViewFixture() {
        registerClass<kor::CPluginControl>("ui:plugin-control");
        registerClass<kor::CDynListPresets>("ui:dynlist-presets");
    }

    // A new editor of this instance (client ids count from 1).
    link::Editor& openEditor() {
        editors.push_back(std::make_unique<link::Editor>(engine, static_cast<int>(editors.size()) + 1));
        return *editors.back();
    }
    // Closes an editor as the host does; the engine's transport forgets its queue.
    void closeEditor(link::Editor& editor) {
        const int id = editor.connector->getClientId();
        editor.close();
        engine->queues.erase(id);
        engine->clients.erase(id);
    }
    // A child of the editor's "ui"; the error chain's lines go to errors.
    template <class T>
    T* add(link::Editor& editor, const char* tag, const char* name, const AttributeList& attributes,
           Lines* errors = nullptr) {
        kor::CObject* ui = editor.root->findObjectInternal(kor::CString("ui"));
        kor::CObject* made = nullptr;
        const Lines lines = addChild(ui, made, tag, name, attributes);
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{}) << name;
        return dynamic_cast<T*>(made);
    }

    // The types of the messages an editor sent from index `from` on.
    static std::vector<int> sentTypes(const link::Editor& editor, size_t from = 0) {
        std::vector<int> types;
        for (size_t i = from; i < editor.connector->sent.size(); ++i)
            types.push_back(link::typeOf(editor.connector->sent[i]));
        return types;
    }
    // The messages of one type an editor sent.
    static std::vector<link::Bytes> sentOfType(const link::Editor& editor, int type) {
        std::vector<link::Bytes> out;
        for (const link::Bytes& message : editor.connector->sent)
            if (link::typeOf(message) == type)
                out.push_back(message);
        return out;
    }

    // Runs the events posted to the editors' threads and hands the engine's queued
    // answers to the editors.
    void settle() {
        GetMainEventLoop()->advance(0);
        engine->pump();
        GetMainEventLoop()->advance(0);
    }

    static kor::CAudioPreset makePreset(const PresetSpec& spec) {
        kor::CAudioPreset preset;
        preset.name = kor::CString(spec.name.c_str());
        for (const auto& [item, values] : spec.items) {
            kor::CMemoryWriteBuffer out;
            out.writeString(kor::CString(("plugin.modMain.io-params." + item).c_str()));
            out.writeInt32(1); // version
            out.writeInt32(1); // element size
            out.writeInt32(0); // real values
            out.writeInt32(1); // groups
            out.writeInt32(static_cast<int>(values.size()));
            for (double v : values)
                out.writeDouble(v);
            kor::CAudioPresetItem& bytes = preset.items.insertNode(kor::CString(item.c_str()))->value;
            out.exportToBuffer(bytes.data);
            bytes.data.realloc(out.getSize());
        }
        return preset;
    }
    // The bytes of a bank list record.
    static kor::CByteBuffer bankListBytes(const std::vector<BankSpec>& banks) {
        kor::CAudioPresetBankList list;
        list.banks.setItemCount(static_cast<int>(banks.size()));
        for (size_t b = 0; b < banks.size(); ++b) {
            list.banks[static_cast<int>(b)].name = kor::CString(banks[b].name.c_str());
            list.banks[static_cast<int>(b)].resize(static_cast<int>(banks[b].presets.size()));
            for (size_t p = 0; p < banks[b].presets.size(); ++p)
                list.banks[static_cast<int>(b)].getPreset(static_cast<int>(p)).copy(makePreset(banks[b].presets[p]));
        }
        kor::CMemoryWriteBuffer out;
        EXPECT_EQ(list.exportData(out), 0u);
        kor::CByteBuffer bytes;
        out.exportToBuffer(bytes);
        return bytes;
    }
    static kor::CByteBuffer presetBytes(const kor::CAudioPreset& preset) {
        kor::CMemoryWriteBuffer out;
        EXPECT_EQ(preset.exportData(out), 0u);
        kor::CByteBuffer bytes;
        out.exportToBuffer(bytes);
        return bytes;
    }
    static kor::CByteBuffer rawBytes(const std::vector<unsigned char>& raw) {
        kor::CByteBuffer bytes;
        bytes.realloc(static_cast<int>(raw.size()));
        std::copy(raw.begin(), raw.end(), bytes.getData());
        return bytes;
    }
    // Writes an item as the preset manager does (a bank list under "alst", a
    // preset under "aprs"); the store announces it to the item's bridges.
    static void store(kor::CApplicationData* data, const char* item, const kor::CByteBuffer& bytes, int itemTag) {
        data->setData(kor::CString(item), bytes, nullptr, itemTag);
    }
    static void storeBanks(kor::CApplicationData* data, const char* item, const std::vector<BankSpec>& banks) {
        store(data, item, bankListBytes(banks), kor::tag("alst"));
    }

    std::vector<std::unique_ptr<link::Editor>> editors;
};

} // namespace kortest
