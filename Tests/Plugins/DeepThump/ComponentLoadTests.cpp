// The component as a host loads it: the start-up routine builds every process-wide
// object in order and creates the application object with the product's shared
// description; unload destroys everything in exactly the reverse order. Each case
// runs in a child process of its own (see Support/ChildProcess.h).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/BuildPaths.h"
#include "Support/ChildProcess.h"
#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKBlockCache.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Objects/CBridge.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CSharedAttribute.h"
#include "Platform/EventLoop.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ProductStartUp.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"

using namespace kor;
using kortest::ChildReport;
using kortest::joined;
using kortest::runInChild;

namespace {

// The process-wide objects in the order the start-up routine builds them.
const std::vector<std::string> kObjects = {
    "pools",          "empty-string",      "module-name",     "thread-names",  "bridge-registry",
    "resource-list",  "preset-bank-cache", "sample-block-cache", "global-data", "local-data", "shared-object",
    "default-handlers", "creators",        "notify-servers",  "object-handlers", "image-loaders",
    "viz-slot-manager", "keyboard-hook",   "window-registry", "text-statics",  "file-dialog",
    "application",    "convolver-offset-sync"};

// Writes the trace in the order its entries were recorded, one line per entry: "+name" for an
// object that was built and "-name" for one that was destroyed.
std::string traceText() {
    std::string text;
    for (int i = 0; i < StartUpTraceCount; ++i) {
        text += StartUpTrace[i].built ? "+" : "-";
        text += StartUpTrace[i].object;
        text += "\n";
    }
    return text;
}

// Lists every object in kObjects order with "+", then, when withUnload is set, every object again
// in reverse with "-", e.g. "+pools ... +convolver-offset-sync" followed by
// "-convolver-offset-sync ... -pools".
std::string expectedTrace(bool withUnload) {
    std::string text;
    for (const std::string& object : kObjects)
        text += "+" + object + "\n";
    if (withUnload)
        for (auto it = kObjects.rbegin(); it != kObjects.rend(); ++it)
            text += "-" + *it + "\n";
    return text;
}

// Each step accepts null, so a missing project object, attribute or string value becomes
// "<missing>" in the report instead of a crash.
std::string attributeOf(const CObject* object, const char* name) {
    const CAttribute* value = object ? object->getAttribute(CString(name)) : nullptr;
    const CString* text = value ? value->getString() : nullptr;
    return text ? text->c_str() : std::string("<missing>");
}

// Whether every pool has given its chunks back.
bool poolsReturned() {
    // A pool counts as returned only when both its chunk chain and its free list are empty.
    for (const CMemoryBlockPool& pool : CMemoryBlockPoolAllocator::Pools)
        if (pool.chunkChain != nullptr || pool.freeList != nullptr)
            return false;
    return true;
}

// Serialises the text as a CMemoryWriteBuffer string item and returns the exported bytes, taking
// the buffer's capacity as the length; the result is the payload of the "dstr" items below.
std::string textItem(const char* text) {
    CMemoryWriteBuffer out;
    out.writeString(CString(text));
    CByteBuffer bytes;
    out.exportToBuffer(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.getData()), static_cast<size_t>(bytes.getCapacity()));
}

// Starts the application in a child process, checks the objects and the shared description it
// built, uses the roots, creators, bank cache and block cache, then unloads and checks that
// nothing process-wide is left.
TEST(StartUp, BuildsEveryObjectInOrderAndUnloadDestroysThemInReverse) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        kortest::RecordingConsole console;
        startUpApplication();
        report["trace-after-start-up"] = traceText();
        report["application"] = Application != nullptr ? "set" : "null";
        report["offset-sync"] = CConvolverLevel::ProcessOffsetSync != nullptr ? "set" : "null";
        report["stores"] = GlobalData != nullptr && LocalData != nullptr ? "set" : "null";
        report["global-folder"] = GlobalData ? GlobalData->getRelativeFolder().c_str() : "";
        // The per-product store sits one folder below the vendor-wide global store, as the
        // expected paths show.
        report["local-folder"] = LocalData ? LocalData->getRelativeFolder().c_str() : "";

        // The shared tree holds the shared description.
        const CObject* shared = CObject::SharedObject;
        report["shared"] = shared != nullptr ? "set" : "null";
        const CObject* project = shared ? shared->findObjectInternal(CString("project")) : nullptr;
        std::string identity;
        for (const char* name : {"app-name", "app-vendor", "plugin-code", "app-version", "plugin-intchannel-count",
                                 "plugin-group-count", "plugin-tail"})
            identity += std::string(name) + "=" + attributeOf(project, name) + "\n";
        report["project"] = identity;
        report["plugin-template"] = shared && shared->isTemplateAvailable(CString("plugin")) ? "yes" : "no";

        // Two roots, as two effect instances would ask for them.
        CObject* first = nullptr;
        CObject* second = nullptr;
        if (Application != nullptr) {
            // Each call hands out a new root; the expected "1,2" requires the two roots to get
            // distinct notify servers, numbered in the order they were asked for.
            Application->initRootObject(first, CString::EmptyString);
            Application->initRootObject(second, CString::EmptyString);
        }
        report["servers"] = std::to_string(first ? first->getNotifyServerId() : -1) + "," +
                            std::to_string(second ? second->getNotifyServerId() : -1);
        // Every class of the creator table can be made by its tag.
        std::string notMade;
        // Walks the creator table up to its sentinel row, whose create is null; a tag is listed as
        // not made when addChild fails, returns no object, or returns an object of a different
        // class tag.
        for (const CApplication::CCreatorEntry* row = ProductCreators; first && row->create != nullptr; ++row) {
            CObject* object = nullptr;
            if (first->addChild(object, CString(row->tag), CString("probe"), false) != 0 || object == nullptr ||
                object->getClassTag() != CString(row->tag))
                notMade += std::string(row->tag) + " ";
            if (object != nullptr)
                object->release();
        }
        report["not-made"] = notMade;
        if (first)
            first->release();
        if (second)
            second->release();

        // The factory bank an instance would decode, kept until the unload.
        {
            CAudioPresetBank bank;
            // The expected "0 1 13" is load's return value, then the number of cache entries, then
            // the presets decoded into the bank; once the bank leaves this scope, only the cache
            // keeps the data.
            const unsigned long loaded = CAudioPresetBankCache::load(CString("FactoryROM.cbf"), bank);
            report["kept-bank"] = std::to_string(loaded) + " " + std::to_string(CAudioPresetBankCache::getCount()) +
                                  " " + std::to_string(bank.getCount());
        }

        // A closed engine's sample-block buffer, kept until the unload.
        CNUVAKBlockCache::give(std::malloc(8192), 8192);
        report["kept-buffers"] = std::to_string(CNUVAKBlockCache::getCount());

        // Clearing the console here leaves only the lines written during unload in unload-log.
        console.clear();
        unloadApplication();
        report["trace"] = traceText();
        report["unload-log"] = joined(console.lines());
        // Each kind of global that survives unload adds one word, so an empty string means every
        // store, table, server, cache and pool was cleared.
        report["after-unload"] = std::string(Application == nullptr ? "" : "application ") +
                                 (CObject::SharedObject == nullptr ? "" : "shared ") +
                                 (GlobalData == nullptr && LocalData == nullptr ? "" : "stores ") +
                                 (CObject::Creators.getCount() == 0 ? "" : "creators ") +
                                 (CObject::DefHandlers == nullptr ? "" : "default-handlers ") +
                                 (CApplication::ObjectHandlers.getCount() == 0 ? "" : "handler-tables ") +
                                 (CResourceReader::MemoryResList.getCount() == 0 ? "" : "resources ") +
                                 (CNotifyServer::NotifyServers.getCount() == 0 ? "" : "servers ") +
                                 (CConvolverLevel::ProcessOffsetSync == nullptr ? "" : "offset-sync ") +
                                 (CAudioPresetBankCache::getCount() == 0 ? "" : "preset-bank-cache ") +
                                 (CNUVAKBlockCache::getCount() == 0 ? "" : "sample-block-cache ") +
                                 (poolsReturned() ? "" : "pools");
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const ChildReport& report = child.report;
    EXPECT_EQ(report.at("trace-after-start-up"), expectedTrace(false));
    EXPECT_EQ(report.at("application"), "set");
    EXPECT_EQ(report.at("offset-sync"), "set");
    EXPECT_EQ(report.at("stores"), "set");
    EXPECT_EQ(report.at("global-folder"), "Korvalo/Audio Plug-Ins/");
    EXPECT_EQ(report.at("local-folder"), "Korvalo/Audio Plug-Ins/Deep Thump/");
    EXPECT_EQ(report.at("shared"), "set");
    EXPECT_EQ(report.at("project"),
              "app-name=Deep Thump\napp-vendor=Korvalo\nplugin-code=9qkx\napp-version=1.2\n"
              "plugin-intchannel-count=8\nplugin-group-count=8\nplugin-tail=0.5\n");
    EXPECT_EQ(report.at("plugin-template"), "yes");
    EXPECT_EQ(report.at("servers"), "1,2");
    EXPECT_EQ(report.at("not-made"), "");
    EXPECT_EQ(report.at("kept-bank"), "0 1 13");
    EXPECT_NE(report.at("kept-buffers"), "0");
    EXPECT_EQ(report.at("trace"), expectedTrace(true));
    EXPECT_EQ(report.at("unload-log"), "Finalizing application...\n");
    EXPECT_EQ(report.at("after-unload"), "");
}

// Registers the same creator tag twice before the null sentinel, so the second registration fails
// during start-up.
const CApplication::CCreatorEntry DuplicateCreators[] = {
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {nullptr, nullptr, nullptr},
};

TEST(StartUp, FailedStartUpLeavesNoApplicationAndEchoesTheChain) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        kortest::RecordingConsole console;
        // Uses the product's resources but the duplicate creator table, so only the creator
        // registration can fail.
        startUpApplicationWithTables(DuplicateCreators, ProductResources);
        report["application"] = Application != nullptr ? "set" : "null";
        report["log"] = joined(console.lines());
        console.clear();
        unloadApplication();
        report["trace"] = traceText();
        report["unload-log"] = joined(console.lines());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("application"), "null");
    std::vector<std::string> log;
    std::string line;
    // Splits the log at each newline; text after the last newline is not collected.
    for (char c : child.report.at("log")) {
        if (c == '\n') {
            log.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Start-up must log exactly five lines: the start, the finalisation, the duplicate message and
    // two source locations of the chain.
    ASSERT_EQ(log.size(), 5u) << child.report.at("log");
    // The application is released first, then the chain is echoed.
    EXPECT_EQ(log[0], "Initializing application...");
    EXPECT_EQ(log[1], "Finalizing application...");
    EXPECT_EQ(log[2], "Creator for 'core:object' has already been registered.");
    // rfind with position 0 returns 0 only when the line begins with the given prefix.
    EXPECT_EQ(log[3].rfind("Sources/Core/CObject( ", 0), 0u) << log[3];
    EXPECT_EQ(log[4].rfind("Sources/Core/CApplication( ", 0), 0u) << log[4];
    // Unload still runs every destructor; the application's finds nothing.
    EXPECT_EQ(child.report.at("trace"), expectedTrace(true));
    EXPECT_EQ(child.report.at("unload-log"), "");
}

// A reader of one data item: records who wrote it and what it holds afterwards.
class ItemReader : public CApplicationDataBridge<CObject> {
public:
    void onEvent(const CBridgeEventData* data) override {
        senders.push_back(data->sender);
        values.push_back(LocalData->getString(CString("ui-colour"), CString("<none>")).c_str());
    }
    // Senders are compared by address with the writer object only, never dereferenced.
    std::vector<const void*> senders;
    std::vector<std::string> values;
};

// Runs the start-up against a preferences folder that already holds a stored scale, then writes
// one item into each store from one root's object and counts what reaches a bridge owned by
// another root.
TEST(StartUp, SettingsAreReadAtStartUpAndWritesReachAReaderInAnotherRoot) {
    kortest::TempFolder folder;
    // A scale stored by an earlier session.
    folder.makeFolder("user/Korvalo/Audio Plug-Ins/Deep Thump");
    {
        CMemoryWriteBuffer out;
        CByteBuffer item;
        // The stored text "1,5" must read back as a scale of 1.5.
        const std::string text = textItem("1,5");
        item.realloc(static_cast<int>(text.size()));
        std::memcpy(item.getData(), text.data(), text.size());
        // The item goes into the file as one compressed chunk tagged "dstr", the same prefix
        // checked on the stored files at the end.
        out.writeCompressedData(item, tag("dstr"));
        CByteBuffer file;
        out.exportToBuffer(file);
        folder.writeFile("user/Korvalo/Audio Plug-Ins/Deep Thump/ui-scale",
                         std::string(reinterpret_cast<const char*>(file.getData()), file.getCapacity()));
    }
    const kortest::ChildResult child = runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        startUpApplication();
        report["scale"] = std::to_string(LocalSettings.getScale());

        CObject* writerRoot = nullptr;
        CObject* readerRoot = nullptr;
        Application->initRootObject(writerRoot, CString::EmptyString);
        Application->initRootObject(readerRoot, CString::EmptyString);
        CObject* writer = nullptr;
        CObject* reader = nullptr;
        writerRoot->addChild(writer, CString("core:object"), CString("writer"), false);
        readerRoot->addChild(reader, CString("core:object"), CString("reader"), false);
        report["roots"] = std::to_string(writerRoot->getNotifyServerId()) + "," +
                          std::to_string(readerRoot->getNotifyServerId());

        ItemReader bridge;
        // The bridge is owned by the object in the reader's root, so an event that reaches it
        // crosses from the writer's tree.
        bridge.m_owner = reader;
        const CString name("ui-colour");
        // Binds the bridge to the ui-colour item of LocalData only; it is unbound with null
        // arguments before the roots are released and the application unloads.
        bridge.setBridgeBase(LocalData, &name);
        const std::string text = textItem("blue");
        CByteBuffer bytes;
        bytes.realloc(static_cast<int>(text.size()));
        std::memcpy(bytes.getData(), text.data(), text.size());
        // The writer object is passed as the sender, which the bridge must report back unchanged.
        LocalData->setData(name, bytes, writer, tag("dstr"));
        // An item of the other store does not reach this reader.
        GlobalData->setData(name, bytes, writer, tag("dstr"));

        // A count of exactly one shows the LocalData write arrived and the GlobalData write with
        // the same name did not.
        report["events"] = std::to_string(bridge.senders.size());
        report["sender-is-writer"] = !bridge.senders.empty() && bridge.senders[0] == writer ? "yes" : "no";
        report["value-seen"] = bridge.values.empty() ? "" : bridge.values[0];
        bridge.setBridgeBase(nullptr, nullptr);
        writerRoot->release();
        readerRoot->release();
        unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("scale"), std::to_string(1.5));
    EXPECT_EQ(child.report.at("roots"), "1,2");
    EXPECT_EQ(child.report.at("events"), "1");
    EXPECT_EQ(child.report.at("sender-is-writer"), "yes");
    EXPECT_EQ(child.report.at("value-seen"), "blue");

    // Both items are files of one compressed chunk in their stores' folders.
    for (const char* path : {"user/Korvalo/Audio Plug-Ins/Deep Thump/ui-colour", "user/Korvalo/Audio Plug-Ins/ui-colour"}) {
        // Reads the whole file as raw bytes so that its first four can be compared with the chunk
        // tag.
        std::ifstream in(folder.path(path), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 4u) << path;
        EXPECT_EQ(bytes.substr(0, 4), "dstr") << path;
    }
}

// A shared attribute of an editor's tree follows a value that another tree stores.
TEST(StartUp, SharedAttributeInAnotherRootFollowsAStoredValue) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        startUpApplication();
        CObject* roots[2] = {nullptr, nullptr};
        CSharedAttribute* attributes[2] = {nullptr, nullptr};
        // The settings name the attribute ("colour"), the stored item it follows ("ui-colour") and
        // the value used before anything is stored ("grey"); both shared attributes are created
        // with the same settings.
        CMap<CString, CAttribute> settings;
        settings.insertNode(CString("attribute"))->value.setString(CString("colour"));
        settings.insertNode(CString("data-name"))->value.setString(CString("ui-colour"));
        settings.insertNode(CString("def-value"))->value.setString(CString("grey"));
        for (int i = 0; i < 2; ++i) {
            Application->initRootObject(roots[i], CString::EmptyString);
            // Each tree's events run on the thread of its event bridge, here the main loop's.
            CObject* bridge = nullptr;
            // The shared attribute is created under the event bridge so that its updates are
            // delivered on that bridge's thread.
            roots[i]->createChild(bridge, CString("ui:ui-event-bridge"), CString("events"), false, nullptr, nullptr);
            if (bridge != nullptr)
                bridge->createChild(attributes[i], CString("core:shared-attribute"), CString("colour-setting"), false,
                                    nullptr, &settings);
        }
        report["made"] = attributes[0] && attributes[1] ? "yes" : "no";
        if (attributes[0] && attributes[1]) {
            report["before"] = attributes[1]->getStringAttribute(CString("colour")).c_str();
            // Setting the value on the first tree's attribute stores it; the second tree sees the
            // change only after the main loop runs its pending events.
            attributes[0]->setValue(CString("blue"));
            // Advancing the main loop by zero time runs the events already queued, so "after" and
            // "writer" must both read "blue".
            EventLoop::main().advance(0.0);
            report["after"] = attributes[1]->getStringAttribute(CString("colour")).c_str();
            report["writer"] = attributes[0]->getStringAttribute(CString("colour")).c_str();
        }
        for (CObject* root : roots)
            if (root != nullptr)
                root->release();
        unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.at("made"), "yes");
    EXPECT_EQ(child.report.at("before"), "grey");
    EXPECT_EQ(child.report.at("after"), "blue");
    EXPECT_EQ(child.report.at("writer"), "blue");
}

TEST(StartUp, TheModuleLoadsAndUnloadsCompletely) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        // RTLD_LOCAL keeps the module's symbols out of the global namespace, so only a lookup on
        // this handle can find them.
        void* module = dlopen(kortest::buildPath("KOR_COMPONENT_PATH").c_str(), RTLD_NOW | RTLD_LOCAL);
        report["loaded"] = module != nullptr ? "yes" : dlerror();
        if (module == nullptr)
            return;
        // The module keeps its framework to itself: nothing but the entry points is visible.
        report["hidden"] = dlsym(module, "_ZN3kor11ApplicationE") == nullptr ? "yes" : "no";
        dlclose(module);
        // RTLD_NOLOAD returns null when the module is no longer loaded, so "yes" means dlclose
        // really unloaded it.
        report["unloaded"] = dlopen(kortest::buildPath("KOR_COMPONENT_PATH").c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr ? "yes" : "no";
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("loaded"), "yes");
    EXPECT_EQ(child.report.at("hidden"), "yes");
    EXPECT_EQ(child.report.at("unloaded"), "yes");
}

} // namespace
