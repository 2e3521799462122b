#include "oxOutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "oxCommon.h"

oxWriteFailure::oxWriteFailure(const std::string& file, int error, const std::string& note)
    : std::runtime_error("cannot write " + file + ": " + std::strerror(error) + note) {}

int oxWriteAll(int fd, const char* data, size_t size, size_t* written) {
    size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write of no bytes at all would come back the same way.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (written != nullptr) *written = done;
    return error;
}

namespace {
// The file being written, removed by a terminating signal. The handler may
// run on any thread, so the path is published through an atomic flag.
const int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int cleanedSignalCount = int(sizeof cleanedSignals / sizeof cleanedSignals[0]);
char pendingPath[PATH_MAX + 64];
std::atomic<bool> pendingSet(false);
struct sigaction previousAction[cleanedSignalCount];
bool handlerInstalled[cleanedSignalCount];

extern "C" void removePendingAndEnd(int sig) {
    if (pendingSet.load()) unlink(pendingPath);
    // SA_RESETHAND has restored the default action, which the signal meets
    // once this handler returns.
    raise(sig);
}

void publishPending(const std::string& path) {
    ox_assert(!pendingSet.load() && path.size() < sizeof pendingPath);
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pendingSet.store(true);
    for (int i = 0; i < cleanedSignalCount; i++) {
        struct sigaction current;
        sigaction(cleanedSignals[i], nullptr, &current);
        // A signal the caller ignores (nohup) stays ignored.
        handlerInstalled[i] = current.sa_handler != SIG_IGN;
        if (!handlerInstalled[i]) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = removePendingAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(cleanedSignals[i], &action, &previousAction[i]);
    }
}

void withdrawPending() {
    for (int i = 0; i < cleanedSignalCount; i++)
        if (handlerInstalled[i]) sigaction(cleanedSignals[i], &previousAction[i], nullptr);
    pendingSet.store(false);
}

// Names of new files tried before giving up: a stale one of an earlier
// process with the same id may be in the way.
const int tempNameTries = 100;
}  // namespace

oxReplacementFile::~oxReplacementFile() { discard(); }

bool oxReplacementFile::open(const char* path) {
    ox_assert(m_fd < 0);
    m_path = path;
    m_target = path;
    struct stat info;
    if (lstat(path, &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            char* resolved = realpath(path, nullptr);
            if (resolved == nullptr) return false;
            m_target = resolved;
            std::free(resolved);
            if (stat(m_target.c_str(), &info) != 0) return false;
        }
        if (!S_ISREG(info.st_mode)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The name is published before the file exists, so that a signal can
    // never leave it behind; it is unique to this process.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < tempNameTries; attempt++) {
        m_temp = m_target + ".partial." + std::to_string(getpid()) + "." + std::to_string(counter++);
        publishPending(m_temp);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) return true;
        const int error = errno;
        withdrawPending();
        if (error != EEXIST) break;
    }
    m_temp.clear();
    return false;
}

void oxReplacementFile::write(const char* data, size_t size) {
    ox_assert(m_fd >= 0);
    const int error = oxWriteAll(m_fd, data, size, nullptr);
    if (error != 0) {
        discard();
        throw oxWriteFailure(m_path, error);
    }
}

void oxReplacementFile::commit() {
    ox_assert(m_fd >= 0);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 || rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        discard();
        throw oxWriteFailure(m_path, error);
    }
    m_temp.clear();
    withdrawPending();
}

void oxReplacementFile::discard() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_temp.empty()) return;
    unlink(m_temp.c_str());
    m_temp.clear();
    withdrawPending();
}

namespace {
// Unbuffered: the console lines are few, and each reaches the descriptor,
// in order with standard error, as soon as it is printed.
class oxTrackedOutputBuffer : public std::streambuf {
public:
    int m_error = 0;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override { return put(text, size_t(n)) ? n : 0; }

private:
    bool put(const char* text, size_t n) {
        if (m_error != 0) return false;
        m_error = oxWriteAll(STDOUT_FILENO, text, n, nullptr);
        return m_error == 0;
    }
};

// Never destroyed: the stream may be written to until the process ends.
oxTrackedOutputBuffer* trackedOutput = nullptr;
}  // namespace

void oxTrackStandardOutput() {
    ox_assert(trackedOutput == nullptr);
    trackedOutput = new oxTrackedOutputBuffer;
    if (std::cout.rdbuf() != nullptr) std::cout.rdbuf(trackedOutput);
}

std::streambuf* oxCheckedStandardOutput() { return trackedOutput; }

int oxStandardOutputError() { return trackedOutput != nullptr ? trackedOutput->m_error : 0; }

namespace {
oxAppendResult refusal(int error) {
    if (error == ENOENT || error == ENOTDIR) return oxAppendResult::noFolder;
    // ENXIO: a FIFO without a reader.
    if (error == ENXIO || error == EISDIR) return oxAppendResult::notRegular;
    return oxAppendResult::notOpened;
}

std::string cutNote(size_t written, bool cut, off_t length) {
    if (written == 0) return "; the file is unchanged";
    if (cut) return "; the file is cut back to its " + std::to_string(length) + " bytes before this run";
    return "; the file could not be cut back to its " + std::to_string(length) + " bytes before this run";
}
}  // namespace

oxAppendResult oxAppendWhole(const std::string& path, const std::string& text, int* openError) {
    *openError = 0;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return oxAppendResult::notRegular;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *openError = errno;
        return refusal(errno);
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return oxAppendResult::notRegular;
    }
    // Runs that append to one file take turns, so that a cut never drops
    // another run's line.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const off_t before = fstat(fd, &info) == 0 ? info.st_size : off_t(-1);
    size_t written = 0;
    const int error = oxWriteAll(fd, text.data(), text.size(), &written);
    if (error != 0) {
        const bool cut = before >= 0 && ftruncate(fd, before) == 0;
        close(fd);
        throw oxWriteFailure(path, error, cutNote(written, cut, before));
    }
    if (close(fd) != 0) {
        const int closeError = errno;
        // Cut only while the file still ends with this run's text.
        const bool cut = before >= 0 && stat(path.c_str(), &info) == 0 && info.st_size == before + off_t(text.size()) &&
                         truncate(path.c_str(), before) == 0;
        throw oxWriteFailure(path, closeError, cutNote(text.size(), cut, before));
    }
    return oxAppendResult::appended;
}
