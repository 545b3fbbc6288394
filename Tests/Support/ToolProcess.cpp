/*
 * Starts a program with posix_spawn, with its standard input from /dev/null and its output and
 * error sent to files in a temporary folder, waits for it to end, then returns how it ended and
 * both captured texts; the other functions build fixture paths and read or write whole files as
 * bytes.
 */
#include "Support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kortest {

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments) {
    ToolResult result;
    TempFolder capture;
    const std::string outPath = capture.path("stdout"), errPath = capture.path("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the program path, then the arguments, then the null that ends argv; the pointers
    // point into all, which must live until the spawn.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno; the child gets this process's
    // environment.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    // Retries while waitpid fails, as when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.exited = WIFEXITED(status);
    // exitCode stays -1 when a signal ended the child.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::string fixturePath(const std::string& relative) {
    const char* data = std::getenv("KOR_TEST_DATA");
    // Without KOR_TEST_DATA, fixturePath("a.xml") gives the relative path "Tests/Data/a.xml".
    return std::string(data ? data : "Tests/Data") + "/" + relative;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kortest
