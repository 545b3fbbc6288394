// The effect's buses and their channel layouts, and the label table.
#include "Audio/AU/CAudioWrapperAUElements.h"

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/AudioUnit/CAAudioChannelLayout.h"

#include <cstring>

// Frees `data` only when it points at a pool block; while it points at `inlineBytes`, the storage
// belongs to the object itself and must not go back to the pool.
CAudioWrapperAULayoutStore::~CAudioWrapperAULayoutStore() {
    if (data != inlineBytes)
        kor::CMemoryBlockPoolAllocator::freemem(data);
}

// Returns the tag count, and fills `outTags` only when it is non-null, so a caller can first ask
// for the count and then pass room for that many. Below five channels it offers mono, stereo and
// binaural (`maxChannels` 2 gives 3). From five channels up it offers only the tag that says the
// layout is spelled out by channel descriptions (`maxChannels` 8 gives 1).
UInt32 CAudioWrapperAULayoutStore::getTags(AudioChannelLayoutTag* outTags) const {
    if (maxChannels < 5) {
        if (outTags != nullptr) {
            outTags[0] = kAudioChannelLayoutTag_Mono;
            outTags[1] = kAudioChannelLayoutTag_Stereo;
            outTags[2] = kAudioChannelLayoutTag_Binaural;
        }
        return 3;
    }
    if (outTags != nullptr)
        outTags[0] = kAudioChannelLayoutTag_UseChannelDescriptions;
    return 1;
}

// Copies the stored layout's bytes and returns their size. A size of 0, before any `set` or after
// `remove`, copies nothing and reports that no layout is held. The layout is reported writable in
// every case.
UInt32 CAudioWrapperAULayoutStore::get(AudioChannelLayout* outLayout, Boolean& outWritable) const {
    if (outLayout != nullptr && layoutSize > 0)
        std::memcpy(outLayout, data, layoutSize);
    outWritable = true;
    return layoutSize;
}

OSStatus CAudioWrapperAULayoutStore::set(const AudioChannelLayout& layout) {
    // Refuses a layout whose channel count exceeds what the bus can carry, before any storage is
    // touched, so a refused call leaves the previous layout in place.
    if (CAAudioChannelLayout::NumberChannels(layout) > static_cast<UInt32>(maxChannels))
        return kAudioUnitErr_FormatNotSupported;
    // The byte size follows the layout's own description count, so the copy below reads that many
    // descriptions from the caller's layout.
    const UInt32 size = AudioChannelLayoutSize(layout.mNumberChannelDescriptions);
    // Returns any earlier pool block first, so each `set` starts from the inline buffer, with
    // `capacity` 0 marking inline storage.
    if (data != inlineBytes) {
        kor::CMemoryBlockPoolAllocator::freemem(data);
        data = inlineBytes;
        capacity = 0;
    }
    // Only a layout larger than the inline buffer gets a pool block, sized exactly to it. A
    // smaller layout, such as a tagged one with no descriptions, is copied inline.
    if (size > kInlineBytes) {
        data = static_cast<unsigned char*>(kor::CMemoryBlockPoolAllocator::allocmem(size));
        capacity = size;
    }
    std::memcpy(data, &layout, size);
    layoutSize = size;
    return noErr;
}

OSStatus CAudioWrapperAULayoutStore::remove() {
    // Clears only the size, so `get` reports no layout. A pool block stays allocated until the
    // next `set` or destruction frees it.
    layoutSize = 0;
    return noErr;
}

// Each row pairs a layout tag with the short label of one of its channels. A tag's rows sit
// together in channel order: stereo gives L then R, and the MPEG 5.1 A tag gives L, R, C, LFE, Ls,
// Rs. The row with a null label ends the table, so a scan over it stops there.
const CAudioWrapperAULayoutChannel LayoutChannels[] = {
    {kAudioChannelLayoutTag_Mono, "M"},
    {kAudioChannelLayoutTag_Stereo, "L"},
    {kAudioChannelLayoutTag_Stereo, "R"},
    {kAudioChannelLayoutTag_Binaural, "L"},
    {kAudioChannelLayoutTag_Binaural, "R"},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, "W"},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, "X"},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, "Y"},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, "Z"},
    {kAudioChannelLayoutTag_Quadraphonic, "FL"},
    {kAudioChannelLayoutTag_Quadraphonic, "FR"},
    {kAudioChannelLayoutTag_Quadraphonic, "BL"},
    {kAudioChannelLayoutTag_Quadraphonic, "BR"},
    {kAudioChannelLayoutTag_Pentagonal, "L"},
    {kAudioChannelLayoutTag_Pentagonal, "R"},
    {kAudioChannelLayoutTag_Pentagonal, "RL"},
    {kAudioChannelLayoutTag_Pentagonal, "RR"},
    {kAudioChannelLayoutTag_Pentagonal, "C"},
    {kAudioChannelLayoutTag_Hexagonal, "L"},
    {kAudioChannelLayoutTag_Hexagonal, "R"},
    {kAudioChannelLayoutTag_Hexagonal, "RL"},
    {kAudioChannelLayoutTag_Hexagonal, "RR"},
    {kAudioChannelLayoutTag_Hexagonal, "C"},
    {kAudioChannelLayoutTag_Hexagonal, "Rear"},
    {kAudioChannelLayoutTag_Octagonal, "FL"},
    {kAudioChannelLayoutTag_Octagonal, "FR"},
    {kAudioChannelLayoutTag_Octagonal, "RL"},
    {kAudioChannelLayoutTag_Octagonal, "RR"},
    {kAudioChannelLayoutTag_Octagonal, "FC"},
    {kAudioChannelLayoutTag_Octagonal, "RC"},
    {kAudioChannelLayoutTag_Octagonal, "SL"},
    {kAudioChannelLayoutTag_Octagonal, "SR"},
    {kAudioChannelLayoutTag_MPEG_5_0_B, "L"},
    {kAudioChannelLayoutTag_MPEG_5_0_B, "R"},
    {kAudioChannelLayoutTag_MPEG_5_0_B, "Ls"},
    {kAudioChannelLayoutTag_MPEG_5_0_B, "Rs"},
    {kAudioChannelLayoutTag_MPEG_5_0_B, "C"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "L"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "R"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "Ls"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "Rs"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "C"},
    {kAudioChannelLayoutTag_AudioUnit_6_0, "Cs"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "L"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "R"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "Ls"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "Rs"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "C"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "Rls"},
    {kAudioChannelLayoutTag_AudioUnit_7_0, "Rrs"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "L"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "R"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "Ls"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "Rs"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "C"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "Lc"},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, "Rc"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "L"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "R"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "C"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "LFE"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "Ls"},
    {kAudioChannelLayoutTag_MPEG_5_1_A, "Rs"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "L"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "R"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "C"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "LFE"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "Ls"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "Rs"},
    {kAudioChannelLayoutTag_MPEG_6_1_A, "Cs"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "L"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "R"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "C"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "LFE"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "Ls"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "Rs"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "Rls"},
    {kAudioChannelLayoutTag_MPEG_7_1_C, "Rrs"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "L"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "R"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "C"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "LFE"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "Ls"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "Rs"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "Lc"},
    {kAudioChannelLayoutTag_MPEG_7_1_A, "Rc"},
    // Tag 0 is never looked up.
    {0, ""},
    {0, nullptr},
};
