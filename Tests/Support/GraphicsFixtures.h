#pragma once
// Helpers for the graphics resource tests, fuzz targets and benchmarks: the
// user-interface scale set for a while, data sets turned into bytes and back,
// bytes registered as an embedded resource, and the fixture sets the tests build
// with the writers (compile, then storeSetToStream). No GoogleTest here: the
// benchmarks and fuzz targets use it too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "Core/Services/CApplicationData.h"
#include "Core/Services/CDataSet.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Foundation/KorTag.h"
#include "Support/TempFolder.h"

namespace kortest {

// Sets the user-interface scale (the local setting "ui-scale") for the life of the
// object: a store of its own in a temporary Preferences folder holds the value,
// and the process's settings read it; afterwards the previous store is put back
// and read again.
class ScopedUIScale {
public:
    explicit ScopedUIScale(double scale) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            m_hadConfig = true;
            m_oldConfig = old;
        }
        ::setenv("XDG_CONFIG_HOME", m_folder.path().c_str(), 1);
        m_store = new kor::CLocalData("Korvalo", "Audio Plug-Ins", "Deep Thump");
        m_previous = kor::LocalData;
        kor::LocalData = m_store;
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", scale);
        kor::CMemoryWriteBuffer out;
        kor::CErrorCodeInfo::release(out.writeString(kor::CString(text)));
        kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> bytes;
        out.exportToBuffer(bytes);
        m_store->setData(kor::CString("ui-scale"), bytes, nullptr, kor::tag("dstr"));
        kor::LocalSettings.init();
    }
    ~ScopedUIScale() {
        kor::LocalData = m_previous;
        kor::LocalSettings.init();
        delete m_store;
        if (m_hadConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ScopedUIScale(const ScopedUIScale&) = delete;
    ScopedUIScale& operator=(const ScopedUIScale&) = delete;

private:
    TempFolder m_folder;
    bool m_hadConfig = false;
    std::string m_oldConfig;
    kor::CLocalData* m_store = nullptr;
    kor::CLocalData* m_previous = nullptr;
};

// The stream form of a data set (empty when the store fails).
inline std::vector<uint8_t> storeToBytes(kor::CDataSet& set) {
    kor::CMemoryWriteBuffer out;
    if (unsigned long err = set.storeSetToStream(&out)) {
        kor::CErrorCodeInfo::release(err);
        return {};
    }
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> bytes;
    out.exportToBuffer(bytes);
    const unsigned char* p = bytes.getData();
    return p ? std::vector<uint8_t>(p, p + bytes.getCapacity()) : std::vector<uint8_t>();
}

// Loads a data set from bytes through a memory reader (which is not an embedded
// resource: readers copy what they keep). Returns the error code.
inline unsigned long loadFromBytes(kor::CDataSet& set, const std::vector<uint8_t>& bytes) {
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    return set.loadSetFromStream(&reader);
}

// Registers bytes as an embedded resource of that name for the rest of the
// process (the block is kept alive here), as the build embeds the product's.
inline void registerEmbedded(const std::string& name, const std::vector<uint8_t>& bytes) {
    static std::deque<std::vector<uint8_t>> blocks;
    static std::deque<std::string> names;
    std::vector<uint8_t> block(4);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(size >> (8 * i));
    block.insert(block.end(), bytes.begin(), bytes.end());
    blocks.push_back(std::move(block));
    names.push_back(name);
    const kor::CResourceReader::CResourceEntry table[] = {{blocks.back().data(), names.back().c_str()},
                                                          {nullptr, nullptr}};
    kor::CResourceReader::registerResources(table);
}

} // namespace kortest

#include "UI/Graphics/CPalette.h"

namespace kortest {

// A small palette: "Default" (a mid grey), "Knob" (orange), "Alarm" as a family of
// 32 members darkening from red, and "Alarm|3" among them.
inline void buildFixturePalette(kor::CPalette& palette) {
    kor::CColor color;
    color.assign(128, 128, 128, 0.5, 1.0, 0.0);
    palette.setColor("Default", color);
    color.assign(255, 140, 0, 0.5, 1.0, 0.0);
    palette.setColor("Knob", color);
    for (int k = 0; k < 32; ++k) {
        const int red = 255 - k * 8;
        color.assign(red, 0, 0, 0.5, 1.0, 0.0);
        palette.setColor(kor::CString("Alarm|") + kor::itos(k), color);
    }
    palette.setFamily("Alarm", 32);
}

// A palette shaped as the shipped ones: 591 colours, 192 of them the members of six
// families of 32, the rest role names with their "_Hover" twins.
inline void buildProductSizedPalette(kor::CPalette& palette) {
    kor::CColor color;
    const char* families[] = {"Alarm", "Alarm_Active", "Alarm_ActiveHover", "Alarm_Hover", "Bypass_Active",
                              "Bypass_ActiveHover"};
    for (const char* family : families) {
        for (int k = 0; k < 32; ++k) {
            color.assign(255 - 8 * k, 64, 32, 0.5, 1.0, 0.0);
            palette.setColor(kor::CString(family) + "|" + kor::itos(k), color);
        }
        palette.setFamily(family, 32);
    }
    palette.setColor("Default", color);
    for (int i = 0; palette.getColors().getCount() < 591; ++i) {
        color.assign((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 0.5, 1.0, 0.0);
        palette.setColor(kor::CString("Role") + kor::itos(i), color);
        if (palette.getColors().getCount() < 591) {
            color.assign((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 0.5, 1.0, 10.0);
            palette.setColor(kor::CString("Role") + kor::itos(i) + "_Hover", color);
        }
    }
}

} // namespace kortest
