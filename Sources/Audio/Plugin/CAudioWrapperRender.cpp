// The plug-in core's render call: host samples into blocks of the main
// process's input, chunks of at most 512 frames through the engine, the output
// module's blocks into the host's output with silence for what the engine did
// not deliver, then the clock and the latency check; a call cut at the frames of
// the host values timed inside it.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CModOutput.h"
#include "Platform/SpinLock.h"

#include <cmath>

namespace kor {

namespace {

// A host sample widened to double; a NaN or an infinity becomes 0.0, so that one
// bad sample from upstream never reaches the state of a recursive filter (where
// it would stay until the next reset) and the output goes on.
template <typename Sample>
inline double finiteSample(Sample sample) {
    const double value = static_cast<double>(sample);
    return std::isfinite(value) ? value : 0.0;
}

// Sample f of channel c of a host stream of the given arrangement, widened to
// double with non-finite samples replaced by 0.0. Kept out of line: the set-up
// of its loops is paid only for the arrangement a call has, not by every caller.
template <typename Sample>
[[gnu::noinline]] void readChannel(const void* const* buffers, int channels, bool interleaved, int c, int offset, int frames,
                 double* to) {
    const void* data = interleaved ? buffers[0] : buffers[c];
    if (data == nullptr) {
        for (int f = 0; f < frames; ++f)
            to[f] = 0.0;
        return;
    }
    const auto* from = static_cast<const Sample*>(data);
    if (interleaved) {
        const Sample* p = from + static_cast<size_t>(offset) * channels + c;
        for (int f = 0; f < frames; ++f, p += channels)
            to[f] = finiteSample(*p);
    } else {
        // Contiguous samples: a loop the compiler vectorises (same values).
        const Sample* __restrict p = from + offset;
        double* __restrict q = to;
        for (int f = 0; f < frames; ++f)
            q[f] = finiteSample(p[f]);
    }
}

// Writes count values (null: zeros) to channel c of a host stream from frame first on.
template <typename Sample>
[[gnu::noinline]] void writeChannel(void* const* buffers, int channels, bool interleaved, int c, int first, int count,
                  const double* from) {
    void* data = interleaved ? buffers[0] : buffers[c];
    if (data == nullptr)
        return;
    auto* to = static_cast<Sample*>(data);
    if (!interleaved) {
        // Contiguous samples: plain loops the compiler vectorises (same values).
        Sample* __restrict p = to + first;
        if (from == nullptr) {
            for (int f = 0; f < count; ++f)
                p[f] = Sample(0);
            return;
        }
        const double* __restrict q = from;
        for (int f = 0; f < count; ++f)
            p[f] = static_cast<Sample>(q[f]);
        return;
    }
    Sample* p = to + static_cast<size_t>(first) * channels + c;
    for (int f = 0; f < count; ++f, p += channels)
        *p = from != nullptr ? static_cast<Sample>(from[f]) : Sample(0);
}

// The two channels of a host stream of 32-bit samples in two buffers (the
// common layout), both present, read in one loop: what readChannel gives each.
[[gnu::noinline]] void readTwoFloatChannels(const float* __restrict left, const float* __restrict right, int frames,
                                           double* __restrict toLeft, double* __restrict toRight) {
    for (int f = 0; f < frames; ++f) {
        toLeft[f] = finiteSample(left[f]);
        toRight[f] = finiteSample(right[f]);
    }
}

// Two blocks written to the two buffers of 32-bit samples in one loop: what
// writeChannel writes to each.
[[gnu::noinline]] void writeTwoFloatChannels(float* __restrict left, float* __restrict right, int count,
                                            const double* __restrict fromLeft, const double* __restrict fromRight) {
    for (int f = 0; f < count; ++f) {
        left[f] = static_cast<float>(fromLeft[f]);
        right[f] = static_cast<float>(fromRight[f]);
    }
}

void writeOutput(void* const* buffers, int channels, bool is64, bool interleaved, int c, int first, int count,
                 const double* from) {
    if (is64)
        writeChannel<double>(buffers, channels, interleaved, c, first, count, from);
    else
        writeChannel<float>(buffers, channels, interleaved, c, first, count, from);
}

} // namespace

void CAudioWrapper::feedInput(const void* const* buffers, int channels, bool is64, bool interleaved,
                              int firstQueue, int offset, int frames) {
    if (channels == 2 && !is64 && !interleaved && buffers[0] != nullptr && buffers[1] != nullptr &&
        firstQueue + 2 <= mainInputConfig->queueCount && !plainConversions) {
        // Two buffers of 32-bit samples: both blocks filled in one loop.
        const int32_t bytes = frames * static_cast<int32_t>(sizeof(double));
        const int32_t left = kernelContext->acquireBlock(bytes);
        const int32_t right = left != -1 ? kernelContext->acquireBlock(bytes) : -1;
        if (right != -1) {
            readTwoFloatChannels(static_cast<const float*>(buffers[0]) + offset,
                                 static_cast<const float*>(buffers[1]) + offset, frames,
                                 kernelContext->blockData(left), kernelContext->blockData(right));
            mainInputConfig->queues[firstQueue]->push(frames, left);
            mainInputConfig->queues[firstQueue + 1]->push(frames, right);
            return;
        }
        // A pool without two free blocks: the channels one by one, as they come.
        kernelContext->releaseBlock(left);
    }
    for (int c = 0; c < channels; ++c) {
        const int queue = firstQueue + c;
        if (queue >= mainInputConfig->queueCount)
            return;
        const int32_t ref = kernelContext->acquireBlock(frames * static_cast<int32_t>(sizeof(double)));
        // An exhausted pool leaves the channel without this chunk; the graph waits.
        if (ref == -1)
            continue;
        double* to = kernelContext->blockData(ref);
        if (is64)
            readChannel<double>(buffers, channels, interleaved, c, offset, frames, to);
        else
            readChannel<float>(buffers, channels, interleaved, c, offset, frames, to);
        mainInputConfig->queues[queue]->push(frames, ref);
    }
}

void CAudioWrapper::gatherOutput(void* const* outputs, int offset, int frames) {
    CModOutput& output = *outputModule;
    const int hostChannels = outputs != nullptr ? output.hostOutputChannelCount : 0;
    const int channels = hostChannels < kMaxHostBuffers ? hostChannels : kMaxHostBuffers;
    const bool is64 = output.hostOutput64Bit != 0;
    const bool interleaved = output.hostOutputInterleaved != 0;
    int32_t written[kMaxHostBuffers];
    for (int c = 0; c < channels; ++c)
        written[c] = 0;
    const bool twoFloatBuffers = channels == 2 && output.hostOutputChannelCount == 2 && !is64 && !interleaved &&
                                 outputs[0] != nullptr && outputs[1] != nullptr && !plainConversions;
    while (output.acquireInputData()) {
        if (output.context != nullptr)
            output.context->waitForCompletion();
        const CAudioProcessBase::CInputPortData* port = output.mainPort;
        const int available = output.sampleCount;
        if (port != nullptr && output.blocksMissing == 0 && twoFloatBuffers && port->channelCount == 2 &&
            port->channels[0].channel == 0 && port->channels[1].channel == 1 && written[0] == written[1] &&
            port->channelBlocks[0] != nullptr && port->channelBlocks[1] != nullptr) {
            // Two buffers of 32-bit samples fed by the port's two channels in
            // order: both written in one loop.
            const int32_t refLeft = port->channelBlocks[0]->blockRef;
            const int32_t refRight = port->channelBlocks[1]->blockRef;
            int count = frames - written[0];
            if (count > available)
                count = available;
            if (count > 0 && refLeft != -1 && refRight != -1) {
                writeTwoFloatChannels(static_cast<float*>(outputs[0]) + offset + written[0],
                                      static_cast<float*>(outputs[1]) + offset + written[0], count,
                                      kernelContext->blockData(refLeft), kernelContext->blockData(refRight));
                written[0] += count;
                written[1] += count;
                port = nullptr;
            }
        }
        if (port != nullptr && output.blocksMissing == 0) {
            for (int k = 0; k < port->channelCount; ++k) {
                const int ch = port->channels[k].channel;
                if (ch < 0 || ch >= channels || port->channelBlocks[k] == nullptr)
                    continue;
                int count = frames - written[ch];
                if (count > available)
                    count = available;
                if (count <= 0)
                    continue;
                const int32_t ref = port->channelBlocks[k]->blockRef;
                if (ref != -1)
                    writeOutput(outputs, output.hostOutputChannelCount, is64, interleaved, ch,
                                offset + written[ch], count, kernelContext->blockData(ref));
                else
                    writeOutput(outputs, output.hostOutputChannelCount, is64, interleaved, ch,
                                offset + written[ch], count, nullptr);
                written[ch] += count;
            }
        }
        output.time += output.sampleCount / output.sampleRate;
        if (output.closeInputData())
            break;
    }
    // Silence for what the engine did not deliver.
    for (int c = 0; c < channels; ++c)
        if (written[c] < frames)
            writeOutput(outputs, output.hostOutputChannelCount, is64, interleaved, c, offset + written[c],
                        frames - written[c], nullptr);
}

void CAudioWrapper::render(const void* const* inputs, void* const* outputs, int frames) {
    // This thread takes the pool blocks the render reserve set aside for it.
    renderThreadMark.markCallingThread();
    const int32_t latencyAtStart = getLatencySamples();
    // The editors' visualisation subscriptions take effect before the events.
    vizCollector->updateAttachments();
    // The values handed in since the last call join the ones carried over. The
    // render thread does not wait for a thread that holds the lock (handing in a
    // value or queueing a change): the values handed in wait for the next call,
    // as the parameter collector's queue does (distributeEvents).
    if (OSSpinLockTry(&audioEnv->spinLock)) {
        if (pendingHostValues.getCount() > 0)
            dueHostValues.takeFrom(pendingHostValues);
        OSSpinLockUnlock(&audioEnv->spinLock);
    }
    // Values an earlier call left while another thread held their parameter's
    // lock: at this call's first frame, before its own.
    applyLeftHostValues();
    if (dueHostValues.getCount() == 0 || frames <= 0)
        renderFrames(inputs, outputs, 0, frames);
    else
        renderScheduled(inputs, outputs, frames);
    if (getLatencySamples() != latencyAtStart)
        setLatencyChange();
}

void CAudioWrapper::renderScheduled(const void* const* inputs, void* const* outputs, int frames) {
    CAudioHostValueSchedule& due = dueHostValues;
    due.sortByFrame();
    const int32_t count = due.getCount();
    int32_t next = 0;
    for (int offset = 0; offset < frames;) {
        next = applyScheduledAt(next, offset);
        const int until = next < count && due[next].frame < frames ? due[next].frame : frames;
        renderFrames(inputs, outputs, offset, until - offset);
        offset = until;
    }
    // The values at the call's end belong to the next call's first frame: queued
    // now, they reach it ahead of the values handed in for that frame before it
    // (which take effect at once), as they were timed before them.
    next = applyScheduledAt(next, frames);
    due.carryOver(next, frames);
}

int32_t CAudioWrapper::applyScheduledAt(int32_t next, int frame) {
    // The values at this frame (and any before it): each parameter's last one
    // there, so that a slice queues at most one event per host parameter.
    CAudioHostValueSchedule& due = dueHostValues;
    const int32_t count = due.getCount();
    if (next >= count || due[next].frame > frame)
        return next;
    int32_t end = next;
    while (end < count && due[end].frame <= frame)
        ++end;
    due.beginWalk();
    for (int32_t i = end - 1; i >= next; --i)
        if (due.markOnce(due[i].index))
            applyAutomationValue(due[i].index, due[i].value);
    return end;
}

void CAudioWrapper::renderFrames(const void* const* inputs, void* const* outputs, int offset, int frames) {
    paramCollector->distributeEvents(audioEnv->getTime());
    const int sideChannels = sideChainChannelCount;
    const int mainChannels = inputChannelCount - sideChannels;
    const int end = offset + frames;
    for (int at = offset; at < end;) {
        const int chunk = end - at > kMaxChunkFrames - 1 ? kMaxChunkFrames : end - at;
        feedInput(inputs, mainChannels, mainInput64Bit, mainInputInterleaved, 0, at, chunk);
        if (sideChannels > 0 && sideChainBuffers != nullptr)
            feedInput(sideChainBuffers, sideChannels, sideChain64Bit, sideChainInterleaved, mainChannels, at,
                      chunk);
        mainProcess->process();
        gatherOutput(outputs, at, chunk);
        at += chunk;
    }
    audioEnv->advanceTime(static_cast<double>(frames) / audioEnv->sampleRate);
}

} // namespace kor
