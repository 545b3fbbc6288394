#include "Host/OutputTarget.h"

#include "Host/HostError.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dthost {

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the links of the last part of a path that leads nowhere yet, to the
// path of the file that writing through the link would make.
std::string followDanglingLinks(const std::string& name) {
    std::string path = name;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            throw HostError(name + ": cannot read the link (" + std::strerror(errno) + ")");
        const std::string next(target, static_cast<size_t>(length));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    throw HostError(name + ": too many links");
}

} // namespace

OutputTarget resolveOutput(const std::string& name) {
    OutputTarget target;
    target.name = name;
    target.path = name;
    if (name == "-") {
        target.kind = OutputTarget::Kind::Stream;
        return target;
    }
    if (name.empty() || name.back() == '/')
        throw HostError(name + ": not a file name");
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return target; // the temporary file's creation says what is wrong
        target.path = followDanglingLinks(name);
        return target;
    }
    target.exists = true;
    target.device = info.st_dev;
    target.inode = info.st_ino;
    if (S_ISDIR(info.st_mode))
        throw HostError(name + ": is a folder");
    if (S_ISBLK(info.st_mode))
        throw HostError(name + ": is a block device; dthost writes files, pipes and character devices");
    // The standard output by another name ("/dev/stdout") is written as "-" is,
    // whatever it is: a file there was opened by whoever started dthost.
    struct stat out;
    const bool standardOutput =
        fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino;
    if (standardOutput || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        target.kind = OutputTarget::Kind::Stream;
        return target;
    }
    char real[PATH_MAX];
    if (realpath(name.c_str(), real) == nullptr)
        throw HostError(name + ": cannot follow the path (" + std::strerror(errno) + ")");
    target.path = real;
    return target;
}

bool isSameFile(const OutputTarget& target, const std::string& path) {
    struct stat info;
    return target.exists && stat(path.c_str(), &info) == 0 && info.st_dev == target.device &&
           info.st_ino == target.inode;
}

int openStream(const OutputTarget& target) {
    // The standard output by any name ("/dev/stdout", "/proc/self/fd/1") is used as
    // it is: reopening it fails for a socket.
    struct stat out;
    const bool standardOutput =
        target.path == "-" || (target.exists && fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.device &&
                               out.st_ino == target.inode);
    if (standardOutput) {
        const int fd = dup(STDOUT_FILENO);
        if (fd < 0)
            throw HostError(target.name + ": cannot write to the standard output (" + std::strerror(errno) + ")");
        return fd;
    }
    // A FIFO opens once a reader is there.
    const int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw HostError(target.name + ": cannot open for writing (" + std::strerror(errno) + ")");
    return fd;
}

} // namespace dthost
