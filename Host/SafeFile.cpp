/*
 * Writes files through a hidden temporary beside the target. commit flushes it and renames it over
 * the target, and the destructor removes it when no commit succeeded. Each temporary's path is
 * recorded in one of eight fixed slots, so the SIGINT, SIGTERM or SIGHUP handler, once installed,
 * can unlink it before the process ends. readWholeFile reads a regular file whole under a size
 * cap.
 */
#include "Host/SafeFile.h"

#include "Host/HostError.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace dthost {

namespace {

// The temporary files of the writes in progress, for the signal handler: fixed
// slots of plain characters, since the handler may only call async-signal-safe
// functions.
constexpr int kSlots = 8;
// The signals that end the process after the temporary files are removed.
constexpr int kCleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathRoom = 4096;
char TemporaryPaths[kSlots][kPathRoom];
std::atomic<bool> SlotInUse[kSlots];

// A path of 4096 bytes or more, or a ninth concurrent write, gets slot -1, so its temporary is not
// recorded for the handler.
int claimSlot(const std::string& path) {
    if (path.size() >= kPathRoom)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The compare-exchange hands each free slot to one caller only.
        if (SlotInUse[i].compare_exchange_strong(expected, true)) {
            std::memcpy(TemporaryPaths[i], path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0)
        SlotInUse[slot].store(false);
}

extern "C" void removeTemporariesAndEnd(int signalNumber) {
    for (int i = 0; i < kSlots; ++i)
        if (SlotInUse[i].load())
            unlink(TemporaryPaths[i]);
    // Restoring the default action and raising again ends the process with that signal's usual
    // outcome.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void installInterruptHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCleanedUpSignals)
        sigaction(signalNumber, &action, nullptr);
}

SafeFile::SafeFile(const std::string& target, const std::string& name)
    : target_(target), name_(name.empty() ? target : name) {
    if (target.empty() || target.back() == '/')
        throw HostError(name_ + ": not a file name");
    struct stat info;
    const bool replaces = stat(target.c_str(), &info) == 0;
    if (replaces && S_ISDIR(info.st_mode))
        throw HostError(name_ + ": is a folder");
    // Example: target out/a.wav gives out/.a.wav.dthost-XXXXXX. Staying in the target's folder
    // keeps the final rename within one file system.
    std::string pattern = folderOf(target) + "/." + baseNameOf(target) + ".dthost-XXXXXX";
    // The signal handler must know the name before the file exists.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signalNumber : kCleanedUpSignals)
        sigaddset(&blocked, signalNumber);
    // Blocking these signals on this thread from creation to slot claim keeps one from arriving
    // after the file exists but before its path is recorded.
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    fd_ = mkstemp(pattern.data());
    // errno is saved before sigprocmask can change it.
    const int error = errno;
    if (fd_ >= 0) {
        temporary_ = pattern;
        slot_ = claimSlot(temporary_);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0)
        throw HostError(name_ + ": cannot write in its folder (" + std::strerror(error) + ")");
    // The permissions of the file replaced, else those a new file would get
    // (mkstemp makes it private).
    if (replaces) {
        fchmod(fd_, info.st_mode & 07777);
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back; with
        // umask 022 a new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
}

SafeFile::~SafeFile() {
    if (fd_ >= 0)
        close(fd_);
    // A temporary that was never committed, including one whose commit failed, is unlinked here.
    if (!committed_ && !temporary_.empty())
        unlink(temporary_.c_str());
    releaseSlot(slot_);
}

int SafeFile::releaseDescriptor() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void SafeFile::write(const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        // Interrupted writes are retried and partial ones continued; a return of 0 also counts as
        // failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw HostError(name_ + ": cannot write (" + std::strerror(errno) + ")");
        written += static_cast<size_t>(n);
    }
}

void SafeFile::commit() {
    if (fd_ >= 0) {
        if (fsync(fd_) != 0 || close(fd_) != 0) {
            // The descriptor is forgotten even on failure so the destructor does not close it
            // again; it still unlinks the temporary.
            fd_ = -1;
            throw HostError(name_ + ": cannot write (" + std::strerror(errno) + ")");
        }
        fd_ = -1;
    }
    // When rename fails, committed_ stays false, so the destructor deletes the temporary and the
    // target keeps its old contents.
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw HostError(name_ + ": cannot replace (" + std::strerror(errno) + ")");
    committed_ = true;
}

void writeFileSafely(const std::string& target, const std::string& bytes) {
    SafeFile file(target);
    file.write(bytes);
    file.commit();
}

std::string readWholeFile(const std::string& path, size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw HostError(path + ": cannot open (" + std::strerror(errno) + ")");
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw HostError(path + ": not a regular file");
    }
    // The cap is checked against fstat's size, and exactly that many bytes are read; a read
    // returning 0 early means the file shrank.
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        close(fd);
        throw HostError(path + ": too large (more than " + std::to_string(maxBytes) + " bytes)");
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            throw HostError(path + ": cannot read (" + (n == 0 ? "file shrank" : std::strerror(error)) + ")");
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return bytes;
}

} // namespace dthost
