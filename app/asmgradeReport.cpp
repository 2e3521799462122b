#include "asmgradeReport.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "oxOutputFile.h"

namespace {
const char* const rule = "====================================================================================";
const double clockTicksPerSecond = 1000000.0;
const char* const summaryFolder = "jobs/";

// A tab or line end in a file name would break the record's one line of
// 18 fields: they are written as the escapes \t and \n.
std::string escapedName(const char* name) {
    std::string text;
    for (; *name != '\0'; ++name) {
        if (*name == '\t') {
            text += "\\t";
        } else if (*name == '\n') {
            text += "\\n";
        } else {
            text += *name;
        }
    }
    return text;
}

std::string summaryLine(const oxScores& s, const char* readFile, const char* contigFile) {
    std::ostringstream line;
    line << escapedName(readFile) << "\t" << escapedName(contigFile) << "\t#reads:\t" << s.n_reads
         << "\tPercent_garbage:\t" << s.pct << "\t#contigs:\t" << s.n_contigs << "\ttotal_contig_length:\t"
         << s.L_contigs << "\talignment_score:\t" << s.A << "\tgarbage_score:\t" << s.G << "\traw_Score:\t" << s.R
         << "\tnorm_score:\t" << s.N << "\n";
    return line.str();
}

// Whether a path below jobs/ stays there: no ".." climbs above its start.
bool staysInside(const std::string& below) {
    int depth = 0;
    size_t start = 0;
    while (start <= below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string::npos) end = below.size();
        const std::string part = below.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            depth++;
        }
        start = end + 1;
    }
    return true;
}

void warnNoSummary(const std::string& path, const std::string& why) {
    std::cerr << "Warning: no summary line written: " << path << " " << why << std::endl;
}

// The whole line or nothing. A missing folder is silent; a path that would
// leave jobs/ or names no regular file is warned about; a failed write is a
// failure of the run.
void appendSummary(const char* contigFile, const std::string& line) {
    const std::string below = std::string(contigFile) + ".done";
    const std::string path = summaryFolder + below;
    if (!staysInside(below)) {
        warnNoSummary(path, "would lie outside " + std::string(summaryFolder));
        return;
    }
    int openError = 0;
    switch (oxAppendWhole(path, line, &openError)) {
        case oxAppendResult::appended:
        case oxAppendResult::noFolder: return;
        case oxAppendResult::notRegular: warnNoSummary(path, "is not a regular file"); return;
        case oxAppendResult::notOpened:
            warnNoSummary(path, std::string("cannot be opened: ") + std::strerror(openError));
            return;
    }
}

// Everything printed so far has reached standard output.
void checkStandardOutput() {
    std::cout.flush();
    if (std::cout.good() && oxStandardOutputError() == 0) return;
    throw oxWriteFailure("standard output", oxStandardOutputError() != 0 ? oxStandardOutputError() : EIO);
}
}  // namespace

void reportScores(const oxScores& s, const char* readFile, const char* contigFile, clock_t sweepStart) {
    std::cout << "\n" << rule << "\n";
    std::cout << "* read file: " << readFile << "\t"
              << "contig file: " << contigFile << "\n\n";
    std::cout << "* no. reads: " << s.n_reads << "\t"
              << "Percent garbage: " << s.pct << "%"
              << " (" << s.n_garbage << " reads)\n";
    std::cout << "* no. contigs: " << s.n_contigs << "\t"
              << "total contig length: " << s.L_contigs << "\n";
    std::cout << "* alignment score: " << s.A << "\t"
              << "garbage score: " << s.G << "\n";
    std::cout << "* Score: " << s.N << "\t"
              << "(raw score: " << s.R << " )\n";
    std::cout << "\n" << rule << "\n";
    std::cout << "Done in " << double(clock() - sweepStart) / clockTicksPerSecond << " seconds.\n";
    checkStandardOutput();
    appendSummary(contigFile, summaryLine(s, readFile, contigFile));
}
