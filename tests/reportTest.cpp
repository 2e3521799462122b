// Whole runs of the command on small hand-made inputs: the complete standard
// output (timings masked), the summary line and where it goes, and the
// mapping dump. Every expected number is rebuilt here from the score
// formulas and the placement rules, not taken from a run.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oxEditString.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

// ---------------------------------------------------------------------------
// Inputs whose placement is known by construction.

const size_t K = 10;

// The linear binary de Bruijn sequence of order 10 over A and C: every 10-mer
// occurs at most once in it, so any piece of it is a contig whose 10-mers are
// unique, and the reverse strand (only G and T) shares none of them.
std::string deBruijnAC() {
    const int n = int(K);
    std::vector<int> a(n + 1, 0);
    std::string seq;
    std::function<void(int, int)> db = [&](int t, int p) {
        if (t > n) {
            if (n % p == 0)
                for (int j = 1; j <= p; j++) seq += "AC"[a[j]];
            return;
        }
        a[t] = a[t - p];
        db(t + 1, p);
        for (int j = a[t - p] + 1; j < 2; j++) {
            a[t] = j;
            db(t + 1, t);
        }
    };
    db(1, 1);
    return seq + seq.substr(0, n - 1);
}

std::string revcomp(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& ch : r) ch = ch == 'A' ? 'T' : ch == 'C' ? 'G' : ch == 'G' ? 'C' : 'A';
    return r;
}

std::set<std::string> kmers(const std::string& s) {
    std::set<std::string> out;
    for (size_t i = 0; i + K <= s.size(); i++) out.insert(s.substr(i, K));
    return out;
}

bool sharesKmer(const std::string& read, const std::vector<std::string>& contigs) {
    for (const std::string& c : contigs) {
        const std::set<std::string> index = kmers(c);
        for (const std::string& strand : {read, revcomp(read)})
            for (const std::string& k : kmers(strand))
                if (index.count(k)) return true;
    }
    return false;
}

// A read of A and G only, never 5 equal bases in a row: against the A/C
// contigs it shares no 10-mer in either orientation (checked again below).
std::string garbageRead(size_t length, unsigned seed) {
    std::string s;
    unsigned x = seed * 2654435761u + 12345u;
    while (s.size() < length) {
        x = x * 1103515245u + 12345u;
        char b = (x >> 16) & 1 ? 'A' : 'G';
        if (s.size() >= 4 && s.substr(s.size() - 4) == std::string(4, b)) b = b == 'A' ? 'G' : 'A';
        s += b;
    }
    return s;
}

const std::string& source() {
    static const std::string seq = deBruijnAC();
    return seq;
}
const std::string contigA = source().substr(400, 300);
const std::string contigB = source().substr(800, 120);

struct Read {
    std::string bases;
    int contig;  // index of the contig it matches exactly, -1: matches nothing
};

Read onContig(const std::string& contig, int index, size_t offset, size_t length) {
    return {contig.substr(offset, length), index};
}

// ---------------------------------------------------------------------------
// Expected outputs.

template <class T>
std::string str(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

const double logMatch = std::log(1 - 3 * 0.01);  // ln 0.97
const double logPrior = std::log(0.25);
const double g = logPrior + logMatch;
const double c = std::log(4.0) * 20.0;
const std::string rule(84, '=');

// Orientation ties: a read without any hit has the same (all-unobserved)
// value in both orientations, so the sweep draws between them with weights
// 1 : 1 from the generator seeded with 0. Those are the only draws of a run;
// count how many of the first n pick the reverse orientation.
int reverseDraws(int n) {
    gsl_rng_env_setup();
    gsl_rng* r = gsl_rng_alloc(gsl_rng_default);
    gsl_rng_set(r, 0);
    const double p[2] = {1.0, 1.0};
    int reversed = 0;
    for (int i = 0; i < n; i++) {
        gsl_ran_discrete_t* table = gsl_ran_discrete_preproc(2, p);
        reversed += gsl_ran_discrete(r, table) == 1;
        gsl_ran_discrete_free(table);
    }
    gsl_rng_free(r);
    return reversed;
}

struct Scores {
    int nReads = 0, nGarbage = 0, pct = 0;
    long lContigs = 0, lReads = 0;
    double A = 0.0, G = 0.0, R = 0.0, N = 0.0;
};

Scores scoresOf(const std::vector<Read>& reads, const std::vector<std::string>& contigs) {
    Scores s;
    s.nReads = int(reads.size());
    long lGarbage = 0;
    for (const std::string& ctg : contigs) s.lContigs += long(ctg.size());
    for (const Read& r : reads) {
        s.lReads += long(r.bases.size());
        if (r.contig < 0) {
            s.nGarbage++;
            lGarbage += long(r.bases.size());
            continue;
        }
        // An exact match: the alignment path adds ln 0.97 once per base,
        // starting from 0 (the pads around the read cost 0).
        double score = 0.0;
        for (size_t i = 0; i < r.bases.size(); i++) score += logMatch;
        s.A += score;
    }
    s.G = double(lGarbage) * g;
    s.R = double(s.lContigs) * logPrior + s.G + s.A + double(s.nGarbage + long(contigs.size())) * c;
    s.N = (s.R - (g * double(s.lReads) + s.nReads * c)) / double(s.lReads);
    s.pct = 100 * s.nGarbage / s.nReads;
    return s;
}

std::string summaryLine(const Scores& s, const std::string& readArg, const std::string& contigArg, size_t nContigs) {
    const std::vector<std::string> fields = {readArg,          contigArg,          "#reads:",
                                             str(s.nReads),    "Percent_garbage:", str(s.pct),
                                             "#contigs:",      str(nContigs),      "total_contig_length:",
                                             str(s.lContigs),  "alignment_score:", str(s.A),
                                             "garbage_score:", str(s.G),           "raw_Score:",
                                             str(s.R),         "norm_score:",      str(s.N)};
    std::string line;
    for (size_t i = 0; i < fields.size(); i++) line += (i ? "\t" : "") + fields[i];
    return line + "\n";
}

// The whole standard output of `asmgrade readArg contigArg [1]` with both
// timing figures masked. Per read the sweep makes two placement calls
// (reverse first, then as stored) and a third when the reverse one wins.
// A read on a contig: the reverse call finds only the spare (1 miss, then
// the re-alignment hits); the stored call aligns at its one spike and on the
// spare (2 misses) and re-aligns from the cache (1 hit). A read without hits:
// 1 miss + 1 hit per call, the third call (reverse drawn) 2 hits.
std::string expectedOutput(const std::vector<Read>& reads, const std::vector<std::string>& contigs, bool dump,
                           const std::string& readArg, const std::string& contigArg) {
    const Scores s = scoresOf(reads, contigs);
    const int n = s.nReads;
    const int nPlaced = n - s.nGarbage;
    const int reversed = reverseDraws(s.nGarbage);
    const int spikeTotal = nPlaced;
    const int spikeCalls = 2 * n + reversed;
    const int hits = 2 * n + 2 * reversed;
    const int misses = 3 * nPlaced + 2 * s.nGarbage;
    std::vector<int> bins(20, 0);
    bins[0] = s.nGarbage;
    bins[1] = nPlaced;

    long lengthSum = 0;
    for (int i = 0; i < std::min(n, 10000); i++) lengthSum += long(reads[i].bases.size());
    const int avg = int(lengthSum / std::min(n, 10000));

    const std::string zeroCosts = "setting costs to: indel=0 miss=0 unobserved=0 pad=0\n";
    const std::string modelLine = "base insertion prob: 0.01\tbase deletion prob: 0.01\tmismatch prob: 0.01\n";
    const std::string costs = "setting costs to: indel=" + str(std::log(0.01)) + " miss=" + str(std::log(0.01)) +
                              " unobserved=" + str(logPrior) + " pad=";
    std::string out = zeroCosts + zeroCosts + zeroCosts + "init oxError Model\n" + modelLine;
    out += "Initialize an empty state...\n";
    out += "Average read length: " + str(avg + 1) + " bases.\n";
    out += "Setting endAL=" + str(int((avg + 1) * 2.9)) + "\n";
    out += "will check both orientations\nwill gibbs all the reads\n" + modelLine;
    out += costs + "0\n" + costs + "0\n" + costs + str(std::log(0.01)) + "\n";
    out += "Setting gamma=1.20893e+24\n";
    out += "Setting alignment only.  Geometric and Dirichlet are off.\n";
    out += std::string("Threshold -1.38629, alignment will ") + (dump ? "be dumped to mapping.dump" : "not be dumped") +
           ".\n";
    out += "Setting with instances false\nSetting instance width = 1\nwill not use geometric.\n";
    out += "will check both orientations\n";
    out += "Regular spikes.\nbuildHash done in T seconds.\n";
    out += "Cleaned 0 sequences.\n";
    out += "\nTotal " + str(n) + " moving reads (out of " + str(n) + ").  On average, there are " +
           str(double(spikeTotal) / double(spikeCalls)) + " spikes per read, and " +
           str(100 * (double(hits) / double(hits + misses))) + "% cache hits.\n";
    out += "Histogram for spikes (total = " + str(n) + "): ";
    for (int b : bins) out += str(b * 100.0 / n) + " ";
    out += "\n\nTotal " + str(n) + " reads changed location.  There are 0 singletons.  Temperature is 1.\n";

    // Contigs and spare: entries j < min(size - 3, 50), " ... ", then
    // j = max(size - 3, 0) .. size - 2. Reads lie inside their contig, so
    // the covered length is the contig's; the count is its placed reads
    // when they stay in their instances (dump), else 0.
    const int size = int(contigs.size()) + 1;
    auto entry = [&](int j) {
        int placed = 0;
        for (const Read& r : reads) placed += r.contig == j;
        return str(contigs[j].size()) + "(" + str(dump ? placed : 0) + ") ";
    };
    out += "There are " + str(size - 1) + " sequences.  They are (#reads): ";
    for (int j = 0; j < std::min(size - 3, 50); j++) out += entry(j);
    out += " ... ";
    for (int j = std::max(size - 3, 0); j <= size - 2; j++) out += entry(j);
    out += "\n";

    out += "Collecting read information...\n";
    out += "\n" + rule + "\n";
    out += "* read file: " + readArg + "\tcontig file: " + contigArg + "\n\n";
    out += "* no. reads: " + str(n) + "\tPercent garbage: " + str(s.pct) + "% (" + str(s.nGarbage) + " reads)\n";
    out += "* no. contigs: " + str(contigs.size()) + "\ttotal contig length: " + str(s.lContigs) + "\n";
    out += "* alignment score: " + str(s.A) + "\tgarbage score: " + str(s.G) + "\n";
    out += "* Score: " + str(s.N) + "\t(raw score: " + str(s.R) + " )\n";
    out += "\n" + rule + "\n";
    out += "Done in T seconds.\n";
    return out;
}

std::string fasta(const std::vector<std::string>& entries, const char* prefix) {
    std::string text;
    for (size_t i = 0; i < entries.size(); i++) text += ">" + std::string(prefix) + str(i) + "\n" + entries[i] + "\n";
    return text;
}

std::vector<std::string> basesOf(const std::vector<Read>& reads) {
    std::vector<std::string> out;
    for (const Read& r : reads) out.push_back(r.bases);
    return out;
}

// A run folder with r.fa, c.fa and (unless told otherwise) jobs/.
std::string runDir(const std::vector<Read>& reads, const std::vector<std::string>& contigs, bool withJobs = true) {
    const std::string dir = makeTempDir();
    writeFile(dir + "/r.fa", fasta(basesOf(reads), "r"));
    writeFile(dir + "/c.fa", fasta(contigs, "c"));
    if (withJobs) mkdir((dir + "/jobs").c_str(), 0755);
    return dir;
}

void removeDir(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Checks that the fixture is what the expectations assume.
void checkConstruction(const std::vector<Read>& reads, const std::vector<std::string>& contigs) {
    std::set<std::string> seen;
    for (const std::string& ctg : contigs)
        for (const std::string& k : kmers(ctg)) ASSERT_TRUE(seen.insert(k).second) << "repeated 10-mer " << k;
    for (const Read& r : reads) {
        if (r.contig >= 0 && r.contig < int(contigs.size())) {
            ASSERT_GE(r.bases.size(), K + 5) << "needs 6 hits for a spike";
            ASSERT_NE(contigs[r.contig].find(r.bases), std::string::npos);
        } else {
            ASSERT_EQ(r.contig, -1);
            ASSERT_FALSE(sharesKmer(r.bases, contigs)) << r.bases;
        }
    }
}

// ---------------------------------------------------------------------------

struct RunCase {
    const char* name;
    std::vector<Read> reads;
    std::vector<std::string> contigs;
    bool dump;
    // Lines worked out by hand, checked apart from the builder above.
    std::vector<std::string> byHand;
};

std::vector<Read> tenInside() {
    std::vector<Read> reads;
    for (size_t i = 0; i < 10; i++) reads.push_back(onContig(contigA, 0, 10 + 25 * i, 20 + 3 * i));
    return reads;
}

std::vector<RunCase> runCases() {
    const Read e1 = onContig(contigA, 0, 0, 20);  // at the contig's start
    const Read e2 = onContig(contigA, 0, 40, 35);
    const Read e3 = onContig(contigA, 0, 100, 50);
    const Read e4 = onContig(contigA, 0, 200, 27);
    const Read e5 = onContig(contigA, 0, 236, 64);  // at the contig's end
    const Read x1 = {garbageRead(30, 1), -1};
    const Read x2 = {garbageRead(45, 2), -1};
    const Read x3 = {garbageRead(18, 3), -1};
    const Read x4 = {garbageRead(60, 4), -1};
    std::vector<Read> noContigs = {e1, e3, x2};
    for (Read& r : noContigs) r.contig = -1;
    return {
        // Nothing garbage: G = 0 * g prints as -0.
        {"every read matches exactly",
         {e1, e2, e3, e4, e5},
         {contigA},
         false,
         {"Percent garbage: 0% (0 reads)\n", "\tgarbage score: -0\n",
          "There are 1 sequences.  They are (#reads):  ... 300(0) \n"}},
        {"no read matches",
         {x1, x2, x3, x4},
         {contigA},
         false,
         {"Percent garbage: 100% (4 reads)\n", "* alignment score: 0\t"}},
        // R - (g * L_reads + n_reads * c) cancels exactly.
        {"empty contig file",
         noContigs,
         {},
         false,
         {"* no. contigs: 0\ttotal contig length: 0\n",
          "* Score: 0\t(raw score: ", "There are 0 sequences.  They are (#reads):  ... \n"}},
        // 300 / 7 = 42.86
        {"3 garbage reads out of 7",
         {x1, e2, e3, x2, e4, x3, e5},
         {contigA},
         false,
         {"* no. reads: 7\tPercent garbage: 42% (3 reads)\n"}},
        {"two contigs, dump",
         {e2, onContig(contigB, 1, 30, 40), e4, onContig(contigB, 1, 0, 120)},
         {contigA, contigB},
         true,
         {"(#reads):  ... 300(2) 120(2) \n"}},
        {"ten reads inside one contig, dump", tenInside(), {contigA}, true, {"(#reads):  ... 300(10) \n"}},
        {"ten reads inside one contig, no dump", tenInside(), {contigA}, false, {"(#reads):  ... 300(0) \n"}},
    };
}

TEST(ReportRun, WholeOutputAndSummaryLineDerivedFromTheInputs) {
    for (const RunCase& tc : runCases()) {
        SCOPED_TRACE(tc.name);
        checkConstruction(tc.reads, tc.contigs);
        if (HasFatalFailure()) return;
        const std::string dir = runDir(tc.reads, tc.contigs);
        std::vector<std::string> args = {"r.fa", "c.fa"};
        if (tc.dump) args.push_back("1");
        const RunResult r = runAsmgrade(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(maskTimings(r.out), expectedOutput(tc.reads, tc.contigs, tc.dump, "r.fa", "c.fa"));
        EXPECT_EQ(readFile(dir + "/jobs/c.fa.done"),
                  summaryLine(scoresOf(tc.reads, tc.contigs), "r.fa", "c.fa", tc.contigs.size()));
        EXPECT_EQ(fileExists(dir + "/mapping.dump"), tc.dump);
        for (const std::string& line : tc.byHand) EXPECT_NE(r.out.find(line), std::string::npos) << line;
        removeDir(dir);
    }
}

// Where the summary line goes: jobs/<contig argument>.done, appended, and
// silently nowhere when that folder is missing.
TEST(ReportRun, SummaryFilePlacement) {
    const std::vector<Read> reads = {onContig(contigA, 0, 10, 30), {garbageRead(25, 7), -1}};
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // made below the run folder
        std::string contigArg;
        int runs;
        std::string summaryPath;  // empty: no summary file anywhere
    };
    const std::vector<Case> cases = {
        {"two runs append two lines", {"jobs"}, "c.fa", 2, "jobs/c.fa.done"},
        {"folder part below jobs", {"jobs", "jobs/sub", "sub"}, "sub/c.fa", 1, "jobs/sub/c.fa.done"},
        {"folder part missing below jobs", {"jobs", "sub"}, "sub/c.fa", 1, ""},
        {"no jobs folder", {}, "c.fa", 1, ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string dir = runDir(reads, {contigA}, false);
        for (const std::string& f : tc.folders) mkdir((dir + "/" + f).c_str(), 0755);
        writeFile(dir + "/" + tc.contigArg, fasta({contigA}, "c"));
        std::string line;
        for (int i = 0; i < tc.runs; i++) {
            const RunResult r = runAsmgrade(dir, {"r.fa", tc.contigArg});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(maskTimings(r.out), expectedOutput(reads, {contigA}, false, "r.fa", tc.contigArg));
            line = summaryLine(scoresOf(reads, {contigA}), "r.fa", tc.contigArg, 1);
        }
        if (tc.summaryPath.empty()) {
            EXPECT_FALSE(fileExists(dir + "/jobs/" + tc.contigArg + ".done"));
            if (tc.folders.empty()) {
                EXPECT_FALSE(fileExists(dir + "/jobs"));
            }
        } else {
            std::string expected;
            for (int i = 0; i < tc.runs; i++) expected += line;
            EXPECT_EQ(readFile(dir + "/" + tc.summaryPath), expected);
        }
        removeDir(dir);
    }
}

// A dump that cannot be written ends the run before the report.
TEST(ReportRun, UnwritableDumpStopsBeforeTheReport) {
    const std::vector<Read> reads = {onContig(contigA, 0, 10, 30)};
    const std::string dir = runDir(reads, {contigA});
    mkdir((dir + "/mapping.dump").c_str(), 0755);
    const RunResult r = runAsmgrade(dir, {"r.fa", "c.fa", "1"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "oxStateSerializer::dump file open failed\n");
    const std::string full = expectedOutput(reads, {contigA}, true, "r.fa", "c.fa");
    EXPECT_EQ(maskTimings(r.out), full.substr(0, full.find("Collecting read information...\n")));
    EXPECT_FALSE(fileExists(dir + "/jobs/c.fa.done"));
    removeDir(dir);
}

// ---------------------------------------------------------------------------
// The dump writer on a state built by hand: a contig A C G T A C G T at
// positions -4..3, the spare, two instances (only the first assigned, at -2),
// read 0 (G T A C) placed on it, read 1 (T T T) unassigned.

class MappingDump : public ::testing::Test {
protected:
    void SetUp() override {
        ownsGenerator = oxSampler::r == nullptr;
        reads.emplace_back(oxBaseVec{2, 3, 0, 1}, 0, 0, 0, false, emptyBaseVec);
        reads.emplace_back(oxBaseVec{3, 3, 3}, 0, 0, 0, false, emptyBaseVec);
        state = new oxState(reads, false, 0);
        state->m_gamma = std::pow(2.0, 80);
        state->newSeq(new oxSequence(&contig));
        oxSequence* seq = state->m_seq[0];
        ASSERT_EQ(seq->getLeft(), -4);
        ASSERT_EQ(seq->getRight(), 4);
        seq->setFreeze(false);
        oxInstance* first = state->newIns(seq, -2);
        state->newIns(seq, 1);  // never assigned
        first->assign(true);
        state->m_reads[0].setIns(first, 0);
        state->m_reads[0].assign(true);

        reads[0].m_score = -0.121838;
        reads[0].m_edit = oxEditVec(4, EDIT_KEEP);
        reads[1].m_score = -4.15888;
        reads[1].m_edit = oxEditVec(3, EDIT_KEEP);
        dir = makeTempDir();
    }
    void TearDown() override {
        removeDir(dir);
        delete state;
        if (ownsGenerator) oxSampler::release();
    }

    bool ownsGenerator = false;
    oxBaseVec contig = {0, 1, 2, 3, 0, 1, 2, 3};
    std::vector<oxReadData> reads;
    oxState* state = nullptr;
    std::string dir;
};

// Lines 1-18 of the documented example file; the read lines follow.
const char* const exampleHead =
    "#COMPRESSED\n"
    "#Sequence count \n"
    "2\n"
    "#Instance count \n"
    "2\n"
    "#Read count \n"
    "2\n"
    "#Alpha \n"
    "1\n"
    "#Gamma \n"
    "1.20893e+24\n"
    "#Sequences seqId,left,right, vector of bases \n"
    "bin 0\n"
    "0 -4 4 01230123 \n"
    "bin 0\n"
    "1 0 1 4 \n"
    "#Instances insId, seqId, offset\n"
    "0 0 -2\n"
    "#Read readId, insId, offset,  length, vector of bases, raw_length, vector of raw bases, edit_length, "
    "vector for edit, alignment score\n";

TEST_F(MappingDump, WritesTheDocumentedLayout) {
    struct Case {
        const char* name;
        bool details;
        bool secondPath;
        std::string readLines;
        std::string secondFile;  // after the line already there
    };
    const std::vector<Case> cases = {
        {"details, as the command writes it", true, false,
         "0 0 0 4 2301 4 2301 4 4N -0.121838 \n1 -1 0 3 333 3 333 3 3N -4.15888 \n", ""},
        {"no details", false, false, "0 0 0\n1 -1 0\n", ""},
        {"second output appended: seqId or -1 per read, then a newline", false, true, "0 0 0\n1 -1 0\n", "0 -1 \n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string path = dir + "/m.dump";
        const std::string seqPath = dir + "/seqs.txt";
        writeFile(seqPath, "kept\n");
        oxStateSerializer::dump(state, path.c_str(), tc.details, tc.secondPath ? seqPath.c_str() : nullptr);
        EXPECT_EQ(readFile(path), std::string(exampleHead) + tc.readLines);
        EXPECT_EQ(readFile(seqPath), "kept\n" + tc.secondFile);
    }
}

// Scores as the standard stream writes a double by default, whatever its
// size or kind; the last field of read 1's line.
TEST_F(MappingDump, ScoresWrittenAsTheStreamWritesThem) {
    const std::vector<double> scores = {-4.15888,
                                        0.0,
                                        -0.0,
                                        1e-5,
                                        1.5e-300,
                                        -123456.5,
                                        1234567.0,
                                        0.1 + 0.2,
                                        -std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        -std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::denorm_min()};
    const std::string path = dir + "/m.dump";
    for (double score : scores) {
        std::ostringstream expected;
        expected << score;
        SCOPED_TRACE(expected.str());
        reads[1].m_score = score;
        oxStateSerializer::dump(state, path.c_str(), true, nullptr);
        const std::string text = readFile(path);
        const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(lastLine, "1 -1 0 3 333 3 333 3 3N " + expected.str() + " \n");
    }
}

// A read counted in an instance that gets no line, and an instance on a
// sequence the state does not hold, are the dump's own errors.
TEST_F(MappingDump, ReadsAndInstancesOutsideTheListedOnesFail) {
    oxSequence foreign;
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* message;
    };
    oxInstance* unlisted = state->m_instances[1];
    oxReadAss& read1 = state->m_reads[1];
    oxInstance* elsewhere = nullptr;
    const std::vector<Case> cases = {
        {"read in the unassigned instance",
         [&] {
             read1.setIns(unlisted, 0);
             read1.assign(true);
         },
         [&] {
             read1.assign(false);
             read1.setIns(nullptr, 0);
         },
         "oxStateSerializer::dump instance not in oxState\n"},
        {"instance on a sequence outside the state",
         [&] {
             elsewhere = state->newIns(&foreign, 0);
             elsewhere->assign(true);
         },
         [&] { elsewhere->assign(false); }, "oxStateSerializer::dump sequence not in oxState\n"},
    };
    const std::string path = dir + "/m.dump";
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        tc.spoil();
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(oxStateSerializer::dump(state, path.c_str(), true, nullptr), std::exception);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), tc.message);
        EXPECT_FALSE(fileExists(path));
        tc.mend();
    }
    state->cleanInstances();
}

TEST_F(MappingDump, PathInAMissingFolderFails) {
    const std::string path = dir + "/missing/mapping.dump";
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(oxStateSerializer::dump(state, path.c_str(), true, nullptr), std::exception);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "oxStateSerializer::dump file open failed\n");
    EXPECT_FALSE(fileExists(path));
}

}  // namespace
