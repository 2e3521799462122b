/*
 * Gives the test suites scratch folders, small file helpers and a way to run a built program as a
 * child process. A run is split in two: startAsmgrade forks, redirects the child's streams into
 * files and executes the binary, and finishAsmgrade waits, reads those files back and deletes
 * them. The two halves share no stored state and meet only through the pid and through file names
 * worked out again from the folder and the options, so both need the same values. Failures in the
 * parent throw, while those in the child before the program starts show up as status 127.
 */
#include "testSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {
// Folders made by makeTempDir, removed when the test binary ends.
// Only the process that made them removes them, not a child that a death
// test forked.
struct TempDirs {
    std::vector<std::string> paths;
    pid_t owner = getpid();
    ~TempDirs() {
        if (getpid() != owner) return;
        std::error_code ignored;
        for (const std::string& p : paths) std::filesystem::remove_all(p, ignored);
    }
};
TempDirs& tempDirs() {
    // Constructed on first use, so owner is the process that asked for the first folder, and
    // destroyed at normal exit, which is when the folders go.
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/asmgrade-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy, and the
    // final name is read back from buf.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    tempDirs().paths.push_back(buf.data());
    return std::string(buf.data());
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened gives an empty string rather than an error, so callers that need the
// file must check for that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

namespace {
// With folder /tmp/a, stream stdout and tag 2 this gives /tmp/a/.stdout2. Runs at the same time in
// one folder need different tags, or they overwrite each other's captures.
std::string capturePath(const std::string& dir, const char* stream, const RunOptions& options) {
    return (options.captureIn.empty() ? dir : options.captureIn) + "/." + stream + options.tag;
}
}  // namespace

int startAsmgrade(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options) {
    const std::string outPath = options.stdoutPath.empty() ? capturePath(dir, "stdout", options) : options.stdoutPath;
    const std::string errPath = capturePath(dir, "stderr", options);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Changing folder comes before the opens, so a relative stdoutPath or binary is looked up
        // in dir. The child leaves by _exit so that it doesn't flush stdio buffers copied from the
        // parent or run its exit handlers.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A test run in the background may have them ignored.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
        // putenv keeps the pointer instead of copying; the strings in options live until execv
        // hands them to the new program.
        for (const std::string& assignment : options.env) putenv(const_cast<char*>(assignment.c_str()));
        if (options.addressSpace > 0) {
            const struct rlimit limit = {options.addressSpace, options.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        std::vector<char*> argv;
        const char* binary = options.binary.empty() ? ASMGRADE_BIN : options.binary.c_str();
        argv.push_back(const_cast<char*>(binary));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Returns only on failure, which the next line turns into status 127.
        execv(binary, argv.data());
        _exit(127);
    }
    return int(pid);
}

RunResult finishAsmgrade(const std::string& dir, int pid, const RunOptions& options) {
    int wstatus = 0;
    waitpid(pid_t(pid), &wstatus, 0);
    RunResult result;
    // An exit code of 3 stays 3; a run ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    const std::string outPath = capturePath(dir, "stdout", options);
    const std::string errPath = capturePath(dir, "stderr", options);
    // With stdoutPath set, out stays empty and that file is left for the caller to read.
    if (options.stdoutPath.empty()) result.out = readFile(outPath);
    result.err = readFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

namespace {
RunResult runWith(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options) {
    return finishAsmgrade(dir, startAsmgrade(dir, args, options), options);
}
}  // namespace

RunResult runAsmgrade(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                      size_t addressSpace) {
    RunOptions options;
    options.env = env;
    options.addressSpace = addressSpace;
    return runWith(dir, args, options);
}

RunResult runProgram(const char* binary, const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    RunOptions options;
    options.env = env;
    options.binary = binary;
    return runWith(dir, args, options);
}

std::string makeRunFolder(const std::string& data) {
    const std::string dir = makeTempDir();
    writeFile(dir + "/reads.fa", readFile(sourcePath(data + "/reads.fa")));
    writeFile(dir + "/contigs.fa", readFile(sourcePath(data + "/contigs.fa")));
    if (mkdir((dir + "/jobs").c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir + "/jobs");
    return dir;
}

std::string maskTimings(const std::string& out) {
    // "Done in 1.25 seconds." becomes "Done in T seconds."; the rest of the output is kept, so it
    // can be compared exactly.
    static const std::regex timing("(buildHash done in |Done in )[^ \n]+( seconds\\.)");
    return std::regex_replace(out, timing, "$1T$2");
}

std::string sourcePath(const std::string& relative) { return std::string(ASMGRADE_SOURCE_DIR) + "/" + relative; }

}  // namespace testsupport
