// Coverage-guided fuzzing of the engine end's message decoding: each input is one
// message from an editor (type, then its fields), handed to the engine side's
// connector of a plug-in instance built once. Whatever the bytes, decoding must
// fail with an error code or act on the instance, never read outside the message,
// crash or leak. The instance keeps what earlier inputs did (listeners, undo
// records, parameter values), as an engine end does over an editor's session.
// Error chains are released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LinkInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    linkfuzz::Instance& instance = linkfuzz::instance();
    // An exactly sized copy, so a read past the message's end is caught.
    const std::vector<unsigned char> message(data, data + size);
    linkfuzz::ok(instance.engine->deliver(message));
    instance.forget();
    return 0;
}
