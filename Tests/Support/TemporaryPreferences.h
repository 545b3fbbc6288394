#pragma once
// The two application data stores of the process for one test, with their
// Preferences folders in a temporary folder; the previous stores and folder
// settings come back at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Foundation/KorTag.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

namespace kortest {

// The helpers are written against the framework's own names.
using namespace kor;

class TemporaryPreferences {
public:
    TemporaryPreferences()
        : m_user("XDG_CONFIG_HOME", m_temporary.path("user")),
          m_machine("XDG_CONFIG_DIRS", m_temporary.path("machine")),
          m_global(std::make_unique<CGlobalData>("Korvalo", "Audio Plug-Ins")),
          m_local(std::make_unique<CLocalData>("Korvalo", "Audio Plug-Ins", "Deep Thump")) {
        m_temporary.makeFolder("user");
        m_previousGlobal = GlobalData;
        m_previousLocal = LocalData;
        GlobalData = m_global.get();
        LocalData = m_local.get();
    }
    ~TemporaryPreferences() {
        GlobalData = m_previousGlobal;
        LocalData = m_previousLocal;
    }
    TemporaryPreferences(const TemporaryPreferences&) = delete;
    TemporaryPreferences& operator=(const TemporaryPreferences&) = delete;

    std::string globalFile(const std::string& item) const {
        return m_temporary.path("user/Korvalo/Audio Plug-Ins/" + item);
    }
    std::string localFile(const std::string& item) const {
        return m_temporary.path("user/Korvalo/Audio Plug-Ins/Deep Thump/" + item);
    }

private:
    kortest::TempFolder m_temporary;
    ScopedEnvironment m_user;
    ScopedEnvironment m_machine;
    std::unique_ptr<CGlobalData> m_global;
    std::unique_ptr<CLocalData> m_local;
    CGlobalData* m_previousGlobal = nullptr;
    CLocalData* m_previousLocal = nullptr;
};

inline CByteBuffer bytesOf(const std::string& text) {
    CByteBuffer bytes;
    bytes.realloc(static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes[static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
    return bytes;
}

// A string item's bytes: the stream form of one string.
inline CByteBuffer stringItem(const char* text) {
    CMemoryWriteBuffer writer;
    EXPECT_EQ(writer.writeString(CString(text)), 0u);
    CByteBuffer bytes;
    writer.exportToBuffer(bytes);
    return bytes;
}

} // namespace kortest
