#pragma once
// Runs a piece of a test in a forked child process. The component's start-up and
// unload build and tear down process-wide objects (unload even returns the
// allocator's pools to the system), so each run gets a process of its own.
//
// The body fills a report of named values; the child sends it to the parent
// through a pipe and then exits normally, so that static destructors (and the
// leak checker of a sanitizer build) run after the unload. The parent gets the
// report and how the child ended. An exception that leaves the body ends the
// child too, with status 2 and its text in the report under "exception": it never
// returns into the test framework, which would run the rest of the suite in the
// child while the parent waits for it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kortest {

struct ChildResult {
    std::map<std::string, std::string> report;
    // 0 when the child exited normally with status 0.
    int status = -1;
    std::string describeStatus() const {
        if (status == 0)
            return "exited with 0";
        if (const auto found = report.find("exception"); found != report.end())
            return "exception in the child: " + found->second;
        if (WIFEXITED(status))
            return "exited with " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "killed by signal " + std::to_string(WTERMSIG(status));
        return "ended with status " + std::to_string(status);
    }
};

using ChildReport = std::map<std::string, std::string>;

// Lines as one report value, each followed by "\n".
inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

inline ChildResult runInChild(const std::function<void(ChildReport&)>& body) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildReport report;
        int exitStatus = 0;
        try {
            body(report);
        } catch (const std::exception& error) {
            report["exception"] = error.what();
            exitStatus = 2;
        } catch (...) {
            report["exception"] = "(not a std::exception)";
            exitStatus = 2;
        }
        std::string text;
        for (const auto& [key, value] : report) {
            text += key;
            text += '\t';
            for (char c : value)
                text += c == '\n' ? '\x1f' : c;
            text += '\n';
        }
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        close(fds[1]);
        std::exit(exitStatus);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = status;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        std::string value = line.substr(tab + 1);
        for (char& c : value)
            if (c == '\x1f')
                c = '\n';
        result.report[line.substr(0, tab)] = value;
    }
    return result;
}

} // namespace kortest
