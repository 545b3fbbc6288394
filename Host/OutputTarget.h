#pragma once
// What -o names, found before anything is written:
// - a regular file, or a name where none exists yet: a file, replaced through a
//   temporary file beside it once complete; a symbolic link is followed (also
//   one that points nowhere yet) and the file it names is replaced, so the link
//   stays and points at the new contents;
// - "-", the standard output by any name ("/dev/stdout"), a FIFO, a character
//   device or a socket: a stream, written straight through as it renders;
// - a folder or a block device: refused.
#include <sys/types.h>

#include <string>

namespace dthost {

struct OutputTarget {
    enum class Kind { File, Stream };
    Kind kind = Kind::File;
    // The name as given, for messages.
    std::string name;
    // File: the path that the temporary file replaces (links followed).
    // Stream: the path to open ("-": the standard output).
    std::string path;
    // What is there now (after links), for the comparison with the input.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool isStandardOutput() const { return kind == Kind::Stream && path == "-"; }
};

OutputTarget resolveOutput(const std::string& name);

// Whether the target is the file at path (after links), as device and inode say.
bool isSameFile(const OutputTarget& target, const std::string& path);

// Opens a stream target for writing; throws HostError.
int openStream(const OutputTarget& target);

} // namespace dthost
