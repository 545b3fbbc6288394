/*
 * Swaps itself in as the process-wide console and restores the one it found when destroyed, so
 * nested instances must end in reverse order; every access to the stored lines holds one mutex, so
 * logging threads and readers can overlap.
 */
#pragma once
// Installs a console that keeps every log line, for the life of the object.
#include "Core/System/CConsole.h"

#include <mutex>
#include <string>
#include <vector>

namespace kortest {

class RecordingConsole : public kor::CConsole {
public:
    RecordingConsole() : previous_(kor::CConsole::Console) { kor::CConsole::Console = this; }
    ~RecordingConsole() override { kor::CConsole::Console = previous_; }

    void echo(const kor::CString& line) override {
        std::lock_guard<std::mutex> hold(lock_);
        // Wide lines are converted to ASCII, so each stored entry is a narrow string.
        lines_.push_back(line.isWide() ? line.convertToASCII().c_str() : line.c_str());
    }
    // Returns a copy, so the caller can read it while more lines arrive.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    kor::CConsole* previous_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace kortest
