// Link building, routing and run order of the composite process.
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {
using CProcessDef = CAudioProcess::CProcessDef;
using CSrcLink = CProcessDef::CSrcLink;

// Prints the lines of a non-zero error code and then releases it; 0 does nothing.
void logError(unsigned long error) {
    if (error == 0)
        return;
    CErrorCodeInfo::fromCode(error)->echoLines();
    CErrorCodeInfo::release(error);
}
} // namespace

// --- Links ---

bool CAudioProcess::isEligible(const CProcessDef* entry) const {
    // A child takes part in linking only while it is alive, not marked as failed by
    // addActiveProcess and not bypassed.
    return entry->isAlive && !entry->creationFailed && !isProcessBypassed(entry->def);
}

// Links are stored on their destination: a child's srcLinks, or outputLinks when dst is null (the
// composite's output). A repeat of the same source, source port and destination port only raises
// count, so count is how many definitions ask for the link. clearLinkRefs and updateProcessLinks
// use it to tell kept, new and dropped links apart.
void CAudioProcess::createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort) {
    CLinkList& links = dst != nullptr ? dst->srcLinks : outputLinks;
    for (int i = 0; i < links.getCount(); ++i) {
        CSrcLink& link = links[i];
        if (link.src == src && link.srcPort == srcPort && link.dstPort == dstPort) {
            link.count += 1;
            return;
        }
    }
    links.add(CSrcLink{src, srcPort, dstPort, 1, 0});
}

void CAudioProcess::createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort) {
    createNodeLinksBounded(node, dst, dstPort, childList.getCount());
}

// A node is only a junction. Every live input of node is relinked straight to dst at dst's port,
// recursing through nodes that feed nodes, and the source port becomes 0. Input from the composite
// itself is relinked only when dst is a child. For example, A→N and N→B with N a node give A/0→B.
void CAudioProcess::createNodeLinksBounded(CProcessDef* node, CProcessDef* dst, int dstPort, int depth) {
    // Nodes that feed each other in a ring would resolve for ever; the depth
    // never needs to exceed the number of children.
    if (depth < 0)
        return;
    for (int i = 0; i < node->srcLinks.getCount(); ++i) {
        const CSrcLink link = node->srcLinks[i];
        if (link.count == 0)
            continue;
        if (link.src != nullptr && link.src->isNode)
            createNodeLinksBounded(link.src, dst, dstPort, depth - 1);
        else if (link.src != nullptr)
            createLink(link.src, 0, dst, dstPort);
        else if (dst != nullptr)
            createLink(nullptr, 0, dst, dstPort);
    }
}

// "*" names the composite itself and yields null with ok set. An unknown or ineligible child sets
// ok false, so the caller drops the link.
CProcessDef* CAudioProcess::resolveEnd(const CString& endName, bool& ok) const {
    ok = true;
    if (endName.equalsText("*"))
        return nullptr;
    const auto* node = childTable.findNode(endName);
    if (node == nullptr || !isEligible(node->value)) {
        ok = false;
        return nullptr;
    }
    return node->value;
}

void CAudioProcess::createLinks() {
    const auto* graph = static_cast<const CAudioProcessDef*>(def);
    // Auto-links chain the eligible, in-order children in document order, from the composite's
    // input to its output.
    if (graph->isAutoLinks) {
        chain.setItemCount(0);
        for (int i = 0; i < childList.getCount(); ++i) {
            CProcessDef* entry = childList[i];
            if (isEligible(entry) && !entry->def->isOutOfOrder)
                chain.add(entry);
        }
        const int n = chain.getCount();
        if (n > 0) {
            // Links into nodes are made first, because createNodeLinks below flattens a node
            // through the inputs it has by then. For example, chain A, N, B gives input→A and A→N;
            // B's link is then made through N as A→B, followed by B→output.
            if (chain[0]->isNode)
                createLink(nullptr, 0, chain[0], 0);
            for (int i = 1; i < n; ++i)
                if (chain[i]->isNode)
                    createLink(chain[i - 1], 0, chain[i], 0);
            if (!chain[0]->isNode)
                createLink(nullptr, 0, chain[0], 0);
            for (int i = 1; i < n; ++i) {
                if (chain[i]->isNode)
                    continue;
                if (chain[i - 1]->isNode)
                    createNodeLinks(chain[i - 1], chain[i], 0);
                else
                    createLink(chain[i - 1], 0, chain[i], 0);
            }
            if (!chain[n - 1]->isNode)
                createLink(chain[n - 1], 0, nullptr, 0);
            else
                createNodeLinks(chain[n - 1], nullptr, 0);
        }
    }

    for (auto* group = graph->linkTable.getFirstNode(); group != graph->linkTable.getEnd();
         group = graph->linkTable.getNextNode(group)) {
        if (!isStateSelected(group->key))
            continue;
        const CAudioProcessDef::CLinkGroup& links = *group->value;
        // The definition links of each selected state group are made in two passes. Pass 0 makes
        // links into nodes and pass 1 makes all others, so a node's inputs are complete before it
        // is flattened. Bypassed definitions and links with an end that does not resolve are
        // skipped.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < links.getCount(); ++i) {
                const CAudioProcessLinkDef* linkDef = links[i];
                if (isProcessLinkBypassed(linkDef))
                    continue;
                bool ok = false;
                CProcessDef* src = resolveEnd(linkDef->srcName, ok);
                if (!ok)
                    continue;
                CProcessDef* dst = resolveEnd(linkDef->dstName, ok);
                if (!ok)
                    continue;
                // A link from the composite's input straight to its output is not made.
                if (src == nullptr && dst == nullptr)
                    continue;
                const bool intoNode = dst != nullptr && dst->isNode;
                if (pass == 0) {
                    if (intoNode)
                        createLink(src, linkDef->srcPort, dst, linkDef->dstPort);
                } else if (!intoNode) {
                    if (src != nullptr && src->isNode)
                        createNodeLinks(src, dst, linkDef->dstPort);
                    else
                        createLink(src, linkDef->srcPort, dst, linkDef->dstPort);
                }
            }
        }
    }
}

int32_t CAudioProcess::isDefLinkValid(CProcessDef* entry) const {
    // Each step follows one main input; more steps than children means a ring.
    for (int steps = 0; steps <= childList.getCount(); ++steps) {
        // The main input is the first live link into port 0. The walk returns 1 on reaching the
        // composite's input and 0 when a process on the way has no main input. For example, B fed
        // by A, which is fed by the input, gives 1.
        const CSrcLink* main = nullptr;
        for (int i = 0; i < entry->srcLinks.getCount(); ++i) {
            const CSrcLink& link = entry->srcLinks[i];
            if (link.dstPort == 0 && link.count > 0) {
                main = &link;
                break;
            }
        }
        if (main == nullptr)
            return 0;
        if (main->src == nullptr)
            return 1;
        entry = main->src;
    }
    return 0;
}

// Zeroes every link into an alive child whose main input is missing, or comes from a source whose
// own chain does not reach the composite's input.
void CAudioProcess::cleanupLinks() {
    for (int c = 0; c < childList.getCount(); ++c) {
        CProcessDef* entry = childList[c];
        if (!entry->isAlive || entry->srcLinks.getCount() == 0)
            continue;
        const CSrcLink* main = nullptr;
        for (int i = 0; i < entry->srcLinks.getCount(); ++i)
            if (entry->srcLinks[i].dstPort == 0 && entry->srcLinks[i].count > 0) {
                main = &entry->srcLinks[i];
                break;
            }
        if (main != nullptr && (main->src == nullptr || isDefLinkValid(main->src)))
            continue;
        for (int i = 0; i < entry->srcLinks.getCount(); ++i)
            entry->srcLinks[i].count = 0;
    }
}

void CAudioProcess::dropInvalidChildren() {
    // orderIndex serves as the mark of a child that is not valid.
    for (int i = 0; i < childList.getCount(); ++i) {
        CProcessDef* entry = childList[i];
        // Only alive children can be marked, and the mark lasts until routeOrder rewrites
        // orderIndex.
        entry->orderIndex = entry->isAlive && !isDefLinkValid(entry) ? 1 : 0;
    }
    // Every input of a marked child is zeroed, side inputs included, so updateProcessLinks tears
    // them down.
    for (int i = 0; i < childList.getCount(); ++i)
        if (childList[i]->orderIndex == 1)
            for (int k = 0; k < childList[i]->srcLinks.getCount(); ++k)
                childList[i]->srcLinks[k].count = 0;
    // The links out of a child that is not valid go too: it has no input, so it
    // is not made just to feed its destinations nothing.
    auto dropFromInvalid = [](CLinkList& links) {
        for (int k = 0; k < links.getCount(); ++k)
            if (links[k].src != nullptr && links[k].src->orderIndex == 1)
                links[k].count = 0;
    };
    // Node input lists are left alone here: nodes are never routed, and their sources are already
    // flattened into child links.
    for (int i = 0; i < childList.getCount(); ++i)
        if (!childList[i]->isNode)
            dropFromInvalid(childList[i]->srcLinks);
    dropFromInvalid(outputLinks);
}

// --- Routing ---

void CAudioProcess::clearLinkRefs() {
    // Keeps each link's count from the last build in prevCount and zeroes count. The following
    // createLinks then counts afresh, and updateProcessLinks compares the two.
    for (auto* n = childTable.getFirstNode(); n != childTable.getEnd(); n = childTable.getNextNode(n))
        for (int i = 0; i < n->value->srcLinks.getCount(); ++i) {
            CSrcLink& link = n->value->srcLinks[i];
            link.prevCount = link.count;
            link.count = 0;
        }
    for (int i = 0; i < outputLinks.getCount(); ++i) {
        outputLinks[i].prevCount = outputLinks[i].count;
        outputLinks[i].count = 0;
    }
}

// Each link end holds one reference, and null counts references on the composite's output. The
// first reference creates the child's process.
void CAudioProcess::addActiveProcess(CProcessDef* entry) {
    if (entry == nullptr) {
        sinkCount += 1;
        return;
    }
    entry->activeCount += 1;
    if (entry->activeCount > 1)
        return;
    const unsigned long error = createChildProcess(*entry);
    // A missing process counts as a failure even without an error code; updateLinks reruns the
    // build while creationFailures is non-zero.
    if (error != 0 || entry->process.get() == nullptr) {
        // The child takes no further part: its links are skipped from now on.
        logError(error);
        entry->creationFailed = 1;
        creationFailures += 1;
    }
}

// The last reference disconnects and frees the child's process. A count that would go below zero
// is held at zero.
void CAudioProcess::removeActiveProcess(CProcessDef* entry) {
    if (entry == nullptr) {
        sinkCount -= 1;
        return;
    }
    entry->activeCount -= 1;
    if (entry->activeCount > 0)
        return;
    entry->activeCount = 0;
    if (entry->process.get() != nullptr) {
        entry->process.get()->disconnect();
        entry->process.reset();
    }
}

// Brings the routes into dst (null: the composite's output) in line with links after a rebuild.
// The first loop compacts links to those with a non-zero count. An entry with count 0 but a
// non-zero prevCount was dropped, so its route is undone and the references it held on both ends
// are released. Entries that were zero in both builds vanish silently.
void CAudioProcess::updateProcessLinks(CProcessDef* dst, CLinkList& links) {
    CAudioProcessBase* dstProcess = dst != nullptr ? dst->process.get() : nullptr;
    int kept = 0;
    for (int i = 0; i < links.getCount(); ++i) {
        const CSrcLink link = links[i];
        if (link.count > 0) {
            links[kept++] = link;
            continue;
        }
        if (link.prevCount == 0)
            continue;
        CAudioProcessBase* srcProcess = link.src != nullptr ? link.src->process.get() : nullptr;
        if (link.src == nullptr) {
            if (dstProcess != nullptr)
                removeInputRoute(link.srcPort, dstProcess, link.dstPort);
            removeActiveProcess(dst);
        } else if (dst == nullptr) {
            if (srcProcess != nullptr)
                detachChildOutput(srcProcess);
            removeActiveProcess(link.src);
            removeActiveProcess(nullptr);
        } else {
            if (srcProcess != nullptr && dstProcess != nullptr)
                srcProcess->detachProcessFromOutput(dstProcess, link.dstPort, link.srcPort);
            removeActiveProcess(link.src);
            removeActiveProcess(dst);
        }
    }
    links.setItemCount(kept);

    // Survivors with prevCount 0 are new: they take references on dst and src, which may create
    // the processes, and are then attached. Survivors that existed before are left untouched.
    for (int i = 0; i < links.getCount(); ++i) {
        const CSrcLink link = links[i];
        if (link.prevCount >= 1)
            continue;
        addActiveProcess(dst);
        // Read again, because addActiveProcess may have just created dst's process.
        dstProcess = dst != nullptr ? dst->process.get() : nullptr;
        if (link.src != nullptr) {
            addActiveProcess(link.src);
            CAudioProcessBase* srcProcess = link.src->process.get();
            // The references taken above stay held for now. In the next round the failed source is
            // ineligible, so this link is dropped and they are released.
            if (srcProcess == nullptr)
                continue;
            if (dst == nullptr)
                attachChildOutput(srcProcess);
            else if (dstProcess != nullptr)
                logError(srcProcess->attachProcessToOutput(dstProcess, link.dstPort, link.srcPort));
        } else if (dstProcess != nullptr) {
            logError(addInputRoute(link.srcPort, dstProcess, link.dstPort));
        }
    }
}

void CAudioProcess::updateLinks() {
    // A child whose process cannot be made drops out; the build is redone without
    // it (at most once per child) so that nothing stays linked to it.
    for (int round = 0; round <= childList.getCount(); ++round) {
        // clearLinkRefs and createLinks recount from scratch. A child that failed is no longer
        // eligible, so its links end with count 0 beside a non-zero prevCount, and
        // updateProcessLinks undoes them.
        creationFailures = 0;
        clearLinkRefs();
        createLinks();
        dropInvalidChildren();
        for (auto* n = childTable.getFirstNode(); n != childTable.getEnd(); n = childTable.getNextNode(n)) {
            CProcessDef* entry = n->value;
            if (!entry->isNode) {
                updateProcessLinks(entry, entry->srcLinks);
            } else {
                // A node's links are never routed; only the live ones are kept.
                int kept = 0;
                for (int k = 0; k < entry->srcLinks.getCount(); ++k)
                    if (entry->srcLinks[k].count > 0)
                        entry->srcLinks[kept++] = entry->srcLinks[k];
                entry->srcLinks.setItemCount(kept);
            }
        }
        updateProcessLinks(nullptr, outputLinks);
        if (creationFailures == 0)
            break;
    }

    // Removed children are purged only after routing, so the tear-down above can still reach their
    // processes and links.
    if (removedCount > 0) {
        int kept = 0;
        for (int i = 0; i < childList.getCount(); ++i)
            if (childList[i]->isAlive)
                childList[kept++] = childList[i];
        childList.setItemCount(kept);
        for (auto* n = childTable.getFirstNode(); n != childTable.getEnd();) {
            auto* next = childTable.getNextNode(n);
            if (!n->value->isAlive) {
                delete n->value;
                childTable.deleteNode(n);
            }
            n = next;
        }
        removedCount = 0;
    }
    routeOrder();
}

// --- Order ---

namespace {
// A list is ready when every source child is placed. Input from the composite (a null source)
// never blocks.
bool isReady(const CAudioProcess::CLinkList& links) {
    for (int i = 0; i < links.getCount(); ++i)
        if (links[i].src != nullptr && links[i].src->orderIndex != 1)
            return false;
    return true;
}
} // namespace

void CAudioProcess::routeOrder() {
    // orderIndex: -1 not active, 0 waiting, 1 placed. The active set's order is
    // the sink first, then the children in document order.
    runOrder.setItemCount(0);
    int total = sinkCount > 0 ? 1 : 0;
    for (int i = 0; i < childList.getCount(); ++i) {
        CProcessDef* entry = childList[i];
        entry->orderIndex = entry->activeCount > 0 ? 0 : -1;
        if (entry->activeCount > 0)
            ++total;
    }
    int placed = 0;
    bool sinkPlaced = false;
    // Sweeps until one sweep makes no progress. A child whose sources were placed earlier in the
    // same sweep is placed in that sweep too. For example, B fed by A goes in the first sweep when
    // listed after A, and in the second when listed before it.
    for (bool progress = true; progress;) {
        progress = false;
        if (sinkCount > 0 && !sinkPlaced && isReady(outputLinks)) {
            sinkPlaced = true;
            ++placed;
            progress = true;
        }
        for (int i = 0; i < childList.getCount(); ++i) {
            CProcessDef* entry = childList[i];
            if (entry->orderIndex != 0 || !isReady(entry->srcLinks))
                continue;
            entry->orderIndex = 1;
            ++placed;
            progress = true;
            // A placed child without a process adds nothing to runOrder. The sink is counted but
            // never listed.
            if (entry->process.get() != nullptr)
                runOrder.add(entry->process.get());
        }
    }
    // Active processes left unplaced, as in a ring, are only logged and do not run.
    if (placed < total)
        CConsole::writeToLog(CString("process seq err"));
}

} // namespace kor
