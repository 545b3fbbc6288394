#pragma once
// This folder's creator table, one row per class tag: the audio environment and the
// kernel engine's context. The product joins it into its own
// (Core/Services/CreatorRows.h); a new creatable class adds its row here and nothing in
// the product.
#include <array>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto engineCreators() {
    return std::array{
        creatorRow<CAudioEnv>("audio:audio-env"),
        creatorRow<CNUVAKContextObject>("audio:nuvak-context"),
    };
}

} // namespace kor
