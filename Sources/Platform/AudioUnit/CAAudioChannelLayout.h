#pragma once
// Questions about a channel layout.
#include "Platform/AudioUnit/AudioUnit.h"

struct CAAudioChannelLayout {
    // Its channels: the descriptions for kAudioChannelLayoutTag_UseChannelDescriptions,
    // the bits set for kAudioChannelLayoutTag_UseChannelBitmap, else the tag's low 16 bits.
    static UInt32 NumberChannels(const AudioChannelLayout& layout);
};
