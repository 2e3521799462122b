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
// Runs the built asmgrade with args in folder dir; stdin is empty. A
// nonzero addressSpace limits the bytes of address space it may take.
RunResult runAsmgrade(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, size_t addressSpace = 0);
// Replaces the two timing figures by T, as the expected outputs write them.
std::string maskTimings(const std::string& out);
// Path of a file below the project folder.
std::string sourcePath(const std::string& relative);

}  // namespace testsupport

#endif
