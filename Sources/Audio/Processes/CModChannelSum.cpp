/*
 * Implements the layout helpers and the weighted channel sum. run queues up to three sources and
 * folds each further source, together with the queue, into an add4 intermediate. It ends with one
 * weighted kernel; reference computes the same total directly.
 */
#include "Audio/Processes/CModChannelSum.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

void declareMainPortChannels(CAudioProcessBase& node) {
    // Copying the rate first makes the rate test in outputLayoutEquals hold right after a
    // declaration.
    node.outputSampleRate = node.sampleRate;
    // Outputs are rebuilt from zero; with no main port the node ends with none, and configurations
    // are still renewed.
    node.outputChannelCount = 0;
    if (const CAudioProcessBase::CInputPortData* port = node.mainPort) {
        for (int k = 0; k < port->channelCount; ++k)
            CErrorCodeInfo::release(node.addOutputChannel(port->channels[k].channel, port->channels[k].group,
                                                          node.latency));
    }
    node.renewOutputConfigs();
}

bool outputLayoutEquals(const CAudioProcessBase& node, const CAudioBlock* layout, int count) {
    if (node.outputSampleRate != node.sampleRate || node.outputChannelCount != count)
        return false;
    for (int j = 0; j < count; ++j) {
        const CAudioBlock& d = node.outputChannels[j];
        // Only channel, group and latency are compared.
        if (d.channel != layout[j].channel || d.group != layout[j].group || d.latency != layout[j].latency)
            return false;
    }
    return true;
}

int32_t CModWeightedSum::run(CNUVAKContext& context, const int32_t* sources, int n, double weight, int32_t m) {
    if (n < 1)
        return -1;
    // For example, m = 512 samples needs 4096 bytes per block.
    const int32_t bytes = m * static_cast<int32_t>(sizeof(double));
    int32_t pending[3] = {-1, -1, -1};
    int pendingCount = 0;
    bool owned = false;
    for (int i = 0; i < n; ++i) {
        if (pendingCount < 3) {
            pending[pendingCount++] = sources[i];
            continue;
        }
        // Example n = 7: s4 makes t1 = s1+s2+s3+s4; s5 and s6 queue behind t1; s7 makes t2 =
        // t1+s5+s6+s7, and t1 is released; mulc then gives w x t2.
        const int32_t t = context.acquireBlock(bytes);
        if (t == -1 ||
            !runBuiltin(context, kGraphAdd4, m, 0.0, {t, pending[0], pending[1], pending[2], sources[i]})) {
            // On failure only blocks acquired here are released; source blocks are never released
            // by this function.
            if (t != -1)
                context.releaseBlock(t);
            if (owned)
                context.releaseBlock(pending[0]);
            return -1;
        }
        // The previous intermediate is released once add4 has consumed it.
        if (owned)
            context.releaseBlock(pending[0]);
        owned = true;
        pending[0] = t;
        pendingCount = 1;
    }
    const int32_t y = context.acquireBlock(bytes);
    bool ran = false;
    if (y != -1) {
        // pendingCount is 1 to 3 here, since n is at least 1; n = 1 scales the lone source with
        // mulc.
        if (pendingCount == 1)
            ran = runBuiltin(context, kGraphMulc, m, weight, {y, pending[0]});
        else if (pendingCount == 2)
            ran = runBuiltin(context, kGraphAdd2Mul, m, weight, {y, pending[0], pending[1]});
        else
            ran = runBuiltin(context, kGraphAdd3Mul, m, weight, {y, pending[0], pending[1], pending[2]});
    }
    // The intermediate is released whether or not the last kernel ran.
    if (owned)
        context.releaseBlock(pending[0]);
    if (!ran) {
        if (y != -1)
            context.releaseBlock(y);
        return -1;
    }
    return y;
}

void CModWeightedSum::reference(const double* const* sources, int n, double weight, int32_t m, double* out) {
    for (int32_t i = 0; i < m; ++i) {
        // sources[0] is read unconditionally, so n must be at least 1. Example: n = 3, w = 0.5 and
        // values 1, 2, 3 give 3.
        double sum = sources[0][i];
        for (int k = 1; k < n; ++k)
            sum = sum + sources[k][i];
        out[i] = sum * weight;
    }
}

} // namespace kor
