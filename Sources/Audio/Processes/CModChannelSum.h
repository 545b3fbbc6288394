#pragma once
// What the plain routing modules (node, router, mid/side coder, mono) share:
// declaring output channels that mirror the main input port, and the weighted
// channel sum, which adds any number of blocks four at a time and scales the
// total by a weight in the last kernel call.
#include "Audio/Graph/CAudioProcessBase.h"

#include <cstdint>

namespace kor {

// Declares one output channel per channel of the node's main port, in port
// order, with the port channel's index and group and the node's latency, at the
// input's sample rate, and renews every consumer's configuration.
void declareMainPortChannels(CAudioProcessBase& node);

// Whether the node's declared outputs are exactly (channel, group, latency) of
// the given records, in order, at the input's sample rate.
bool outputLayoutEquals(const CAudioProcessBase& node, const CAudioBlock* layout, int count);

// The weighted channel sum: w x (s1 + ... + sn) over m samples, in a fresh block
// that carries one use. Sums run as add4 into an intermediate block while more
// than four blocks remain (at most one intermediate lives at a time); the last
// call applies the weight (mulc, add2mul or add3mul). -1 when n is below 1 or
// the engine has no block or schedule (nothing is held then).
class CModWeightedSum {
public:
    static int32_t run(CNUVAKContext& context, const int32_t* sources, int n, double weight, int32_t m);

    // A plain reference of the same sum: w x (((s1 + s2) + s3) + ...) per sample,
    // in the order the kernels add.
    static void reference(const double* const* sources, int n, double weight, int32_t m, double* out);
};

} // namespace kor
