#pragma once
// Runs a test at another user-interface scale: the local store (in a temporary
// Preferences folder) holds "ui-scale" and the process-wide local settings read
// it, as at start-up; at the end the previous stores come back and the settings
// are read again.
#include <cstdio>
#include <memory>

#include "Core/Foundation/KorTag.h"
#include "Core/Services/CLocalSettings.h"
#include "Support/TemporaryPreferences.h"

namespace kortest {

class ScopedUIScale {
public:
    explicit ScopedUIScale(double scale) : m_preferences(std::make_unique<TemporaryPreferences>()) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", scale);
        kor::LocalData->setData(kor::CString("ui-scale"), stringItem(text), nullptr, kor::tag("dstr"));
        kor::LocalSettings.init();
    }
    ~ScopedUIScale() {
        m_preferences.reset();
        kor::LocalSettings.init();
    }
    ScopedUIScale(const ScopedUIScale&) = delete;
    ScopedUIScale& operator=(const ScopedUIScale&) = delete;

private:
    std::unique_ptr<TemporaryPreferences> m_preferences;
};

} // namespace kortest
