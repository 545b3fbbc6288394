/*
 * Counts a layout's channels from whichever form its tag selects.
 */
#include "Platform/AudioUnit/CAAudioChannelLayout.h"

#include <bit>

UInt32 CAAudioChannelLayout::NumberChannels(const AudioChannelLayout& layout) {
    switch (layout.mChannelLayoutTag) {
    case kAudioChannelLayoutTag_UseChannelDescriptions:
        return layout.mNumberChannelDescriptions;
    case kAudioChannelLayoutTag_UseChannelBitmap:
        // A bitmap with three bits set, such as 0b1011, counts 3 channels.
        return static_cast<UInt32>(std::popcount(layout.mChannelBitmap));
    default:
        return layout.mChannelLayoutTag & 0xFFFFu;
    }
}
