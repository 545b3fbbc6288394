#include "Audio/Graph/CAudioProcessStack.h"

#include "Audio/Graph/CAudioDueEvents.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Core/System/CErrorCodeInfo.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {

// An error code of 0 means success and is ignored; any other code is echoed to the log and then
// released, so the caller must not use it afterwards.
void logError(unsigned long error) {
    if (error == 0)
        return;
    CErrorCodeInfo::fromCode(error)->echoLines();
    CErrorCodeInfo::release(error);
}

// The level count of a stack parameter value: rounded (halves away from zero)
// within the parameter's range; a negative value gives 0, one that is not a
// number 1, and no stack grows beyond kMaxLevels.
int stackSizeOf(double value, const CAudioParam* parameter) {
    // Example with a parameter range of 1 to 4: 2.5 rounds to 3 and is kept, 6 is cut to floor(4)
    // = 4, and -3 is raised to ceil(1) = 1. Without an assigned parameter, -0.4 rounds to -0,
    // which is not above 0 and so gives 0.
    if (std::isnan(value))
        return 1;
    double rounded = std::round(value);
    if (parameter != nullptr && parameter->isAssigned()) {
        const CAudioParamInfo& info = parameter->info;
        if (info.maxValues.getCount() > 0 && rounded > info.maxValues[0])
            rounded = std::floor(info.maxValues[0]);
        if (info.minValues.getCount() > 0 && rounded < info.minValues[0])
            rounded = std::ceil(info.minValues[0]);
    }
    if (!(rounded > 0.0))
        return 0;
    return rounded >= CAudioProcessStack::kMaxLevels ? CAudioProcessStack::kMaxLevels : static_cast<int>(rounded);
}

} // namespace

CAudioProcessStack::CStackLevel::~CStackLevel() {
    for (int i = items.getCount() - 1; i >= 0; --i)
        delete items[i];
}

// Every channel starts in column 0, which is all a one-column stack needs;
// per-channel columns are entered as they open.
CAudioProcessStack::CGroupStack::CGroupStack(int32_t groupIndex) : group(groupIndex) {
    // Because every channel starts in column 0, in grouped or whole mode every channel after the
    // first is already in the single column and needs no entry.
    for (int c = 0; c < kMaxStackChannels; ++c) {
        channelColumn[c] = 0;
        channelAttachCount[c] = 0;
        columnChannel[c] = 0;
    }
}

CAudioProcessStack::CGroupStack::~CGroupStack() {
    for (int l = levels.getCount() - 1; l >= 0; --l)
        delete levels[l];
}

CAudioProcessBase* CAudioProcessDefBase::createStackedProcess() const { return new CAudioProcessStack; }

// A groupMap entry of -1 means that group has no group stack.
CAudioProcessStack::CAudioProcessStack() {
    hasOwnOutput = 0;
    for (int32_t& entry : groupMap)
        entry = -1;
}

CAudioProcessStack::~CAudioProcessStack() {
    // The sequences hold pointers into the copies and their queues, which belong to the group
    // stacks' items, so the sequences are emptied before the group stacks are deleted.
    portSeq.setItemCount(0);
    processSeq.setItemCount(0);
    for (int i = groupStacks.getCount() - 1; i >= 0; --i)
        delete groupStacks[i];
    groupStacks.setItemCount(0);
}

// The storage is reset on every init. It is attached only when the definition names a stack
// parameter and this process has a name. Until then getStackSize reports 1.
unsigned long CAudioProcessStack::init() {
    stackStorage.param = nullptr;
    if (def != nullptr && !def->stackParam.empty() && name != nullptr) {
        // The stacked process serves every group and reads element 0, so it
        // follows the parameter in all groups and elements.
        attachParamByName(def->expandParamName(def->stackParam, *name), stackStorage, true, true);
    }
    return 0;
}

int CAudioProcessStack::getInputSubProcessCount(const CGroupStack& groupStack) {
    return groupStack.levels.getCount() > 0 ? 1 : 0;
}

// The size is 1 when there is no parameter or its info is not set. Otherwise it comes from element
// 0 of the group's values (group 0 when isGroup0 is set), or from default element 0 when the group
// has none.
int CAudioProcessStack::getStackSize(int group) const {
    if (stackStorage.param == nullptr)
        return 1;
    const int g = def != nullptr && def->isGroup0 ? 0 : group;
    if (!stackStorage.infoSet)
        return 1;
    const auto* parameter = static_cast<const CAudioParam*>(stackStorage.param);
    if (g >= 0 && g < stackStorage.getGroupCount() && stackStorage.getElementCount(g) > 0) {
        const double* values = stackStorage.getGroupValues(g);
        if (values != nullptr)
            return stackSizeOf(values[0], parameter);
    }
    const double* element = stackStorage.getDefElement(0);
    return element != nullptr ? stackSizeOf(element[0], parameter) : 1;
}

// --- Copies ---

void CAudioProcessStack::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, int group, int level) {
    // In whole mode the copy is made for this process's own groupIndex, with isPerItem passed
    // through. Otherwise the copy is made for the stack's group, with per-item set to true.
    // Failures are only logged, so the keeper may end up empty.
    const bool whole = def->isWhole != 0;
    logError(def->createProcess(keeper, name, env, time, whole ? groupIndex : group, level, true,
                                whole ? isPerItem != 0 : true, false));
}

// The connection's input object is only marked inactive, not removed. A port with no record, or no
// matching object, is left alone.
void CAudioProcessStack::deactivatePort(CAudioProcessBase& copy, int port, const CAudioProcessPort* connection) {
    CInputPortData* record = copy.findInputPortData(port);
    if (record == nullptr)
        return;
    for (int i = 0; i < record->inputs.getCount(); ++i) {
        if (&record->inputs[i]->port == connection) {
            record->inputs[i]->isActive = 0;
            return;
        }
    }
}

// In grouped or whole mode the single column is fed by any input that has channels. Otherwise the
// input must hold a channel whose column is this one.
bool CAudioProcessStack::inputFeedsColumn(const CGroupStack& groupStack, const CStackInput& input, int column) const {
    if (def->isGrouped || def->isWhole)
        return input.channelCount > 0;
    for (int i = 0; i < input.channelCount; ++i)
        if (groupStack.channelColumn[input.channels[i]] == column)
            return true;
    return false;
}

CAudioProcessStack::CStackItem* CAudioProcessStack::makeItem(CGroupStack& groupStack, int level, int column) {
    // The item is inserted at its column before its copy is made, so each level's items stay
    // indexed by column even when creation fails and the copy is null.
    auto* item = new CStackItem;
    groupStack.levels[level]->items.insertAt(column, item);
    createProcess(item->process, groupStack.group, level);
    CAudioProcessBase* copy = item->process.get();
    // Level 0 gets one port entry per group-stack input, in input order, so item.ports[r] matches
    // inputs[r]. The entry is null where the input does not feed the column or there is no copy.
    if (level == 0) {
        for (int r = 0; r < groupStack.inputs.getCount(); ++r) {
            const CStackInput& input = groupStack.inputs[r];
            item->ports.add(copy != nullptr && inputFeedsColumn(groupStack, input, column)
                                ? copy->connectInputPort(input.port, 0, time)
                                : nullptr);
        }
    } else if (copy != nullptr) {
        // This needs the level below to be populated at this column. Callers therefore build
        // levels from 0 upward.
        CAudioProcessBase* lower = groupStack.levels[level - 1]->items[column]->process.get();
        if (lower != nullptr)
            logError(lower->attachProcessToOutput(copy, 0, 0));
    }
    return item;
}

// Clearing the masks makes updatePortSeq start a fresh configuration on each level-0 port the
// first time a channel is added to it.
void CAudioProcessStack::resetPortInitFlags(CGroupStack& groupStack) {
    if (getInputSubProcessCount(groupStack) == 0)
        return;
    CStackLevel& level0 = *groupStack.levels[0];
    for (int i = 0; i < level0.items.getCount(); ++i)
        level0.items[i]->portInitMask = 0;
}

void CAudioProcessStack::removeGroupStackConnections(CGroupStack& groupStack) {
    if (groupStack.levels.getCount() == 0)
        return;
    CStackLevel& top = *groupStack.levels[groupStack.levels.getCount() - 1];
    for (int i = 0; i < top.items.getCount(); ++i) {
        CAudioProcessBase* copy = top.items[i]->process.get();
        if (copy == nullptr)
            continue;
        detachChildOutput(copy);
        copy->disconnect();
    }
}

// --- Columns ---

void CAudioProcessStack::attachGroupStackChannel(CGroupStack& groupStack, int channel) {
    // Attachments are reference-counted per channel. Only a channel's first attach opens a column,
    // and in grouped or whole mode only the very first attach opens the single column. Example,
    // grouped mode: channel 3 opens column 0; a later channel 5 only raises the counts and stays
    // in column 0.
    groupStack.channelAttachCount[channel] += 1;
    groupStack.totalAttachCount += 1;
    if (groupStack.channelAttachCount[channel] > 1)
        return;
    const bool oneColumn = def->isGrouped || def->isWhole;
    if (oneColumn && groupStack.totalAttachCount > 1)
        return;
    const int column = groupStack.columnCount;
    groupStack.channelColumn[channel] = column;
    groupStack.columnCount += 1;
    groupStack.columnChannel[column] = channel;
    // The new column gets a copy on every level, and the top level's copy becomes a child output
    // of this node.
    const int levels = groupStack.levels.getCount();
    for (int level = 0; level < levels; ++level) {
        CStackItem* item = makeItem(groupStack, level, column);
        if (level == levels - 1 && item->process.get() != nullptr)
            attachChildOutput(item->process.get());
    }
}

// This is the reverse of attachGroupStackChannel: the column closes only when its last reference
// goes. In grouped or whole mode that happens only when no channel at all is attached.
void CAudioProcessStack::detachGroupStackChannel(CGroupStack& groupStack, int channel) {
    groupStack.channelAttachCount[channel] -= 1;
    groupStack.totalAttachCount -= 1;
    if (groupStack.channelAttachCount[channel] > 0)
        return;
    const bool oneColumn = def->isGrouped || def->isWhole;
    if (oneColumn && groupStack.totalAttachCount > 0)
        return;
    const int column = groupStack.channelColumn[channel];
    // Columns to the right move one place left. The channel-to-column entries are decremented
    // before columnChannel is shifted, because the first loop reads the old order. Example:
    // channels 4, 7 and 9 in columns 0 to 2. Removing channel 7 leaves channel 9 in column 1 and a
    // column count of 2.
    for (int k = column + 1; k < groupStack.columnCount; ++k)
        groupStack.channelColumn[groupStack.columnChannel[k]] -= 1;
    for (int k = column + 1; k < groupStack.columnCount; ++k)
        groupStack.columnChannel[k - 1] = groupStack.columnChannel[k];
    groupStack.columnCount -= 1;
    const int levels = groupStack.levels.getCount();
    // On every level the copy in the closed column is disconnected, detached from the child
    // outputs if it is on top, and deleted with its item.
    for (int level = 0; level < levels; ++level) {
        CStackLevel& stackLevel = *groupStack.levels[level];
        CStackItem* item = stackLevel.items[column];
        if (CAudioProcessBase* copy = item->process.get()) {
            if (level == levels - 1)
                detachChildOutput(copy);
            copy->disconnect();
        }
        delete item;
        stackLevel.items.removeAt(column);
    }
}

// --- Rebuild ---

bool CAudioProcessStack::applyStackEvents() {
    // Takes the events due up to eventHorizon. Returns true when at least one of them changed the
    // stack parameter's storage.
    bool applied = false;
    takeDueEvents(eventList, eventHorizon, [&](const CAudioEvent& event) {
        if (stackStorage.param != nullptr && event.param == stackStorage.param) {
            stackStorage.setElements(event.change);
            applied = true;
        }
    });
    return applied;
}

void CAudioProcessStack::updateGroupStacks() {
    // Builds a bitmask of the groups used by the main port's channels. In whole mode any used
    // group collapses to a single group-0 stack.
    uint32_t mask = 0;
    for (int k = 0; k < mainPort->channelCount; ++k) {
        const int32_t g = mainPort->channels[k].group;
        if (g >= 0 && g < kMaxGroups)
            mask |= 1u << g;
    }
    if (def->isWhole && mask != 0)
        mask = 1u;
    // Group stacks whose group is still used are kept in place, and their bits are cleared so they
    // are not added again. The others are disconnected and deleted. Groups left in the mask get
    // new stacks, appended in ascending group order.
    for (int i = 0; i < groupStacks.getCount();) {
        CGroupStack* groupStack = groupStacks[i];
        const uint32_t bit = 1u << groupStack->group;
        if ((mask & bit) != 0) {
            mask &= ~bit;
            ++i;
            continue;
        }
        removeGroupStackConnections(*groupStack);
        delete groupStack;
        groupStacks.removeAt(i);
    }
    for (int g = 0; g < kMaxGroups; ++g)
        if ((mask & (1u << g)) != 0)
            groupStacks.add(new CGroupStack(g));
}

void CAudioProcessStack::updateGroupStackInput(CGroupStack& groupStack, CInputPortData& portData) {
    // A port seen for the first time gets a new input. Every existing level-0 item gets a null
    // port entry for it, so item.ports stays aligned with inputs.
    int r = 0;
    while (r < groupStack.inputs.getCount() && groupStack.inputs[r].port != portData.index)
        ++r;
    if (r == groupStack.inputs.getCount()) {
        CStackInput& made = groupStack.inputs.add();
        made.port = portData.index;
        made.used = 0;
        made.channelCount = 0;
        if (getInputSubProcessCount(groupStack) > 0) {
            CStackLevel& level0 = *groupStack.levels[0];
            for (int i = 0; i < level0.items.getCount(); ++i)
                level0.items[i]->ports.add(nullptr);
        }
    }
    groupStack.inputs[r].used = 1;

    // This mask holds the channels of the port that belong to this stack. In whole mode that is
    // any channel whose group has a stack.
    uint32_t mask = 0;
    for (int k = 0; k < portData.channelCount; ++k) {
        const int32_t c = portData.channels[k].channel;
        const int32_t g = portData.channels[k].group;
        if (c < 0 || c >= kMaxStackChannels)
            continue;
        const bool belongs =
            def->isWhole ? g >= 0 && g < kMaxGroups && groupMap[g] != -1 : g == groupStack.group;
        if (belongs)
            mask |= 1u << c;
    }
    // Channels no longer in the mask are removed and detached. Channels still present have their
    // bits cleared. The bits left afterwards are new channels, which are attached in ascending
    // order.
    for (int i = 0; i < groupStack.inputs[r].channelCount;) {
        CStackInput& input = groupStack.inputs[r];
        const int32_t c = input.channels[i];
        const uint32_t bit = 1u << c;
        if ((mask & bit) == 0) {
            for (int j = i + 1; j < input.channelCount; ++j)
                input.channels[j - 1] = input.channels[j];
            input.channelCount -= 1;
            detachGroupStackChannel(groupStack, c);
        } else {
            mask &= ~bit;
            ++i;
        }
    }
    for (int c = 0; c < kMaxStackChannels; ++c) {
        if ((mask & (1u << c)) == 0)
            continue;
        CStackInput& input = groupStack.inputs[r];
        input.channels[input.channelCount++] = c;
        attachGroupStackChannel(groupStack, c);
    }

    if (getInputSubProcessCount(groupStack) == 0)
        return;
    const CStackInput& input = groupStack.inputs[r];
    CStackLevel& level0 = *groupStack.levels[0];
    // Level-0 connections are brought in line with which columns the input feeds now. A column no
    // longer fed has its connection deactivated. A newly fed column with a copy gets a fresh
    // connection.
    for (int i = 0; i < level0.items.getCount(); ++i) {
        CStackItem& item = *level0.items[i];
        CAudioProcessBase* copy = item.process.get();
        const bool feeds = inputFeedsColumn(groupStack, input, i);
        if (!feeds && item.ports[r] != nullptr) {
            if (copy != nullptr)
                deactivatePort(*copy, input.port, item.ports[r]);
            item.ports[r] = nullptr;
        } else if (feeds && item.ports[r] == nullptr && copy != nullptr) {
            item.ports[r] = copy->connectInputPort(input.port, 0, time);
        }
    }
}

// The stack size is n, from the parameter. When it changes, the current top copies are first
// detached from the child outputs, because a different level becomes the top.
void CAudioProcessStack::updateStackSize(CGroupStack& groupStack) {
    const int n = getStackSize(groupStack.group);
    const int old = groupStack.levels.getCount();
    if (n == old)
        return;
    if (old > 0) {
        CStackLevel& top = *groupStack.levels[old - 1];
        for (int k = 0; k < top.items.getCount(); ++k)
            if (CAudioProcessBase* copy = top.items[k]->process.get())
                detachChildOutput(copy);
    }
    // When shrinking, the link from the new top level to the first removed level is cut. Levels
    // are then deleted from the top down. With n = 0 every level goes, and nothing is attached
    // afterwards.
    if (n < old) {
        if (n > 0) {
            CStackLevel& lower = *groupStack.levels[n - 1];
            CStackLevel& upper = *groupStack.levels[n];
            for (int k = 0; k < lower.items.getCount(); ++k) {
                CAudioProcessBase* from = lower.items[k]->process.get();
                CAudioProcessBase* to = upper.items[k]->process.get();
                if (from != nullptr && to != nullptr)
                    from->detachProcessFromOutput(to, 0, 0);
            }
        }
        for (int level = old - 1; level >= n; --level) {
            delete groupStack.levels[level];
            groupStack.levels.removeAt(level);
        }
    } else {
        // When growing, levels are appended bottom up, each with one copy per column. makeItem
        // links each copy to the copy below it in the same column.
        for (int level = old; level < n; ++level) {
            groupStack.levels.add(new CStackLevel);
            // A new level-0 copy is connected for every input that has channels.
            for (int k = 0; k < groupStack.columnCount; ++k)
                makeItem(groupStack, level, k);
        }
    }
    if (n > 0) {
        CStackLevel& top = *groupStack.levels[n - 1];
        for (int k = 0; k < top.items.getCount(); ++k)
            if (CAudioProcessBase* copy = top.items[k]->process.get())
                attachChildOutput(copy);
    }
}

// Builds one feed per port channel whose group stack has levels and which is attached. The feed
// pairs the queue just added on that channel's level-0 port with the node's block slot for the
// channel. It relies on the groupMap, inputMap and port-init masks that update() sets first.
void CAudioProcessStack::updatePortSeq() {
    portSeq.setItemCount(0);
    for (int i = 0; i < ports.getCount(); ++i) {
        CInputPortData& portData = *ports[i];
        for (int k = 0; k < portData.channelCount; ++k) {
            const int32_t c = portData.channels[k].channel;
            const int32_t g = portData.channels[k].group;
            if (g < 0 || g >= kMaxGroups || c < 0 || c >= kMaxStackChannels)
                continue;
            const int s = groupMap[g];
            if (s == -1)
                continue;
            CGroupStack& groupStack = *groupStacks[s];
            if (groupStack.levels.getCount() == 0 || groupStack.channelAttachCount[c] == 0)
                continue;
            if (i >= groupStack.inputMap.getCount())
                continue;
            const int r = groupStack.inputMap[i];
            CStackItem& item = *groupStack.levels[0]->items[groupStack.channelColumn[c]];
            if (r < 0 || r >= item.ports.getCount() || item.ports[r] == nullptr)
                continue;
            CAudioProcessPort& port = *item.ports[r];
            // A port's first channel in this pass starts a new configuration. Further channels for
            // the same port are added to that configuration, so channels land in it in
            // port-channel order. A channel that addChannel rejects gets no feed.
            const uint32_t bit = r < 32 ? 1u << r : 0u;
            if ((static_cast<uint32_t>(item.portInitMask) & bit) == 0) {
                port.initConfig(sampleRate);
                item.portInitMask = static_cast<int32_t>(static_cast<uint32_t>(item.portInitMask) | bit);
            }
            CAudioConfig* config = port.lastConfig;
            if (!config->addChannel(c, g, latency))
                continue;
            portSeq.add(CPortFeed{config->queues[config->queueCount - 1], &portData.channelBlocks[k]});
        }
    }
}

void CAudioProcessStack::update() {
    // Nothing is rebuilt unless a stack-size event was applied or the configuration changed.
    const bool sizeChanged = applyStackEvents();
    if (!sizeChanged && !configChanged)
        return;
    updateGroupStacks();

    for (int32_t& entry : groupMap)
        entry = -1;
    // In whole mode every group present on the main port maps to stack 0. Otherwise each group
    // maps to the index of its own stack.
    if (def->isWhole) {
        for (int k = 0; k < mainPort->channelCount; ++k) {
            const int32_t g = mainPort->channels[k].group;
            if (g >= 0 && g < kMaxGroups && groupStacks.getCount() > 0)
                groupMap[g] = 0;
        }
    } else {
        for (int s = 0; s < groupStacks.getCount(); ++s)
            groupMap[groupStacks[s]->group] = s;
    }

    processSeq.setItemCount(0);
    for (int s = 0; s < groupStacks.getCount(); ++s) {
        CGroupStack& groupStack = *groupStacks[s];
        // Inputs are marked unused and then re-marked by port, so inputs whose port has gone stay
        // unused.
        for (int r = 0; r < groupStack.inputs.getCount(); ++r)
            groupStack.inputs[r].used = 0;
        for (int i = 0; i < ports.getCount(); ++i)
            updateGroupStackInput(groupStack, *ports[i]);
        // Removal runs from the highest index down, so removing an input does not shift inputs not
        // yet visited. Each item's port entry at the same index is removed too, keeping item.ports
        // aligned with inputs.
        for (int r = groupStack.inputs.getCount() - 1; r >= 0; --r) {
            if (groupStack.inputs[r].used)
                continue;
            // The port is gone: its channels leave the group stack, its
            // connections drain and go.
            while (groupStack.inputs[r].channelCount > 0) {
                CStackInput& input = groupStack.inputs[r];
                const int32_t c = input.channels[--input.channelCount];
                detachGroupStackChannel(groupStack, c);
            }
            if (getInputSubProcessCount(groupStack) > 0) {
                CStackLevel& level0 = *groupStack.levels[0];
                for (int i = 0; i < level0.items.getCount(); ++i) {
                    CStackItem& item = *level0.items[i];
                    if (item.ports[r] != nullptr && item.process.get() != nullptr)
                        deactivatePort(*item.process.get(), groupStack.inputs[r].port, item.ports[r]);
                    item.ports.removeAt(r);
                }
            }
            groupStack.inputs.removeAt(r);
        }
        // The stack size is updated after the inputs, so new levels are built over the current
        // columns.
        updateStackSize(groupStack);
        resetPortInitFlags(groupStack);
        // Copies are listed level by level, so within a sub-block each copy runs after the copy
        // below it.
        for (int level = 0; level < groupStack.levels.getCount(); ++level) {
            CStackLevel& stackLevel = *groupStack.levels[level];
            for (int k = 0; k < stackLevel.items.getCount(); ++k)
                if (CAudioProcessBase* copy = stackLevel.items[k]->process.get())
                    processSeq.add(copy);
        }
        // inputMap maps each port record's position to its input index in this group stack, or -1.
        groupStack.inputMap.setItemCount(ports.getCount());
        for (int i = 0; i < ports.getCount(); ++i) {
            int r = 0;
            while (r < groupStack.inputs.getCount() && groupStack.inputs[r].port != ports[i]->index)
                ++r;
            groupStack.inputMap[i] = r < groupStack.inputs.getCount() ? r : -1;
        }
    }
    updatePortSeq();
}

// --- Per block ---

void CAudioProcessStack::process() {
    // Loops over sub-blocks until acquireInputData has none or closeInputData signals the end.
    // When blocks are missing, nothing is fed or run, but time still advances.
    for (;;) {
        if (!acquireInputData())
            return;
        if (!blocksMissing) {
            const int feeds = portSeq.getCount();
            for (int i = 0; i < feeds; ++i) {
                // Empty slots and blocks with blockRef -1 are skipped. Each pushed block is
                // retained first, so the queue holds its own reference.
                const CAudioBlock* block = *portSeq[i].slot;
                if (block == nullptr || block->blockRef == -1)
                    continue;
                context->retainBlock(block->blockRef);
                portSeq[i].queue->push(sampleCount, block->blockRef);
            }
            const int copies = processSeq.getCount();
            for (int i = 0; i < copies; ++i)
                processSeq[i]->process();
        }
        // Example: 512 samples at 48000 Hz advance time by about 0.0107 s.
        time += sampleCount / sampleRate;
        if (closeInputData())
            return;
    }
}

void CAudioProcessStack::clear() {
    // The node's own queues are cleared first, then every copy in process order.
    CAudioProcessBase::clear();
    for (int i = 0; i < processSeq.getCount(); ++i)
        processSeq[i]->clear();
}

void CAudioProcessStack::disconnect() {
    // Every copy on every level is disconnected before this node's own connections.
    for (int s = 0; s < groupStacks.getCount(); ++s) {
        CGroupStack& groupStack = *groupStacks[s];
        for (int level = 0; level < groupStack.levels.getCount(); ++level) {
            CStackLevel& stackLevel = *groupStack.levels[level];
            for (int k = 0; k < stackLevel.items.getCount(); ++k)
                if (CAudioProcessBase* copy = stackLevel.items[k]->process.get())
                    copy->disconnect();
        }
    }
    CAudioProcessBase::disconnect();
}

} // namespace kor
