#pragma once
// kor::CAudioProcessStack, the stacked process: it stands wherever a definition
// with "is-stacked" is made (unless the caller asks for an unstacked process) and
// holds copies of that same definition, made unstacked:
//   - one group stack per channel group present on its main input (one for the
//     whole input with "is-whole");
//   - in each group stack a number of levels given by the stack parameter
//     ("stack-param", 1 without one): level 0 takes the stacked process's inputs,
//     each further level is fed by the level below, the top level is the output;
//   - in each level one copy per column: a single column with "is-grouped" or
//     "is-whole", otherwise one per input channel of the group.
// A copy of group g on level L reads parameter group g (the stacked process's own
// group with "is-whole") and element L. The structure follows the input layout
// and the stack parameter in update(), on the render thread; per block the input
// blocks are handed to the level-0 copies through a flat table and the copies run
// in a flat order, so a block does no lookup and allocates nothing.
//
// A copy whose creation failed keeps its place (its column and level) but has no
// process: it gets no routes and is in neither sequence.
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"

#include <cstdint>

namespace kor {

class CAudioProcessStack : public CAudioProcessBase {
public:
    // Channel groups that can have a group stack (the group map's entries).
    static constexpr int kMaxGroups = 8;
    // Channel numbers a group stack can attach (its channel tables).
    static constexpr int kMaxStackChannels = 32;
    // Levels a group stack holds at most, whatever the stack parameter says.
    static constexpr int kMaxLevels = 64;

    // One input port of the stacked process as one group stack sees it.
    struct CStackInput {
        int32_t port;
        int32_t used;
        // The port's channels that belong to the group, in attach order.
        int32_t channels[kMaxStackChannels];
        int32_t channelCount;
    };

    // One copy with its input connections.
    struct CStackItem : CCheckedObject {
        // Level 0: per input record, the copy's connection for it (null while the
        // record has no channel in the item's column); empty on higher levels.
        CArray<CAudioProcessPort*, 8 * static_cast<int>(sizeof(void*))> ports;
        // Bit r: the connection of input record r got a new configuration in the
        // current rebuild of the feed table.
        int32_t portInitMask = 0;
        // Empty when the copy could not be made.
        CPtrKeeper<CAudioProcessBase*> process;
    };

    // One level: its items in column order (owned).
    struct CStackLevel : CCheckedObject {
        ~CStackLevel();
        CArray<CStackItem*, 8 * static_cast<int>(sizeof(void*))> items;
    };

    struct CGroupStack : CCheckedObject {
        explicit CGroupStack(int32_t groupIndex);
        ~CGroupStack();
        CGroupStack(const CGroupStack&) = delete;
        CGroupStack& operator=(const CGroupStack&) = delete;

        int32_t group;
        CArray<CStackInput, static_cast<int>(sizeof(CStackInput))> inputs;
        // Per entry of the stacked process's port list: the index in inputs.
        CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> inputMap;
        int32_t channelColumn[kMaxStackChannels];
        int32_t totalAttachCount = 0;
        int32_t channelAttachCount[kMaxStackChannels];
        int32_t columnChannel[kMaxStackChannels];
        int32_t columnCount = 0;
        // Owned, level 0 first.
        CArray<CStackLevel*, 8 * static_cast<int>(sizeof(void*))> levels;
    };

    // One entry of the feed table: the queue of a level-0 copy's connection that
    // receives one input channel, and the stacked process's slot of that channel.
    struct CPortFeed {
        CAudioBlockQueue* queue;
        const CAudioBlock* const* slot;
    };

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    unsigned long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // The number of levels a group stack of the group must have.
    int getStackSize(int group) const;
    // The levels that take the stacked process's inputs: 1 with any level, else 0.
    static int getInputSubProcessCount(const CGroupStack& groupStack);

    // --- Fields ---
    CAudioParamStorageP stackStorage;
    // Owned, in creation order.
    CArray<CGroupStack*, 8 * static_cast<int>(sizeof(void*))> groupStacks;
    // Group to its group stack's index, -1 for none.
    int32_t groupMap[kMaxGroups];
    // Every copy, in run order.
    CArray<CAudioProcessBase*, 8 * static_cast<int>(sizeof(void*))> processSeq;
    CArray<CPortFeed, 4 * static_cast<int>(sizeof(CPortFeed))> portSeq;

private:
    void resetPortInitFlags(CGroupStack& groupStack);
    void removeGroupStackConnections(CGroupStack& groupStack);
    // Makes one copy into the keeper; a failure is logged and leaves it empty.
    void createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, int group, int level);
    void attachGroupStackChannel(CGroupStack& groupStack, int channel);
    void detachGroupStackChannel(CGroupStack& groupStack, int channel);
    void updateGroupStackInput(CGroupStack& groupStack, CInputPortData& portData);
    void updateGroupStacks();
    void updateStackSize(CGroupStack& groupStack);
    void updatePortSeq();
    // Applies the due events of the stack parameter; true when one was applied.
    bool applyStackEvents();
    // Marks the copy's connection inactive (it drains, then the copy drops it).
    static void deactivatePort(CAudioProcessBase& copy, int port, const CAudioProcessPort* connection);
    // Whether the input has a channel in the column: a level-0 copy is connected
    // only to the inputs that feed it (an empty connection would hold it waiting).
    bool inputFeedsColumn(const CGroupStack& groupStack, const CStackInput& input, int column) const;
    // A new level-0 or higher item in column k of level L, its copy made and wired.
    CStackItem* makeItem(CGroupStack& groupStack, int level, int column);
};

} // namespace kor
