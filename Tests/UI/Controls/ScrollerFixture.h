#pragma once
// The scroller image set of the scroller bar tests, in place of the product's
// "shared::is.scroller": the range "VBar" holds the bar's five images, each one
// layer through colour slot 0 at its own intensity so that a picture tells them
// apart (0 the thumb body, 12 x 4, tiled; 1 the end cap and 2 the start cap,
// 12 x 5; 3 the end handle and 4 the start handle, 12 x 6), and the range "VBase"
// the container's track, 22 x 4, tiled.
#include <cstdint>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageSetObject.h"

namespace kortest {

struct ScrollerImage {
    int width, height, level;
};
// Images 0 to 4 of "VBar", then image 5, the whole of "VBase".
inline const ScrollerImage kScrollerImages[6] = {{12, 4, 150}, {12, 5, 255}, {12, 5, 220},
                                                 {12, 6, 90},  {12, 6, 60},  {22, 4, 40}};

inline std::vector<uint8_t> scrollerSetBytes() {
    kor::CImageSet set;
    for (int i = 0; i < 6; ++i)
        set.setImage(
            i, levelImage(kScrollerImages[i].width, kScrollerImages[i].height, kScrollerImages[i].level));
    set.setRange("VBar", 0, 4);
    set.setRange("VBase", 5, 5);
    return storeToBytes(set);
}

// The set "shared::is.scroller" (under the shared object "is", which must exist,
// and is released with it).
inline bool addScrollerImageSet() {
    static const bool registered = [] {
        registerEmbedded("Fixture/test-scroller.is", scrollerSetBytes());
        return true;
    }();
    (void)registered;
    kor::CObject* is = kor::CObject::SharedObject->findObjectInternal("is");
    if (is == nullptr)
        return false;
    kor::CMap<kor::CString, kor::CAttribute> file;
    file.insertNode(kor::CString("file"))->value.setString("Fixture/test-scroller.is");
    kor::CObject* made = nullptr;
    const unsigned long error = is->createChild(made, "imageset", "scroller", false, nullptr, &file);
    kor::CErrorCodeInfo::release(error);
    return error == 0 && made != nullptr;
}

} // namespace kortest
