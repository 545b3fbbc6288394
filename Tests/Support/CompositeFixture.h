#pragma once
// Graph definitions built in code and composites made from them, for the
// composite process's tests: a tree of definitions under a root (children
// initialised before their parent's child lists are read, as the loader does),
// leaf definitions that make the graph test nodes, and a composite fed from a
// test feed and drained into a sink.
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Support/GraphTestFixture.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

// A leaf definition: "gain" makes a gain node (attribute "gain", default 1),
// "delay" a delay node ("delay" samples); every process made is counted.
struct LeafDef : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new LeafDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override {
        made += 1;
        const int delay = getIntAttribute("delay", 0);
        if (delay > 0)
            return new DelayNode(delay);
        return new GainNode(getDoubleAttribute("gain", 1.0));
    }
    static inline int made = 0;
};

using Attrs = std::vector<std::pair<const char*, const char*>>;

class CompositeTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        registerClass<kor::CAudioProcessDef>("audio:process-def");
        registerClass<kor::CAudioProcessLinkDef>("audio:process-link");
        registerClass<kor::CAudioProcessBypassStateDef>("audio:process-bypass-state");
        registerClass<kor::CAudioProcessLinkStateDef>("test:link-state");
        registerClass<LeafDef>("test:leaf");
        registerClass<LeafDef>("audio:modNode");
        root = new kor::CObject;
        root->initRoot();
        LeafDef::made = 0;
    }
    void TearDown() override {
        GraphTest::TearDown();
        root->release();
    }

    // Adds an object (not initialised) with its attributes.
    kor::CObject* add(kor::CObject* parent, const char* tag, const char* objectName, Attrs attributes = {}) {
        kor::CObject* child = nullptr;
        kor::CErrorCodeInfo::release(parent->addChild(child, tag, objectName, false));
        for (const auto& a : attributes)
            kor::CErrorCodeInfo::release(child->setAttribute(a.first, a.second, false));
        return child;
    }
    kor::CAudioProcessDef* graph(Attrs attributes = {}) {
        return static_cast<kor::CAudioProcessDef*>(add(root, "audio:process-def", "main", attributes));
    }
    kor::CObject* leaf(kor::CObject* parent, const char* childName, Attrs more = {}) {
        kor::CObject* c = add(parent, "test:leaf", childName, more);
        kor::CErrorCodeInfo::release(c->setAttribute("name", childName, false));
        return c;
    }
    kor::CObject* node(kor::CObject* parent, const char* childName) {
        kor::CObject* c = add(parent, "audio:modNode", childName);
        kor::CErrorCodeInfo::release(c->setAttribute("name", childName, false));
        return c;
    }
    kor::CObject* link(kor::CObject* parent, const char* src, const char* dst, Attrs more = {}) {
        kor::CObject* l = add(parent, "audio:process-link", "link");
        kor::CErrorCodeInfo::release(l->setAttribute("src", src, false));
        kor::CErrorCodeInfo::release(l->setAttribute("dst", dst, false));
        for (const auto& a : more)
            kor::CErrorCodeInfo::release(l->setAttribute(a.first, a.second, false));
        return l;
    }

    // Initialises the subtree as the loader does: the object, its children, then
    // its child lists. Returns the error lines of the first failure.
    std::vector<std::string> initTree(kor::CObject* object) {
        unsigned long error = object->init();
        for (int i = 0; error == 0 && i < object->getChildCount(); ++i) {
            const std::vector<std::string> lines = initTree(object->getChild(i));
            if (!lines.empty())
                return lines;
        }
        if (error == 0)
            error = object->initChilds();
        return takeChain(error);
    }

    // The composite of the definition, prepared as process creation does.
    kor::CAudioProcess* makeComposite(kor::CAudioProcessDef* def, std::vector<std::string>* errors = nullptr) {
        auto* composite = static_cast<kor::CAudioProcess*>(def->createProcessObject());
        names.emplace_back("plugin.main");
        prepareNode(*composite, env, &names.back());
        composite->def = def;
        nodes.push_back(composite);
        const std::vector<std::string> lines = takeChain(composite->init());
        if (errors != nullptr)
            *errors = lines;
        return composite;
    }

    // Feeds the composite's input and drains its output into a sink.
    void connect(kor::CAudioProcess* composite, int channels = 1) {
        feed = std::make_unique<TestFeed>(composite->connectInputPort(0, 0, 0.0), ctx.get(), channels);
        sink = make<SinkNode>("plugin.sink");
        kor::CErrorCodeInfo::release(composite->attachProcessToOutput(sink, 0, 0));
    }
    void run(kor::CAudioProcess* composite, const std::vector<double>& samples) {
        feed->push(samples);
        composite->process();
        sink->process();
    }

    // The links into a child: "src/srcPort>dstPort xcount", "*" for the input.
    static std::vector<std::string> linksOf(const kor::CAudioProcess::CLinkList& links) {
        std::vector<std::string> out;
        for (int i = 0; i < links.getCount(); ++i) {
            const auto& l = links[i];
            if (l.count <= 0)
                continue;
            std::string s = l.src == nullptr ? "*" : str(l.src->fullName).substr(12);
            s += "/" + std::to_string(l.srcPort) + ">" + std::to_string(l.dstPort);
            if (l.count > 1)
                s += " x" + std::to_string(l.count);
            out.push_back(s);
        }
        return out;
    }
    static kor::CAudioProcess::CProcessDef* entry(kor::CAudioProcess* c, const char* childName) {
        auto* n = c->childTable.findNode(kor::CString(childName));
        return n != nullptr ? n->value : nullptr;
    }
    static std::vector<std::string> linksInto(kor::CAudioProcess* c, const char* childName) {
        return linksOf(entry(c, childName)->srcLinks);
    }
    static std::vector<std::string> runNames(kor::CAudioProcess* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->runOrder.getCount(); ++i)
            out.push_back(str(*c->runOrder[i]->name).substr(12));
        return out;
    }

    kor::CObject* root = nullptr;
    std::unique_ptr<TestFeed> feed;
    SinkNode* sink = nullptr;
};

} // namespace kortest
