#include "asmgradeReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {
const char* const rule = "====================================================================================";
const double clockTicksPerSecond = 1000000.0;

std::string summaryLine(const oxScores& s, const char* readFile, const char* contigFile) {
    std::ostringstream line;
    line << readFile << "\t" << contigFile << "\t#reads:\t" << s.n_reads << "\tPercent_garbage:\t" << s.pct
         << "\t#contigs:\t" << s.n_contigs << "\ttotal_contig_length:\t" << s.L_contigs
         << "\talignment_score:\t" << s.A << "\tgarbage_score:\t" << s.G << "\traw_Score:\t" << s.R
         << "\tnorm_score:\t" << s.N << "\n";
    return line.str();
}

// One write of the whole line, so that concurrent runs never interleave;
// a missing folder or a failed write is ignored.
void appendSummary(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}
}  // namespace

void reportScores(const oxScores& s, const char* readFile, const char* contigFile, clock_t sweepStart) {
    std::cout << "\n" << rule << "\n";
    std::cout << "* read file: " << readFile << "\t" << "contig file: " << contigFile << "\n\n";
    std::cout << "* no. reads: " << s.n_reads << "\t" << "Percent garbage: " << s.pct << "%" << " ("
              << s.n_garbage << " reads)\n";
    std::cout << "* no. contigs: " << s.n_contigs << "\t" << "total contig length: " << s.L_contigs << "\n";
    std::cout << "* alignment score: " << s.A << "\t" << "garbage score: " << s.G << "\n";
    std::cout << "* Score: " << s.N << "\t" << "(raw score: " << s.R << " )\n";
    std::cout << "\n" << rule << "\n";
    std::cout << "Done in " << double(clock() - sweepStart) / clockTicksPerSecond << " seconds.\n";
    std::cout.flush();
    appendSummary(std::string("jobs/") + contigFile + ".done", summaryLine(s, readFile, contigFile));
}
