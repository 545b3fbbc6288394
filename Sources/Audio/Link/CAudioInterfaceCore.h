#pragma once
// What the engine end of the link needs of the plug-in core: the host's gesture
// notices for the elements an editor edits, the counts and the sample rate that
// editors ask for, and the import of the host's channel labels. The plug-in core
// implements it and hands itself to CAudioInterfaceBase::setWrapper; tests hand a
// double.
namespace kor {

class CAudioParam;

class CAudioInterfaceCore {
public:
    virtual ~CAudioInterfaceCore() = default;

    // Tell the host that a change gesture of the host parameter bound to that
    // element of that group of the parameter begins or ends; nothing for an
    // element no host parameter is bound to. No lock is taken.
    virtual void beginParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void endParamEdit(CAudioParam* param, int group, int element) = 0;

    // "plugin-intchannel-count" and "plugin-group-count", read without a lock.
    virtual int getInternalChannelCount() = 0;
    virtual int getGroupCount() = 0;
    // Each read under the audio environment's spin lock: input channels (side
    // chain included), output channels, side-chain channels.
    virtual int getInputChannelCount() = 0;
    virtual int getOutputChannelCount() = 0;
    virtual int getSideChainChannelCount() = 0;
    // The audio environment's sample rate, read under its spin lock.
    virtual double getSampleRate() = 0;
    // Message 29: imports the host's channel labels; the link uses no result.
    virtual unsigned long importChannelLabels() = 0;
    // Called when an editor subscribes to visualisation data, before the render
    // thread switches the producer in, and each time an editor asks for the
    // data (its timer's ticks): the core makes available in the memory pools
    // what that thread will take. Nothing by default.
    virtual void reserveRenderMemory() {}
};

} // namespace kor
