/*
 * Runs an ordered chain of child processes it owns, rewiring routes as children are inserted or
 * removed. Each chunk, process handles the sequence's own input and then runs every child in
 * order. Data flows from the sequence's input route through each child to the last child's output,
 * which is attached as the sequence's own. insertProcess and removeProcess cut and rejoin the
 * chain at one point, and the destructor destroys children without disconnecting them.
 */
#include "Audio/Processes/CModProcessSeq.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

namespace kor {

CModProcessSeq::CModProcessSeq() { hasOwnOutput = 0; }

CModProcessSeq::~CModProcessSeq() {
    // Last to first; each process is reset before its holder is deleted.
    for (int i = children.getCount() - 1; i >= 0; --i) {
        CChild* child = children[i];
        child->process.reset();
        delete child;
    }
    children.setItemCount(0);
}

void CModProcessSeq::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < children.getCount(); ++i)
        children[i]->process->clear();
}

void CModProcessSeq::disconnect() {
    for (int i = 0; i < children.getCount(); ++i)
        children[i]->process->disconnect();
    CAudioProcessBase::disconnect();
}

void CModProcessSeq::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        time += sampleCount / sampleRate;
        // Hands the block on along the input routes: to the first child, or
        // with no child straight to the consumers.
        const int32_t usedUp = closeInputData();
        // Children run in chain order after the chunk was handed on, so each finds its
        // predecessor's output.
        for (int i = 0; i < children.getCount(); ++i)
            children[i]->process->process();
        if (usedUp)
            return;
    }
}

void CModProcessSeq::insertProcess(int index, const CString& childName, const CAudioProcessDefBase* childDef,
                                   int stackIndex) {
    const int n = children.getCount();
    if (index < 0 || index > n || childDef == nullptr)
        return;
    auto* child = new CChild;
    child->name = name != nullptr ? *name : CString();
    child->name.append(".");
    child->name.append(childName);
    // Own name "seq", child name "gain" and running number 3 give "seq.gain3"; the next child gets
    // 4.
    if (numbering) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(runningNumber));
        child->name.append(number);
        runningNumber += 1;
    }
    const unsigned long error =
        childDef->createProcess(child->process, &child->name, env, time, groupIndex,
                                stackIndex == -1 ? elementIndex : stackIndex, false, isPerItem != 0, false);
    if (error != 0) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
    CAudioProcessBase* created = child->process.get();
    if (created == nullptr) {
        // Nothing could be made: the chain stays as it was.
        delete child;
        return;
    }
    // Cut the chain at the insertion point.
    if (index == n && n > 0)
        detachChildOutput(children[n - 1]->process.get());
    else if (index == 0 && n > 0)
        removeInputRoute(0, children[0]->process.get(), 0);
    else if (index > 0 && index < n)
        children[index - 1]->process->detachProcessFromOutput(children[index]->process.get(), 0, 0);
    children.insertAt(index, child);
    // Feed the new child, then pass its output on.
    if (index > 0)
        CErrorCodeInfo::release(children[index - 1]->process->attachProcessToOutput(created, 0, 0));
    else
        CErrorCodeInfo::release(addInputRoute(0, created, 0));
    // When appending, the new child becomes the sequence's output; otherwise it feeds the child
    // that now sits at index + 1.
    if (index == n)
        attachChildOutput(created);
    else
        CErrorCodeInfo::release(created->attachProcessToOutput(children[index + 1]->process.get(), 0, 0));
}

void CModProcessSeq::removeProcess(int index) {
    const int n = children.getCount();
    if (index < 0 || index >= n)
        return;
    CAudioProcessBase* c = children[index]->process.get();
    // Removing the first child moves the input route to the second child, if there is one.
    if (index == 0) {
        removeInputRoute(0, c, 0);
        if (n > 1)
            CErrorCodeInfo::release(addInputRoute(0, children[1]->process.get(), 0));
    } else {
        CAudioProcessBase* previous = children[index - 1]->process.get();
        previous->detachProcessFromOutput(c, 0, 0);
        if (index < n - 1)
            CErrorCodeInfo::release(previous->attachProcessToOutput(children[index + 1]->process.get(), 0, 0));
    }
    // Removing the last child makes the previous child the sequence's output, if there is one.
    if (index == n - 1) {
        detachChildOutput(c);
        if (n > 1)
            attachChildOutput(children[index - 1]->process.get());
    }
    // Disconnected before it is destroyed, unlike in the destructor.
    c->disconnect();
    CChild* child = children[index];
    child->process.reset();
    delete child;
    children.removeAt(index);
}

} // namespace kor
