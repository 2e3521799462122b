#include "asmgradeReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "oxParallel.h"
#include "oxState.h"

namespace {
const char* const rule = "====================================================================================";
const double clockTicksPerSecond = 1000000.0;
const double perContigBases = 20.0;  // a contig or garbage read is charged 20 * ln 4
const size_t readsPerPart = 50000;   // fewer are not worth a thread

std::string summaryLine(const asmgradeScores& s, const char* readFile, const char* contigFile) {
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

asmgradeScores computeScores(const oxState& state, uint64_t nContigs, int64_t contigLength) {
    asmgradeScores s = {};
    s.n_reads = int(state.m_reads.size());
    s.n_contigs = nContigs;
    s.L_contigs = contigLength;
    // The records are read side by side, each part's counts apart; the
    // scores are then added up in read order, as one thread would.
    const size_t n = state.m_reads.size();
    const size_t parts = std::max<size_t>(1, std::min(size_t(oxState::threadCount()), n / readsPerPart));
    std::vector<double> score(n);
    std::vector<char> placed(n);
    std::vector<asmgradeScores> counted(parts);
    oxRunInParts(parts, [&](size_t part) {
        asmgradeScores& c = counted[part];
        for (size_t i = n * part / parts; i < n * (part + 1) / parts; i++) {
            const oxReadAss& ra = state.m_reads[i];
            const int64_t length = int64_t(ra.m_read->currentBases().size());
            placed[i] = char(ra.m_isPlaced);
            if (ra.m_isPlaced) {
                score[i] = ra.m_read->m_score;
                c.L_aligned += length;
            } else {
                c.n_garbage += 1;
                c.L_garbage += length;
            }
        }
    });
    for (const asmgradeScores& c : counted) {
        s.L_aligned += c.L_aligned;
        s.n_garbage += c.n_garbage;
        s.L_garbage += c.L_garbage;
    }
    s.A = 0.0;
    for (size_t i = 0; i < n; i++)
        if (placed[i]) s.A += score[i];
    const int64_t L_reads = s.L_aligned + s.L_garbage;
    const double g = logBasePrior + errorModel.m_logMatch;
    const double c = std::log(4.0) * perContigBases;
    s.G = double(s.L_garbage) * g;
    s.R = double(s.L_contigs) * logBasePrior + s.G + s.A + double(s.n_garbage + int64_t(s.n_contigs)) * c;
    s.N = (s.R - (g * double(L_reads) + s.n_reads * c)) / double(L_reads);
    s.pct = s.n_reads > 0 ? int(100 * s.n_garbage / s.n_reads) : 0;
    return s;
}

void reportScores(const asmgradeScores& s, const char* readFile, const char* contigFile, clock_t sweepStart) {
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
