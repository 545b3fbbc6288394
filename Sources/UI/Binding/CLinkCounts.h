#pragma once
// The counts the engine reports through the link's editor end (internal
// channels, channel groups, inputs, outputs, side-chain inputs), held to what
// the editor makes lists of. They arrive as outside input, so a list is never
// made from a count the engine cannot have: internal channels and groups 0 to
// 8, inputs and outputs 0 to 32, side-chain inputs 0 to the inputs.
#include "Audio/Link/CAudioInterfaceClient.h"

namespace kor {

struct CLinkCounts {
    static constexpr int kMaxInternalChannels = 8;
    static constexpr int kMaxGroups = 8;
    static constexpr int kMaxIOChannels = 32;

    static int held(int count, int most) { return count < 0 ? 0 : (count > most ? most : count); }

    static int internalChannels(const CAudioInterfaceClient& client) {
        return held(client.getInternalChannelCount(), kMaxInternalChannels);
    }
    static int groups(const CAudioInterfaceClient& client) { return held(client.getGroupCount(), kMaxGroups); }
    static int inputs(const CAudioInterfaceClient& client) {
        return held(client.getInputChannelCount(), kMaxIOChannels);
    }
    static int outputs(const CAudioInterfaceClient& client) {
        return held(client.getOutputChannelCount(), kMaxIOChannels);
    }
    static int sideChainInputs(const CAudioInterfaceClient& client) {
        return held(client.getSideChainChannelCount(), inputs(client));
    }
};

} // namespace kor
