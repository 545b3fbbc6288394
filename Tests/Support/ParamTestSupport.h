#pragma once
// Helpers of the parameter tests: a shared root with converters and parameter
// definitions, an instance root with an audio environment and a parameter
// collector, and doubles of the neighbours a parameter talks to (undo records,
// preset registries, listeners, host bridges, subscribing processes).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioExtParamHostBridge.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRegistryBase.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Support/ErrorChain.h"

namespace kortest {

typedef std::vector<std::pair<const char*, const char*> > AttributeList;
typedef std::vector<std::string> Lines;

// Registers the classes the parameter tests create by tag.
void registerParamClasses();

// Creates and initialises a child; returns the error chain's lines.
Lines addChild(kor::CObject* parent, kor::CObject*& child, const char* tag, const char* name,
               const AttributeList& attributes);

// A shared root with converters under "audio.paramcvt" ("percent", "real", "text",
// "enable" (Off;On), "gain") and an empty "audio.modMain.modDeepThump" for
// definitions; an instance root "plugin" with "audio-env" and "param-collector".
class ParamTree {
public:
    ParamTree();
    ~ParamTree();
    ParamTree(const ParamTree&) = delete;
    ParamTree& operator=(const ParamTree&) = delete;

    // A parameter definition under "audio.modMain.modDeepThump" (failing the test
    // on an error).
    kor::CAudioParamDef* define(const char* name, const AttributeList& attributes);

    kor::CObject* shared = nullptr;
    kor::CObject* definitions = nullptr;
    kor::CObject* instance = nullptr;
    kor::CAudioEnv* env = nullptr;
    kor::CAudioParamCollector* collector = nullptr;

private:
    kor::CObject* m_previousShared;
};

// A change record of real values, element size 1, for a storage's layout.
kor::CAudioParamChangeData realChange(const kor::CAudioParam& parameter, int group, int first,
                                      const std::vector<double>& values, bool replace = false);

// The values of one group of a storage.
std::vector<double> groupValues(const kor::CAudioParamStorage& storage, int group);

// Every group of a storage.
std::vector<std::vector<double> > allGroups(const kor::CAudioParamStorage& storage);

// Records what a parameter writes into an undo record: one line per call,
// "before <name> <group> <values or absent>" and "after ...".
class UndoRecorder : public kor::CAudioParamUndoData {
public:
    void storeOriginalData(const kor::CString& name, int group, kor::CAudioParamStorage& storage,
                           bool absent) override;
    void storeNewData(const kor::CString& name, int group, kor::CAudioParamStorage& storage, bool absent) override;
    Lines calls;
};

// A preset registry double that takes the names below its prefix.
class RegistryDouble : public kor::CAudioParamRegistryBase {
public:
    RegistryDouble(const char* path, const char* hierarchy, bool enumerated)
        : m_path(path), m_prefix(std::string(hierarchy) + "."), m_enumerated(enumerated) {}
    int addParam(const kor::CString* name, kor::CAudioParam* parameter) override;
    void enable() override { ++enabled; }
    void updateEnumPresets(const kor::CAudioParamChangeData& change, const kor::CAudioParamDist& dist) override {
        enumChanges.push_back(change.group);
    }
    int getHierarchyPrefixLength() const override { return static_cast<int>(m_prefix.size()); }
    bool isEnumerated() const override { return m_enumerated; }
    const kor::CString& getRegistryPath() const override { return m_path; }

    std::vector<std::string> taken;
    std::vector<int> enumChanges;
    int enabled = 0;

private:
    kor::CString m_path;
    std::string m_prefix;
    bool m_enumerated;
};

// Hears a parameter's announcements through the collector's bridge base.
class ListenerDouble : public kor::CBridge {
public:
    ListenerDouble(kor::CAudioParamCollector* collector, kor::CAudioParam* parameter) {
        setBridgeBase(collector, parameter);
    }
    ~ListenerDouble() override { setBridgeBase(nullptr, nullptr); }
    void onEvent(const kor::CBridgeEventData* data) override;

    struct Heard {
        const void* sender;
        int group;
        int first;
        int count;
        int replace;
        std::vector<double> values;
        bool hadScope;
    };
    std::vector<Heard> heard;
};

// A listener that, once armed, stops inside its next callback until the test
// lets it go: the announcing thread holds the collector's announcement lock
// meanwhile. Attached by the test (setBridgeBase).
class BlockingListener : public kor::CBridge {
public:
    BlockingListener() = default;
    ~BlockingListener() override { setBridgeBase(nullptr, nullptr); }

    void onEvent(const kor::CBridgeEventData*) override {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_armed)
            return;
        m_armed = false;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_released; });
    }
    void arm() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_armed = true;
        m_released = false;
        m_inside = false;
    }
    void waitUntilInside() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_inside; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_inside = false;
    bool m_released = false;
};

// A host parameter double: on each announcement of its parameter it defers the
// first value of the change to the host bridge, through the announcement's scope.
class HostParamDouble : public kor::CBridge {
public:
    HostParamDouble(kor::CAudioParamCollector* collector, kor::CAudioParam* parameter,
                    kor::CAudioExtParamHostBridge* host, int index)
        : m_host(host), m_index(index) {
        setBridgeBase(collector, parameter);
    }
    ~HostParamDouble() override { setBridgeBase(nullptr, nullptr); }
    void onEvent(const kor::CBridgeEventData* data) override;

private:
    kor::CAudioExtParamHostBridge* m_host;
    int m_index;
};

class HostBridgeDouble : public kor::CAudioExtParamHostBridge {
public:
    void setAutomationValue(int index, double value) override { calls.emplace_back(index, value); }
    std::vector<std::pair<int, double> > calls;
};

// A subscribing process: its own event list, storage and pending flag; apply()
// takes the pending events (in order) into the storage.
class ProcessDouble {
public:
    ProcessDouble() = default;
    ProcessDouble(const ProcessDouble&) = delete;
    ProcessDouble& operator=(const ProcessDouble&) = delete;

    void subscribe(kor::CAudioParamCollector* collector, kor::CAudioParam* parameter, int group, int element,
                   double time = 0.0);
    // Events received, as "group first count time" lines.
    Lines pendingLines() const;
    void apply();

    kor::CAudioEventList events;
    kor::CAudioParamStorage storage;
    bool pending = false;
    kor::CAudioParamSubscriber* record = nullptr;
};

} // namespace kortest
