/*
 * TemporaryPreferences points XDG_CONFIG_HOME at a fresh temporary folder for its lifetime and
 * then restores or unsets the earlier value. After each switch of the variable it calls
 * resetForTesting on GlobalData and LocalData. globalFile and localFile give the paths where those
 * two stores' items are expected under the folder. The free helpers turn a std::string into a
 * CByteBuffer of exactly its length and back, and stringItem gives the stream form of one string,
 * as written by CMemoryWriteBuffer.
 */
#pragma once
// A temporary Preferences folder for the tests of the application data stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/KorTag.h"
#include "Support/TempFolder.h"

namespace kor::testing {

class TemporaryPreferences {
public:
    TemporaryPreferences() {
        // The earlier value is kept, or its absence noted, so the destructor can put the
        // environment back as it was.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        m_hadPrevious = previous != nullptr;
        if (m_hadPrevious)
            m_previous = previous;
        folder = m_temporary.path();
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        GlobalData.resetForTesting();
        LocalData.resetForTesting();
    }
    // The environment is restored before the stores are reset, so that the reset happens under the
    // earlier setting.
    ~TemporaryPreferences() {
        if (m_hadPrevious)
            ::setenv("XDG_CONFIG_HOME", m_previous.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        GlobalData.resetForTesting();
        LocalData.resetForTesting();
    }
    TemporaryPreferences(const TemporaryPreferences&) = delete;
    TemporaryPreferences& operator=(const TemporaryPreferences&) = delete;

    std::string globalFile(const std::string& item) const {
        return folder + "/Korvalo/Audio Plug-Ins/" + item;
    }
    std::string localFile(const std::string& item) const {
        return folder + "/Korvalo/Audio Plug-Ins/Deep Thump/" + item;
    }

    std::string folder;

private:
    kortest::TempFolder m_temporary;
    bool m_hadPrevious = false;
    std::string m_previous;
};

inline CByteBuffer bytesOf(const std::string& text) {
    CByteBuffer bytes;
    // Capacity equals the text length, with no terminator added; an empty string gives capacity 0.
    bytes.realloc(static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes[static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
    return bytes;
}

inline std::string textOf(const CByteBuffer& bytes) {
    // Exactly capacity bytes are taken, so embedded zeros survive and no terminator is needed.
    return std::string(reinterpret_cast<const char*>(bytes.getData()),
                       static_cast<size_t>(bytes.getCapacity()));
}

// A string item's bytes: the stream form of one string.
inline CByteBuffer stringItem(const char* text) {
    CMemoryWriteBuffer writer;
    // writeString must return 0; a failure is recorded but an empty or partial buffer is still
    // returned.
    EXPECT_EQ(writer.writeString(CString(text)), 0u);
    CByteBuffer bytes;
    writer.exportToBuffer(bytes);
    return bytes;
}

} // namespace kor::testing
