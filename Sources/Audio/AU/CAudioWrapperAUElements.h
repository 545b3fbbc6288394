#pragma once
// The buses of the Audio Unit effect: input and output elements that keep the
// host's channel layout (up to the instance's internal channel count), and the
// table of short channel labels per layout tag.
#include "Platform/AudioUnit/AUScopeElement.h"

#include <cstdint>

// A copy of the last layout a bus accepted: up to 32 bytes (one channel
// description) inline, a larger one in a pool block of exactly its size.
class CAudioWrapperAULayoutStore {
public:
    static constexpr uint32_t kInlineBytes = 32;

    explicit CAudioWrapperAULayoutStore(int32_t maxChannels) : maxChannels(maxChannels) {}
    ~CAudioWrapperAULayoutStore();
    CAudioWrapperAULayoutStore(const CAudioWrapperAULayoutStore&) = delete;
    CAudioWrapperAULayoutStore& operator=(const CAudioWrapperAULayoutStore&) = delete;

    // Mono, stereo and binaural below 5 channels, else only layouts given by
    // channel descriptions (which admits any tag).
    UInt32 getTags(AudioChannelLayoutTag* outTags) const;
    // Copies the stored layout (when outLayout is given); its size, 0 for none.
    UInt32 get(AudioChannelLayout* outLayout, Boolean& outWritable) const;
    // kAudioUnitErr_FormatNotSupported for more channels than maxChannels, and
    // the old layout stays.
    OSStatus set(const AudioChannelLayout& layout);
    OSStatus remove();

    // Whether the stored layout lives in the inline room (for tests).
    bool isInline() const { return data == inlineBytes; }

    int32_t maxChannels;
    UInt32 layoutSize = 0;

private:
    alignas(8) unsigned char inlineBytes[kInlineBytes] = {};
    unsigned char* data = inlineBytes;
    UInt32 capacity = 0;
};

// A bus of the effect (Base: the platform's input or output element) whose
// channel layout lives in a layout store.
template <class Base> class CAudioWrapperAUElement : public Base {
public:
    CAudioWrapperAUElement(AUBase* audioUnit, int32_t maxChannels) : Base(audioUnit), layout(maxChannels) {}

    UInt32 GetChannelLayoutTags(AudioChannelLayoutTag* outTags) override { return layout.getTags(outTags); }
    UInt32 GetAudioChannelLayout(AudioChannelLayout* outLayout, Boolean& outWritable) override {
        return layout.get(outLayout, outWritable);
    }
    OSStatus SetAudioChannelLayout(const AudioChannelLayout& newLayout) override { return layout.set(newLayout); }
    OSStatus RemoveAudioChannelLayout() override { return layout.remove(); }

    CAudioWrapperAULayoutStore layout;
};

using CAudioWrapperAUInputElement = CAudioWrapperAUElement<AUInputElement>;
using CAudioWrapperAUOutputElement = CAudioWrapperAUElement<AUOutputElement>;

// One row of the label table: a layout tag and one of its channels' short label.
struct CAudioWrapperAULayoutChannel {
    AudioChannelLayoutTag tag;
    const char* label;
};
// The rows, each tag's channels in Core Audio's order; ends at a null label.
extern const CAudioWrapperAULayoutChannel LayoutChannels[];
