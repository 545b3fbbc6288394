// Coverage-guided fuzzing of the saved state a host hands back to the effect: each
// input becomes the "KorPluginState" entry of the effect's own class-info
// dictionary and is restored through the host's state property, as a host
// restores a project. The first byte picks what the rest is:
//   even: the entry's bytes as they stand (a cut or changed compressed block);
//   odd:  a preset record, wrapped here in a valid compressed block ("aprs"), so
//         that changed records reach the registry past the block's checksums.
// Whatever the bytes:
//   - the restore answers success or -10851, never crashes, overruns or leaks;
//   - a refused restore is logged and leaves the instance as it was: the next
//     save gives the same "KorPluginState" bytes as the save before;
//   - after an accepted one the save succeeds with a payload, and a render call
//     gives finite samples.
// The product starts up and the instance opens once per process (initialised,
// 48 kHz stereo) and keeps what earlier inputs restored. A console of the run
// counts the log lines (and keeps them off standard error).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ProductEffect.h"
#include "Support/TempFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr UInt32 kRenderFrames = 64;

class CountingConsole : public kor::CConsole {
public:
    void echo(const kor::CString&) override { ++lines; }
    int lines = 0;
};

// Installed for the rest of the process (log lines may come until its end).
CountingConsole* console = nullptr;

void fail(const char* what) {
    std::fprintf(stderr, "plugin_state: %s\n", what);
    std::abort();
}

kortest::ProductEffect& instance() {
    static kortest::ProductEffect* made = [] {
        // The Preferences folders of the run; kept until the process ends.
        static kortest::TempFolder folder;
        if (!kortest::startUpProduct(folder))
            fail("the product does not start up");
        auto* effect = new kortest::ProductEffect;
        if (effect->openStatus() != noErr || effect->configure(48000.0, 2, 512) != noErr)
            fail("the effect does not open or initialise");
        console = new CountingConsole;
        kor::CConsole::Console = console;
        return effect;
    }();
    return *made;
}

// The record wrapped in a compressed block of the saved state's form.
Bytes compressedBlock(const unsigned char* record, size_t size) {
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> data;
    data.setCapacity(static_cast<int>(size));
    for (size_t i = 0; i < size; ++i)
        data[static_cast<int>(i)] = record[i];
    kor::CMemoryWriteBuffer out;
    if (unsigned long err = out.writeCompressedData(data, kor::tag("aprs"))) {
        kor::CErrorCodeInfo::release(err);
        fail("a record cannot be compressed");
    }
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> block;
    out.exportToBuffer(block);
    return Bytes(block.getData(), block.getData() + block.getCapacity());
}

bool finite(const std::vector<float>& samples) {
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    kortest::ProductEffect& effect = instance();
    const Bytes payload = (data[0] & 1) != 0 ? compressedBlock(data + 1, size - 1) : Bytes(data + 1, data + size);

    Bytes before;
    if (effect.savePayload(before) != noErr || before.empty())
        fail("the state before the restore cannot be saved");
    console->lines = 0;
    const OSStatus restored = effect.restorePayload(payload);
    const int logged = console->lines;
    Bytes after;
    const OSStatus saved = effect.savePayload(after);
    if (restored != noErr) {
        if (restored != kAudioUnitErr_InvalidPropertyValue)
            fail("a refused state answers another code than -10851");
        if (logged == 0)
            fail("a refused state is not logged");
        if (saved != noErr || after != before)
            fail("a refused state changed the instance");
        return 0;
    }
    if (saved != noErr || after.empty())
        fail("the state after an accepted restore cannot be saved");
    std::vector<float> left(kRenderFrames, 0.25f);
    std::vector<float> right(kRenderFrames, -0.25f);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {left.data(), right.data()};
    if (effect.render(in, out, kRenderFrames) != noErr || !finite(left) || !finite(right))
        fail("the restored state does not render finite samples");
    return 0;
}
