#pragma once
// Files are written so that a failure never destroys what was there: the bytes go
// to a temporary file in the destination's folder, which is renamed over the target
// only once it is complete. SIGINT, SIGTERM and SIGHUP remove the temporary files
// of the writes in progress before the process ends.
#include <string>

namespace dthost {

// Installs the SIGINT, SIGTERM and SIGHUP handlers (once, on the main thread).
void installInterruptHandlers();

// A temporary file beside the target, removed again unless committed.
class SafeFile {
public:
    // Creates the temporary file; throws HostError when the folder is not
    // writable. A file that the target replaces lends it its permissions. name
    // stands for the target in messages (default: the target's path).
    explicit SafeFile(const std::string& target, const std::string& name = {});
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The open descriptor of the temporary file; its owner is this object until
    // releaseDescriptor().
    int descriptor() const { return fd_; }
    // The caller takes over the descriptor (and closes it).
    int releaseDescriptor();
    const std::string& temporaryPath() const { return temporary_; }
    // Writes all bytes; throws HostError on failure.
    void write(const std::string& bytes);
    // Flushes the file to disk and renames it over the target; throws HostError.
    void commit();

private:
    std::string target_;
    std::string name_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Writes a whole file through a SafeFile.
void writeFileSafely(const std::string& target, const std::string& bytes);
// Reads a whole file (at most maxBytes); throws HostError naming the file.
std::string readWholeFile(const std::string& path, size_t maxBytes);

} // namespace dthost
