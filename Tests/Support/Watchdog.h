#pragma once
// Ends the test process when a step that must not block does block: while the
// object lives, a thread waits for it to go; if it has not gone after the given
// time, the thread names the step on standard error and aborts the process, so
// the run reports a failure instead of hanging until the suite's time-out.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kortest {

class Watchdog {
public:
    Watchdog(const std::string& step, std::chrono::seconds limit)
        : step_(step), thread_([this, limit] {
              std::unique_lock<std::mutex> hold(lock_);
              if (!done_.wait_for(hold, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: '%s' still blocked after %lld s\n", step_.c_str(),
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string step_;
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace kortest
