// Output files that hold either the whole text or what they held before.
// Every write and close is checked; a failure is raised as oxWriteFailure,
// whose text names the file and the system's reason.
#ifndef OX_OUTPUT_FILE_H
#define OX_OUTPUT_FILE_H

#include <cstddef>
#include <stdexcept>
#include <streambuf>
#include <string>

class oxWriteFailure : public std::runtime_error {
public:
    // what(): "cannot write <file>: <strerror(error)><note>".
    oxWriteFailure(const std::string& file, int error, const std::string& note = std::string());
};

// Writes all of data to fd, resuming after interrupts and short writes.
// Returns 0, or the errno of the write that failed; *written receives the
// bytes that did reach the file.
int oxWriteAll(int fd, const char* data, size_t size, size_t* written);

// A file that replaces path only once it is complete. The text goes to a new
// file in the same folder, which commit() closes and renames over path. A
// link at path is followed: the file it names is replaced. Until commit
// ends, path keeps its old content; the new file is removed by the
// destructor, and by SIGINT, SIGTERM or SIGHUP, which then take their default
// action and end the process. One replacement at a time per process.
class oxReplacementFile {
public:
    oxReplacementFile() = default;
    oxReplacementFile(const oxReplacementFile&) = delete;
    oxReplacementFile& operator=(const oxReplacementFile&) = delete;
    ~oxReplacementFile();

    // False when path names something other than a regular file (a folder,
    // a FIFO, a device) or no file can be made beside it.
    bool open(const char* path);
    // Both raise oxWriteFailure naming path; the new file is then removed.
    void write(const char* data, size_t size);
    void commit();

private:
    void discard();

    std::string m_path;  // as given, for messages
    std::string m_temp;  // the new file until it is renamed
    std::string m_target;
    int m_fd = -1;
};

// Sends std::cout straight to file descriptor 1 through a stream buffer
// that keeps the errno of the first failed write; the standard stream
// would forget it. Called once, before anything is printed. A std::cout
// already silenced (without a buffer) stays silent: whoever silenced it
// gives it oxCheckedStandardOutput() when it may print again.
void oxTrackStandardOutput();
std::streambuf* oxCheckedStandardOutput();
// That errno, or 0 while every write has succeeded.
int oxStandardOutputError();

// How an append ended when it raised nothing.
enum class oxAppendResult {
    appended,
    noFolder,    // a folder of the path does not exist: nothing written
    notRegular,  // the path names a FIFO, device or folder: nothing written
    notOpened,   // refused for another reason (see the error): nothing written
};

// Appends text to the regular file path, created when absent, whole or not
// at all; never waits on a FIFO or device. Runs that append to the same
// file take turns. A write or close that fails cuts the file back to its
// length before and raises oxWriteFailure, saying whether the cut worked.
// *openError receives the errno of a refused open.
oxAppendResult oxAppendWhole(const std::string& path, const std::string& text, int* openError);

#endif
