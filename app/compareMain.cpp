// asmgrade-compare [options] READS ASSEMBLY...
// Scores each assembly against the reads as asmgrade does, ranks them, says
// whether each difference is beyond noise and where each assembly is weak.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "oxAssemblyComparison.h"
#include "oxComparisonWriter.h"
#include "oxFastaParser.h"
#include "oxHtmlReport.h"
#include "oxOutputFile.h"
#include "oxState.h"
#include "oxThreadHeap.h"

namespace {
// Scores several assemblies against one set of reads, ranks them and writes tables, tracks and an
// HTML report. After the options are parsed, run checks the inputs, makes the folders, loads the
// reads once, scores the assemblies in turn into a single comparison, ranks them, writes the files
// and prints the table. std::cout stays mute until the table, the help or the version is due;
// progress and errors go to standard error. Helpers throw UsageError or Failure, which main turns
// into a message and status 1.
const int failureStatus = 1;
const char* const versionText = "asmgrade-compare " ASMGRADE_VERSION;
const int progressSteps = 10;  // progress marks per assembly on a terminal
const int tableDigits = 6;

// Standard output holds the ranked table only: the library's console lines,
// from the start-up lines its process-wide objects print when they are made
// on, go nowhere until the table is printed. Made before those objects; the
// Init member makes the standard streams first.
class QuietOutput {
public:
    // Without a buffer the stream is in a bad state, so text sent to it is dropped, not saved up
    // for end().
    QuietOutput() { std::cout.rdbuf(nullptr); }
    // Standard output speaks again, on the buffer that checks its writes.
    void end() {
        std::cout.rdbuf(oxCheckedStandardOutput());
        std::cout.clear();
    }

private:
    // Members are made before the constructor's body runs, so std::cout exists by the time its
    // buffer is taken away.
    std::ios_base::Init m_streams;
};
// 101 is the earliest priority open to programs, lower ones being reserved; objects without a
// priority are made later.
__attribute__((init_priority(101))) QuietOutput quietOutput;

// The defaults are repeated in the text of printUsage, so change both together. Zero threads means
// that -t was not given.
struct Options {
    std::string outDir = "asmgrade-compare";
    int threads = 0;
    int window = 1000;
    int replicates = 1000;
    uint64_t seed = 1;
    std::vector<std::string> inputs;  // the reads, then the assemblies
};

void printUsage(std::ostream& out) {
    out << "Usage: asmgrade-compare [options] READS ASSEMBLY...\n\n"
           "Scores each assembly against the reads as asmgrade does, ranks them, sets each against the\n"
           "best with a paired bootstrap over the reads, and shows where each one is weak.\n\n"
           "Options:\n"
           "  -o DIR         output folder (default asmgrade-compare/)\n"
           "  -t THREADS     threads (default: one per core)\n"
           "  --window N     window length in bases for coverage and fit tracks (default 1000)\n"
           "  --bootstrap N  bootstrap replicates (default 1000)\n"
           "  --seed N       seed of the bootstrap draws (default 1)\n"
           "  --help         this text\n"
           "  --version      the version\n";
}

struct UsageError {
    std::string message;
};

// Text with no digits, or with anything after them, such as 12x, is refused. The test for a
// leading minus is needed because strtoull wraps -1 round to the largest value, which the range of
// --seed would let through. errno is cleared first since strtoull sets it on overflow but does not
// reset it.
uint64_t wholeNumber(const std::string& option, const char* text, uint64_t smallest, uint64_t largest) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < smallest || value > largest || text[0] == '-')
        throw UsageError{option + " needs a whole number from " + std::to_string(smallest) + " to " +
                         std::to_string(largest)};
    return value;
}

// Parses the command line; false when it asked for help or the version.
bool parseOptions(int argc, char** argv, Options& options) {
    // maxCount still fits a 32-bit int, so the casts of --window and --bootstrap lose nothing.
    const uint64_t maxThreads = 256, maxCount = 1000000000;
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Inputs and options may be mixed. A lone "-" counts as an input, and after "--"
        // everything does, which lets a file name start with a dash.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            quietOutput.end();
            printUsage(std::cout);
            return false;
        } else if (arg == "--version") {
            quietOutput.end();
            std::cout << versionText << "\n";
            return false;
        } else if (arg == "-o" || arg == "-t" || arg == "--window" || arg == "--bootstrap" || arg == "--seed") {
            if (i + 1 == argc) throw UsageError{arg + " needs a value"};
            const char* value = argv[++i];
            if (arg == "-o") {
                options.outDir = value;
                // An empty folder would turn dir + "/summary.tsv" into a path at the root of the
                // file system.
                if (options.outDir.empty()) throw UsageError{"-o needs a folder"};
            } else if (arg == "-t") {
                options.threads = int(wholeNumber(arg, value, 1, maxThreads));
            } else if (arg == "--window") {
                options.window = int(wholeNumber(arg, value, 1, maxCount));
            } else if (arg == "--bootstrap") {
                options.replicates = int(wholeNumber(arg, value, 1, maxCount));
            } else {
                options.seed = wholeNumber(arg, value, 0, UINT64_MAX);
            }
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    if (options.inputs.size() < 2) throw UsageError{"give the reads and at least one assembly"};
    return true;
}

// Trouble met after the command line was understood: main prints the message without the usage
// text. It is no std::exception, so it needs a handler of its own.
struct Failure {
    std::string message;
};

// The file name without its folder and without its extensions.
std::string labelOf(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Searching from the second character keeps the name of a hidden file: asm.v2.fa gives asm,
    // .asm.fa gives .asm.
    const size_t dot = name.find('.', 1);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void checkReadable(const std::string& path, struct stat* info) {
    if (stat(path.c_str(), info) != 0) throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
    if (S_ISDIR(info->st_mode)) throw Failure{"cannot read " + path + ": it is a folder"};
    // stat succeeds even on a file this user may not read; opening it shows that.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
}

// Every input readable and no assembly given twice. Returns the assemblies'
// labels: the file names without their extensions, a label taken already
// followed by "_" and the assembly's place on the command line.
std::vector<std::string> checkInputs(const Options& options) {
    std::vector<struct stat> seen;
    std::vector<std::string> labels;
    for (size_t i = 0; i < options.inputs.size(); i++) {
        struct stat info;
        checkReadable(options.inputs[i], &info);
        // The reads get no label and no entry in seen, so seen[j] belongs to inputs[j + 1].
        if (i == 0) continue;
        // Device and inode together identify a file, so a link or another path to the same
        // assembly is caught too.
        for (size_t j = 0; j < seen.size(); j++)
            if (seen[j].st_dev == info.st_dev && seen[j].st_ino == info.st_ino)
                throw Failure{"assembly " + options.inputs[i] + " is given twice (as " + options.inputs[j + 1] + ")"};
        std::string label = labelOf(options.inputs[i]);
        if (std::find(labels.begin(), labels.end(), label) != labels.end()) label += "_" + std::to_string(i);
        seen.push_back(info);
        labels.push_back(label);
    }
    return labels;
}

void makeFolder(const std::string& path) {
    // Each folder on the way, as mkdir -p.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // For "out/a" the parts are "out", then "out/a". The search starts at 1 so that an
        // absolute path gives no empty part; at npos substr returns the whole path and the loop
        // ends.
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw Failure{"cannot write to output folder " + path + ": " + std::strerror(errno)};
        if (slash == std::string::npos) break;
    }
    // mkdir reports EEXIST for a plain file of that name as well, so the result still has to be
    // checked.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw Failure{"cannot write to output folder " + path + ": not a folder"};
    // A folder that was there already may be closed to this user; making files in it takes both
    // permissions.
    if (access(path.c_str(), W_OK | X_OK) != 0)
        throw Failure{"cannot write to output folder " + path + ": " + std::strerror(errno)};
}

void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    // Closing flushes the last of the data, so the state is tested only afterwards. A failed open
    // shows there too.
    out.close();
    if (!out) throw Failure{"cannot write " + path};
}

std::string signedText(double value) {
    return (value >= 0 ? "+" : "") + oxComparisonWriter::rounded(value, tableDigits);
}

void printRankedTable(const oxAssemblyComparison& comparison) {
    std::printf("%-4s  %-24s  %-10s  %-12s  %-28s  %s\n", "rank", "assembly", "score", "difference", "95% interval",
                "verdict");
    for (const oxAssemblyResult* a : comparison.ranked()) {
        std::string difference = "-", interval = "-", verdict = "-";
        // With a negative versus there is nothing to compare with and the dashes stay. Otherwise
        // it is an index into m_assemblies, not a rank.
        if (a->versus >= 0) {
            difference = signedText(a->difference);
            interval = "[" + signedText(a->interval.lower) + ", " + signedText(a->interval.upper) + "]";
            verdict = a->verdict + " than " + comparison.m_assemblies[size_t(a->versus)].label;
            if (a->verdict == oxAssemblyComparison::notDistinguishable)
                verdict = a->verdict + " from " + comparison.m_assemblies[size_t(a->versus)].label;
        }
        std::printf("%-4d  %-24s  %-10s  %-12s  %-28s  %s\n", a->rank, a->label.c_str(),
                    oxComparisonWriter::rounded(a->scores.N, tableDigits).c_str(), difference.c_str(), interval.c_str(),
                    verdict.c_str());
    }
}

void writeOutputs(const Options& options, const oxAssemblyComparison& comparison) {
    const oxComparisonRun run{options.inputs[0], options.window, options.replicates, options.seed};
    const std::string& dir = options.outDir;
    writeFile(dir + "/summary.tsv", [&](std::ostream& out) { oxComparisonWriter::summaryTsv(out, comparison); });
    writeFile(dir + "/summary.json", [&](std::ostream& out) { oxComparisonWriter::summaryJson(out, comparison, run); });
    writeFile(dir + "/asmgrade_mqc.tsv", [&](std::ostream& out) { oxComparisonWriter::multiqcTsv(out, comparison); });
    // writeFile makes no folders: run must have made one per label before this.
    for (const oxAssemblyResult& a : comparison.m_assemblies) {
        const std::string folder = dir + "/" + a.label;
        writeFile(folder + "/contigs.tsv", [&](std::ostream& out) { oxComparisonWriter::contigsTsv(out, a); });
        writeFile(folder + "/windows.bedgraph",
                  [&](std::ostream& out) { oxComparisonWriter::windowsBedgraph(out, a); });
        writeFile(folder + "/flagged.bed", [&](std::ostream& out) { oxComparisonWriter::flaggedBed(out, a); });
    }
    writeFile(dir + "/report.html", [&](std::ostream& out) { oxHtmlReport::write(out, comparison, run); });
}

// "1 contig", "2 contigs".
std::string counted(uint64_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Loads a FASTA file; the reader's own message names what is wrong.
void loadReads(const std::string& path, std::vector<oxReadData>& reads) {
    try {
        oxFastaParser::parseReadData(path.c_str(), reads);
    } catch (const std::exception&) {
        throw Failure{"cannot read " + path + " as FASTA"};
    }
}

int run(const Options& options) {
    const std::vector<std::string> labels = checkInputs(options);
    makeFolder(options.outDir);
    for (const std::string& label : labels) makeFolder(options.outDir + "/" + label);
    oxFastaParser::threads = oxState::threads = options.threads;
    oxPlanHeaps();

    const std::string& readPath = options.inputs[0];
    std::vector<oxReadData> reads;
    loadReads(readPath, reads);
    if (reads.empty()) throw Failure{"read file " + readPath + " holds no reads"};
    std::cerr << "asmgrade-compare: " << reads.size() << " reads from " << readPath << "\n";

    oxAssemblyComparison comparison(reads, options.window);
    const size_t assemblies = options.inputs.size() - 1;
    // The escape returns to the start of the line and erases it. In a log or pipe it would be
    // litter, so lineStart is empty there and no progress marks are printed.
    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    // On a terminal each progress mark overwrites the line before it.
    const char* const lineStart = onTerminal ? "\r\033[K" : "";
    for (size_t i = 1; i <= assemblies; i++) {
        const std::string& path = options.inputs[i];
        const std::string head = "[" + std::to_string(i) + "/" + std::to_string(assemblies) + "] " + path + ": ";
        int shown = 0;
        // The callback refers to locals of this round, such as head and shown, so it must not be
        // called after the round. The next round replaces it, and it is cleared after the loop.
        oxState::sweepProgress = [&](unsigned visited, size_t total) {
            // With 250 of 1000 reads visited the step is 250 * 10 / 1000 = 2, shown as 20%. The
            // product is taken in 64 bits because ten times a large unsigned count could overflow
            // 32.
            const int step = int(uint64_t(visited) * progressSteps / total);
            // A mark is printed only when the step rises, however often the sweep calls.
            if (!onTerminal || step <= shown) return;
            shown = step;
            std::cerr << lineStart << head << step * (100 / progressSteps) << "% of the reads placed" << std::flush;
        };
        try {
            comparison.score(path, labels[i - 1]);
        } catch (const std::exception&) {
            throw Failure{"cannot score " + path};
        }
        const oxAssemblyResult& a = comparison.m_assemblies.back();
        std::cerr << lineStart << head << "score " << oxComparisonWriter::rounded(a.scores.N, tableDigits) << ", "
                  << counted(a.scores.n_contigs, "contig") << ", " << counted(a.flags.size(), "flagged window") << "\n";
    }
    oxState::sweepProgress = nullptr;
    if (assemblies > 1) std::cerr << "asmgrade-compare: bootstrap of " << options.replicates << " replicates\n";
    // The thread count is asked of oxState because options.threads is 0 without -t. A single
    // assembly is ranked too; only the notice is left out.
    comparison.rank(options.replicates, options.seed, oxState::threadCount());
    writeOutputs(options, comparison);
    // The table comes after the files, so a failed write leaves standard output without one.
    quietOutput.end();
    printRankedTable(comparison);
    std::cerr << "asmgrade-compare: report in " << options.outDir << "/report.html\n";
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (!parseOptions(argc, argv, options)) return 0;
    } catch (const UsageError& error) {
        std::cerr << "asmgrade-compare: " << error.message << "\n\n";
        printUsage(std::cerr);
        return failureStatus;
    }
    try {
        const int status = run(options);
        // _Exit does not flush stdio, so a table still in printf's buffer, as when output goes to
        // a pipe, would be lost.
        std::fflush(stdout);
        // The memory of a million records goes back to the system at once.
        std::_Exit(status);
    } catch (const Failure& failure) {
        std::cerr << "asmgrade-compare: error: " << failure.message << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "asmgrade-compare: error: " << failure.what() << std::endl;
    }
    return failureStatus;
}
