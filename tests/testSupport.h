// Helpers shared by the test suites: scratch folders, files, and running the
// built command as a separate process.
#ifndef ASMGRADE_TEST_SUPPORT_H
#define ASMGRADE_TEST_SUPPORT_H

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status;       // exit status; 128 + signal when ended by a signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// A fresh empty folder below the system's temporary folder, removed with
// its contents when the test binary ends.
std::string makeTempDir();
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
struct RunOptions {
    std::vector<std::string> env;  // extra environment of the run
    std::string stdoutPath;        // standard output goes there instead of being captured
    std::string tag;               // tells apart the captures of runs in one folder
    std::string captureIn;         // folder of the captures; empty: the run folder
    std::string binary;            // the program run; empty: the built asmgrade
    size_t addressSpace = 0;       // nonzero: the bytes of address space the run may take
};

// Runs the built asmgrade with args in folder dir; stdin is empty.
// A nonzero addressSpace limits the bytes of address space it may take.
RunResult runAsmgrade(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, size_t addressSpace = 0);
// The same in two steps: the run starts (with the default action for every
// signal the tests send), and finishAsmgrade waits for it.
int startAsmgrade(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options);
RunResult finishAsmgrade(const std::string& dir, int pid, const RunOptions& options);
// Runs the program at binary with args in folder dir; stdin is empty.
RunResult runProgram(const char* binary, const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
// A fresh folder holding the reads.fa and contigs.fa of `data`, a folder
// below the project folder, and an empty jobs/ for the summary file.
std::string makeRunFolder(const std::string& data);
// Replaces the two timing figures by T, as the expected outputs write them.
std::string maskTimings(const std::string& out);
// Path of a file below the project folder.
std::string sourcePath(const std::string& relative);

}  // namespace testsupport

#endif
