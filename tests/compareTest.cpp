// The comparison command and the units under it: each assembly scored as
// asmgrade alone scores it, the paired bootstrap, the per-contig
// contributions, the window flags, and the command's files and errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "oxAssemblyComparison.h"
#include "oxEditString.h"
#include "oxFastaParser.h"
#include "oxPairedBootstrap.h"
#include "oxPlacement.h"
#include "oxSampler.h"
#include "oxScores.h"
#include "oxState.h"
#include "oxWindowProfile.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

// Read together with the next string: position i here holds the complement of bases[i], so A
// becomes T and C becomes G. No base is its own complement, so a substitution always changes the
// base.
const char* const complementOf = "TGCA";
const char* const bases = "ACGT";

// A small generator of its own, so that the fixtures do not move with the
// runtime's rand.
struct Lcg {
    uint64_t state;
    // The state wraps modulo 2^64, and the shift by 33 returns its upper 31 bits. The low bits of
    // such a generator repeat with short periods and would show up in the small remainders taken
    // by the callers.
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

// The file's contigs with one base in `every` replaced by another.
std::string substituted(const std::string& fasta, int every, uint64_t seed) {
    std::string out;
    // The seed fixes the whole sequence of draws, so the same text, rate and seed give the same
    // copy on every run.
    Lcg lcg{seed};
    std::istringstream in(fasta);
    std::string line;
    while (std::getline(in, line)) {
        // Header lines are copied as they are and use up no draw, so renaming a contig does not
        // move the substitutions. A base chosen for replacement must be one of A, C, G and T in
        // upper case, because its index comes from searching that string.
        if (line.empty() || line[0] != '>')
            for (char& b : line)
                if (lcg.next() % uint32_t(every) == 0) b = complementOf[std::strchr(bases, b) - bases];
        // getline removed the newline, so it is put back; the result ends with one even if the
        // input did not.
        out += line + "\n";
    }
    return out;
}

// The words after the name show that a contig's name ends at the first blank: the tests find this
// contig as plain "junk". All its bases go on one line.
std::string randomContig(const std::string& name, int length, uint64_t seed) {
    Lcg lcg{seed};
    std::string out = ">" + name + " made of random bases\n";
    for (int i = 0; i < length; i++) out += bases[lcg.next() % 4];
    return out + "\n";
}

// Standard output goes nowhere while the library prints its console lines.
struct QuietCout {
    // With no buffer the stream is in a failed state and drops what is written to it. The old
    // buffer is kept for the destructor, so output comes back at the end of the scope, also when
    // an exception leaves it.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~QuietCout() {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

// The scores of asmgrade alone: its reads and contigs loaded afresh, the
// shuffle and the generator from their start, placements not kept.
oxScores scoreAlone(const std::string& reads, const std::string& contigs) {
    const QuietCout quiet;
    std::vector<oxReadData> r, c;
    oxFastaParser::parseReadData(reads.c_str(), r);
    oxFastaParser::parseReadData(contigs.c_str(), c);
    // 1 is the seed the C library uses when srand was never called, so this matches a fresh
    // process even after earlier tests have drawn from rand.
    std::srand(1);
    int64_t length = 0;
    std::unique_ptr<oxState> state = makeScoringState(r, c, false, &length);
    // An empty order and 0 are passed, and the scores are computed from the state only after this
    // sweep has run.
    state->gibbsReads(std::vector<oxReadAss*>(), 0);
    const oxScores s = computeScores(*state, c.size(), length);
    oxSampler::release();
    return s;
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are equal. No
// rounding difference is forgiven.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts are compared by value and the four scores by their bits. A failure prints the scores with
// six significant digits, so the two printed numbers can look alike although the check failed.
void expectSameScores(const oxScores& a, const oxScores& b) {
    EXPECT_EQ(a.n_reads, b.n_reads);
    EXPECT_EQ(a.n_garbage, b.n_garbage);
    EXPECT_EQ(a.n_contigs, b.n_contigs);
    EXPECT_EQ(a.L_contigs, b.L_contigs);
    EXPECT_TRUE(sameBits(a.A, b.A)) << a.A << " " << b.A;
    EXPECT_TRUE(sameBits(a.G, b.G)) << a.G << " " << b.G;
    EXPECT_TRUE(sameBits(a.R, b.R)) << a.R << " " << b.R;
    EXPECT_TRUE(sameBits(a.N, b.N)) << a.N << " " << b.N;
}

// Three assemblies of the example reads in a scratch folder: the example
// contigs, a copy with 1% of its bases substituted, and a copy with a junk
// contig of random bases.
struct Fixture {
    // Members are initialised in this order before the constructor body runs, so the folder exists
    // when the body writes the assemblies into it.
    std::string dir = makeTempDir();
    std::string reads = sourcePath("examples/reads.fa");
    std::vector<std::string> assemblies;

    Fixture() {
        const std::string contigs = readFile(sourcePath("examples/contigs.fa"));
        writeFile(dir + "/minia.fa", contigs);
        // A rate of 100 replaces each base with a chance of about 1 in 100. The fixed seed makes
        // the copy the same in every test.
        writeFile(dir + "/substituted.fa", substituted(contigs, 100, 7));
        // The junk header is glued straight onto the example text, so that text has to end with a
        // newline. The junk contig comes last, and tests rely on that when they take the last row
        // or contig index 4.
        writeFile(dir + "/junk.fa", contigs + randomContig("junk", 3000, 11));
        // The order is fixed: index 0 is the example assembly, 1 the substituted copy and 2 the
        // one with junk. Tests pick assemblies by these indexes.
        for (const char* name : {"minia.fa", "substituted.fa", "junk.fa"}) assemblies.push_back(dir + "/" + name);
    }
};

// The table rows of a TSV file with a header line, by column name.
std::vector<std::map<std::string, std::string>> readTsv(const std::string& path) {
    // Rows are maps, so tests do not depend on the column order. An empty cell at the end of a
    // line yields no field, and the row then lacks that column, so reading it with at() throws
    // instead of giving an empty string.
    std::istringstream in(readFile(path));
    std::string line;
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        // Nothing has been stored yet, so this line is the header: its fields become the keys and
        // it adds no row.
        if (columns.empty()) {
            columns = fields;
            continue;
        }
        std::map<std::string, std::string> row;
        // Stops at the shorter of the two, so extra cells are ignored and absent ones leave their
        // column out of the row.
        for (size_t k = 0; k < columns.size() && k < fields.size(); k++) row[columns[k]] = fields[k];
        rows.push_back(row);
    }
    return rows;
}

// For lines without a header, where the caller knows each value by its position.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    return fields;
}

// Streams print six significant digits by default, as asmgrade does in its summary line. The
// comparison command's longer number is cut to the same form, so -1.386294361 becomes "-1.38629",
// and the two can be compared as text. Throws if the text is not a number.
std::string sixDigits(const std::string& exact) {
    std::ostringstream text;
    text << std::stod(exact);
    return text.str();
}

// The program runs with dir as its working folder, so relative arguments such as "out" or
// "copy.fa" are resolved there.
RunResult runCompare(const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
    return runProgram(ASMGRADE_COMPARE_BIN, dir, args, env);
}

}  // namespace

// The reads are loaded once and swept for every assembly in turn; each
// assembly's numbers are still those of asmgrade alone, to the bit, and its
// reads land where a run of its own puts them, also where a repeated contig
// makes the run draw between equal places.
TEST(CompareScoring, EachAssemblyScoresAsAsmgradeAlone) {
    const Fixture f;
    std::vector<std::string> assemblies = f.assemblies;
    const std::string contigs = readFile(f.assemblies[0]);
    // Position of the second header. The example must hold at least two contigs, or the search
    // finds nothing and the arithmetic below loses its meaning.
    const size_t second = contigs.find("\n>") + 1;
    const size_t firstBases = contigs.find('\n');
    // The piece copied runs from the newline after the first header up to the second header. For
    // ">a\nACGT\n>b" firstBases is 2 and second is 8, so the 6 characters "\nACGT\n" are taken,
    // and ">copy" in front of them makes a complete record with the same bases as the first
    // contig.
    writeFile(f.dir + "/repeat.fa", contigs + ">copy" + contigs.substr(firstBases, second - firstBases));
    assemblies.push_back(f.dir + "/repeat.fa");
    // The thread count is shared by the whole process, so it is put back at the end for the tests
    // that follow.
    const int saved = oxState::threads;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        oxState::threads = threads;
        // Loaded once per thread count and then used for all four assemblies in turn. Anything one
        // assembly left behind in the reads would show up as a difference in the next.
        std::vector<oxReadData> reads;
        oxFastaParser::parseReadData(f.reads.c_str(), reads);
        oxAssemblyComparison together(reads, 1000);
        {
            const QuietCout quiet;
            for (const std::string& a : assemblies) together.score(a, a);
        }
        for (size_t i = 0; i < assemblies.size(); i++) {
            const oxAssemblyResult& a = together.m_assemblies[i];
            // The reference is computed at the same thread count, from reads and contigs parsed
            // anew.
            expectSameScores(a.scores, scoreAlone(f.reads, assemblies[i]));
            // A second set of reads that has been through no other assembly, so the comparison
            // object below sees this assembly first.
            std::vector<oxReadData> ownReads;
            oxFastaParser::parseReadData(f.reads.c_str(), ownReads);
            oxAssemblyComparison alone(ownReads, 1000);
            {
                const QuietCout quiet;
                alone.score(assemblies[i], assemblies[i]);
            }
            const oxAssemblyResult& b = alone.m_assemblies[0];
            // Sizes are asserted before the loop because both lists are read with the same index.
            ASSERT_EQ(a.contributions.m_contigs.size(), b.contributions.m_contigs.size());
            for (size_t j = 0; j < a.contributions.m_contigs.size(); j++) {
                EXPECT_EQ(a.contributions.m_contigs[j].reads, b.contributions.m_contigs[j].reads);
                // Equal read counts and equal net values to the bit show that the draws between
                // the repeated contig and its original fell the same way. Total scores alone could
                // hide a swap between two equal places.
                EXPECT_TRUE(sameBits(a.contributions.m_contigs[j].net, b.contributions.m_contigs[j].net));
            }
            ASSERT_EQ(a.windows.size(), b.windows.size());
            for (size_t w = 0; w < a.windows.size(); w++)
                EXPECT_EQ(a.windows[w].coveredBases, b.windows[w].coveredBases);
        }
    }
    oxState::threads = saved;
}

// The command's summary against the asmgrade command's summary lines, on
// each of the thread counts of the identity tests; every file the same on
// all of them.
TEST(CompareCommand, SummaryMatchesAsmgradeOnEveryThreadCount) {
    // Each round runs asmgrade on every assembly first and keeps its summary lines, then runs the
    // comparison once on all of them and matches the rows by name.
    const Fixture f;
    std::map<std::string, std::string> firstFiles;
    for (const char* threads : {"1", "2", "3", "8", "15"}) {
        SCOPED_TRACE(threads);
        const std::string run = makeTempDir();
        // asmgrade writes its summary line into this folder under the working folder, and the test
        // reads it back from there.
        ASSERT_EQ(mkdir((run + "/jobs").c_str(), 0777), 0);
        std::map<std::string, std::vector<std::string>> asmgrade;
        for (const std::string& a : f.assemblies) {
            const std::string name = a.substr(a.find_last_of('/') + 1);
            // Copied into the run folder so that asmgrade gets a bare file name. That name becomes
            // part of jobs/NAME.done, and a path with slashes would point elsewhere.
            writeFile(run + "/" + name, readFile(a));
            ASSERT_EQ(runAsmgrade(run, {f.reads, name}, {std::string("ASMGRADE_THREADS=") + threads}).status, 0);
            const std::string line = readFile(run + "/jobs/" + name + ".done");
            // The last character, the newline, is cut so that it does not stick to the last field.
            // The key is the name up to its first dot, "minia" for minia.fa, as in the assembly
            // column of the summary.
            asmgrade[name.substr(0, name.find('.'))] = fieldsOf(line.substr(0, line.size() - 1));
        }
        std::vector<std::string> args{"-t", threads, "-o", run + "/out", "--bootstrap", "50", f.reads};
        args.insert(args.end(), f.assemblies.begin(), f.assemblies.end());
        const RunResult r = runCompare(run, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::map<std::string, std::string>> rows = readTsv(run + "/out/summary.tsv");
        ASSERT_EQ(rows.size(), 3u);
        for (const std::map<std::string, std::string>& row : rows) {
            // at() throws if the summary names an assembly that asmgrade was not run on, so a
            // wrong name cannot pass unnoticed.
            const std::vector<std::string>& line = asmgrade.at(row.at("assembly"));
            EXPECT_EQ(row.at("reads"), line[3]);
            EXPECT_EQ(row.at("contigs"), line[7]);
            EXPECT_EQ(row.at("length"), line[9]);
            // The counts above are compared as text directly; the scores are first brought to
            // asmgrade's six digits, because the comparison command writes them more exactly.
            EXPECT_EQ(sixDigits(row.at("alignment_score")), line[11]);
            EXPECT_EQ(sixDigits(row.at("garbage_score")), line[13]);
            EXPECT_EQ(sixDigits(row.at("raw_score")), line[15]);
            EXPECT_EQ(sixDigits(row.at("score")), line[17]);
        }
        for (const char* name : {"summary.tsv", "summary.json", "asmgrade_mqc.tsv", "report.html", "junk/contigs.tsv",
                                 "junk/windows.bedgraph", "junk/flagged.bed"}) {
            const std::string text = readFile(run + "/out/" + std::string(name));
            // The first thread count supplies the reference, so its own comparison is trivially
            // true; the other four are checked against it byte for byte.
            if (firstFiles.count(name) == 0) firstFiles[name] = text;
            EXPECT_EQ(text, firstFiles[name]) << name;
        }
    }
}

TEST(CompareCommand, AnAssemblyAgainstItsCopyIsNotDistinguishable) {
    const Fixture f;
    const std::string run = makeTempDir();
    // The same bytes under another name and in another file. This is accepted as a second
    // assembly, unlike the same file given twice, which the command refuses.
    writeFile(run + "/copy.fa", readFile(f.assemblies[0]));
    const RunResult r = runCompare(run, {"--bootstrap", "100", "-o", "out", f.reads, f.assemblies[0], "copy.fa"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::map<std::string, std::string>> rows = readTsv(run + "/out/summary.tsv");
    ASSERT_EQ(rows.size(), 2u);
    for (const std::map<std::string, std::string>& row : rows) {
        // Compared as text, so the difference must be written as exactly 0, not as a tiny
        // remainder or "-0".
        EXPECT_EQ(row.at("difference"), "0");
        EXPECT_EQ(row.at("ci_low"), "0");
        EXPECT_EQ(row.at("ci_high"), "0");
        EXPECT_EQ(row.at("verdict"), "not distinguishable");
    }
    // With equal scores the rows keep the order of the command line.
    EXPECT_EQ(rows[0].at("assembly"), "minia");
    EXPECT_EQ(rows[1].at("assembly"), "copy");
}

namespace {
// A contribution table of n reads of `length` bases each, every read's gain
// given by gain(i), and fixed contig terms.
oxContributionTable tableOf(size_t n, int length, double fixed, double (*gain)(size_t)) {
    // Only the fields set here differ from a default table; no contig rows are filled in, so the
    // table serves for scores and intervals only.
    oxContributionTable t;
    t.m_readLength.assign(n, length);
    for (size_t i = 0; i < n; i++) t.m_gain.push_back(gain(i));
    t.m_contigTerms = fixed;
    return t;
}
double noGain(size_t) { return 0.0; }
// The remainder lies in 0 to 200, so the gains run from -100 to 100: read 0 gets -100, and read 1
// gets 7919 % 201 - 100 = 80 - 100 = -20. The cast to int comes before the subtraction because an
// unsigned value would wrap below zero.
double noisyGain(size_t i) { return double(int(i * 7919 % 201) - 100); }
// Over an even number of reads the gains add up to 0, yet a draw that takes more even than odd
// reads, or the reverse, moves away from 0.
double alternatingGain(size_t i) { return i % 2 == 0 ? 50.0 : -50.0; }
}  // namespace

TEST(PairedBootstrap, DrawsDependOnTheSeedAloneAndPairsCancelSharedNoise) {
    const oxContributionTable noisy = tableOf(2000, 100, -500.0, noisyGain);
    // Every read gains exactly 1 more than in the noisy table. The lambda captures nothing, which
    // is what lets it be passed as a plain function pointer.
    const oxContributionTable plusOne = tableOf(2000, 100, -500.0, [](size_t i) { return noisyGain(i) + 1.0; });
    const oxContributionTable alternating = tableOf(2000, 100, -500.0, alternatingGain);
    const oxContributionTable flat = tableOf(2000, 100, -500.0, noGain);
    // The pairs refer to the tables above by address, so the tables have to outlive them. Pair 1
    // and pair 2 are the same two tables in opposite order.
    const std::vector<oxScorePair> pairs{
        {&noisy, &noisy}, {&plusOne, &noisy}, {&noisy, &plusOne}, {&alternating, &flat}};
    // 300 draws with seed 42 on one thread are the reference for the runs on 2 and 5 threads,
    // which must give the same bits.
    const std::vector<oxInterval> once = oxPairedBootstrap(300, 42).intervals(pairs, 1);
    ASSERT_EQ(once.size(), pairs.size());
    for (int threads : {2, 5}) {
        const std::vector<oxInterval> again = oxPairedBootstrap(300, 42).intervals(pairs, threads);
        for (size_t p = 0; p < pairs.size(); p++) {
            EXPECT_TRUE(sameBits(again[p].lower, once[p].lower) && sameBits(again[p].upper, once[p].upper));
        }
    }
    // Compared with itself: exactly 0 on every draw.
    EXPECT_TRUE(sameBits(once[0].lower, 0.0) && sameBits(once[0].upper, 0.0));
    EXPECT_STREQ(oxAssemblyComparison::verdictOf(once[0]), oxAssemblyComparison::notDistinguishable);
    // One more per read of 100 bases on every read: 0.01 whatever is drawn.
    EXPECT_NEAR(once[1].lower, 0.01, 1e-12);
    // Both tables are resampled with the same reads, so their noise cancels: n reads drawn give a
    // surplus of n over 100 * n bases, which is 0.01. The tolerance covers only the rounding of
    // the sums.
    EXPECT_NEAR(once[1].upper, 0.01, 1e-12);
    EXPECT_STREQ(oxAssemblyComparison::verdictOf(once[1]), oxAssemblyComparison::better);
    // The pair reversed turns the interval to about -0.01, wholly below 0, and so the verdict.
    EXPECT_STREQ(oxAssemblyComparison::verdictOf(once[2]), oxAssemblyComparison::worse);
    // Gains that cancel out on the whole: the draws straddle 0.
    EXPECT_LT(once[3].lower, 0.0);
    // An interval with 0 inside gives no verdict either way, which the next line checks.
    EXPECT_GT(once[3].upper, 0.0);
    EXPECT_STREQ(oxAssemblyComparison::verdictOf(once[3]), oxAssemblyComparison::notDistinguishable);
    const std::vector<oxInterval> otherSeed = oxPairedBootstrap(300, 43).intervals(pairs, 1);
    // Pair 3 is used because its interval depends on which reads are drawn. Pair 0 is 0 and pair 1
    // is 0.01 under any seed, so they could not show a change.
    EXPECT_FALSE(sameBits(otherSeed[3].lower, once[3].lower));

    // One counter per read. A draw takes as many reads as there are, with repeats, so the counters
    // must add up to 1000 although some reads are taken several times and others not at all.
    std::vector<uint32_t> counts(1000);
    oxPairedBootstrap(10, 42).drawCounts(3, counts);
    uint64_t drawn = 0;
    for (uint32_t c : counts) drawn += c;
    EXPECT_EQ(drawn, counts.size());
}

TEST(ReadPlacement, AnIndelIsAGapInsideTheReadsSpan) {
    const struct {
        std::vector<oxEditSym> edit;
        bool indel;
    } cases[] = {
        {{EDIT_KEEP, EDIT_KEEP, EDIT_KEEP}, false},
        {{EDIT_INSERT, EDIT_INSERT, EDIT_KEEP, EDIT_KEEP, EDIT_INSERT}, false},  // window bases around the read
        {{EDIT_KEEP, EDIT_INSERT, EDIT_KEEP}, true},                             // a base the read lacks
        {{EDIT_INSERT, EDIT_KEEP, EDIT_DROP, EDIT_KEEP}, true},                  // a base the contig lacks
        {{EDIT_DROP, EDIT_KEEP}, true},
        {{}, false},
    };
    // Inserts before the first or after the last kept base only reflect a window wider than the
    // read and do not count. An insert between kept bases does, and so does a drop, even at the
    // very start. An empty edit has no indel.
    for (const auto& c : cases) EXPECT_EQ(oxHasIndel(oxEditVec(c.edit.begin(), c.edit.end())), c.indel);
}

// Even coverage and fit everywhere but in three windows: one without reads,
// one with twice the reads, one whose reads fit poorly.
TEST(WindowProfile, FlagsTheWindowsThatDepartFromTheAssemblysOwn) {
    // With windows of 1000, the contig of 20000 bases gives 20 windows, the one of 1500 gives 2
    // and the one of 1400 gives 1, so 23 in all.
    std::vector<oxReadData> contigs;
    contigs.emplace_back(oxBaseVec(20000, 0), 0, 0, 0, false, oxBaseVec());
    contigs.emplace_back(oxBaseVec(1500, 0), 0, 0, 0, false, oxBaseVec());
    contigs.emplace_back(oxBaseVec(1400, 0), 0, 0, 0, false, oxBaseVec());
    oxWindowProfile profile(contigs, 1000);
    // A remainder of half a window stands alone; a shorter one joins the window before.
    ASSERT_EQ(profile.m_windows.size(), 23u);
    // Windows are numbered through all contigs: 0 to 19 belong to the first, 20 and 21 to the
    // second and 22 to the third. Window 21 is the remainder of 500 bases, while the remainder of
    // 400 extended window 22 to 1400.
    EXPECT_EQ(profile.m_windows[21].start, 1000);
    EXPECT_EQ(profile.m_windows[22].start, 0);
    EXPECT_EQ(profile.m_windows[22].end, 1400);
    const oxBaseVec read(100, 1);
    Lcg lcg{5};
    for (int contig = 0; contig < 3; contig++)
        for (int start = 0; start + 100 <= int(contigs[contig].length()); start += 5) {
            // A read belongs to the window of its first base for this setup, though it may reach
            // into the next one: a read starting at 2995 still covers bases 3000 to 3094.
            const int window = start / 1000;
            if (contig == 0 && window == 3) continue;
            // Ordinary reads get a fit between -0.030 and -0.038, a small spread that gives the
            // profile some variation to measure against. The -0.5 of window 11 lies far outside
            // it.
            const double fit = (contig == 0 && window == 11) ? -0.5 : -0.03 - 0.002 * (lcg.next() % 5);
            // Reads of 100 bases starting every 5 bases cover an inner base 20 times; the second
            // copy makes that 40 in window 17.
            const int copies = (contig == 0 && window == 17) ? 2 : 1;
            for (int k = 0; k < copies; k++) profile.addRead(oxPlacement{contig, start}, read, fit);
        }
    // Starts from 0 to 1300 make 261 reads, so 26100 bases over 1400 positions, about 18.6 instead
    // of the full 20.
    EXPECT_GT(profile.m_windows[22].coverage(), 18.0);  // its last 100 bases are thinner
    std::map<int64_t, std::string> flagged;
    for (const oxFlaggedWindow& w : profile.flagged()) {
        // The short contigs must not be flagged: their thinner ends are within the normal
        // variation.
        EXPECT_EQ(w.contig, 0) << w.start << " " << w.reason;
        flagged[w.start] = w.reason;
    }
    // The windows next to the empty and the doubled one share reads with them.
    ASSERT_TRUE(flagged.count(3000));
    // rfind from position 0 finds the text only at the very beginning, so low coverage has to be
    // the first reason named.
    EXPECT_EQ(flagged[3000].rfind("low_coverage(z=", 0), 0u) << flagged[3000];
    ASSERT_TRUE(flagged.count(11000));
    // Searched for anywhere in the reason, so another reason may stand before it.
    EXPECT_NE(flagged[11000].find("poor_fit(z="), std::string::npos) << flagged[11000];
    ASSERT_TRUE(flagged.count(17000));
    EXPECT_EQ(flagged[17000].rfind("high_coverage(z=", 0), 0u) << flagged[17000];
    for (const auto& w : flagged)
        EXPECT_TRUE(std::abs(w.first - 3000) <= 1000 || std::abs(w.first - 11000) <= 1000 ||
                    std::abs(w.first - 17000) <= 1000)
            << w.first << " " << w.second;
}

// The contigs' net contributions and the reads' gains add up to the raw
// score less its all-garbage value; a contig of random bases costs more
// than it explains.
TEST(ContributionTable, AddsUpToTheScoreAndChargesAJunkContig) {
    const Fixture f;
    std::vector<oxReadData> reads;
    oxFastaParser::parseReadData(f.reads.c_str(), reads);
    oxAssemblyComparison comparison(reads, 1000);
    {
        // The quiet scope covers only the scoring, so gtest's own output after it is not lost.
        const QuietCout quiet;
        comparison.score(f.assemblies[2], "junk");
    }
    const oxAssemblyResult& a = comparison.m_assemblies[0];
    const oxContributionTable& t = a.contributions;
    // The table adds the same terms in another order than the scores do, so the two agree up to
    // rounding. The tolerance is relative because the size of the score depends on the data.
    EXPECT_NEAR(t.normalisedScore(), a.scores.N, 1e-9 * std::fabs(a.scores.N));
    int64_t placed = 0;
    double net = 0;
    for (const oxContigRow& c : t.m_contigs) {
        placed += c.reads;
        net += c.net;
    }
    // A read is either placed on one contig or garbage, so the rows together account for every
    // read that is not garbage.
    EXPECT_EQ(placed, a.scores.n_reads - a.scores.n_garbage);
    // The same total from the other side: the contig terms plus the gains of the reads must equal
    // the sum of the contigs' net values.
    double gains = t.m_contigTerms;
    for (double g : t.m_gain) gains += g;
    EXPECT_NEAR(net, gains, 1e-9 * std::fabs(gains));
    ASSERT_EQ(t.m_contigs.size(), 5u);
    const oxContigRow& junk = t.m_contigs.back();
    EXPECT_EQ(junk.name, "junk");
    EXPECT_EQ(junk.reads, 0);
    // No read lies on it, so nothing offsets what the contig itself costs.
    EXPECT_LT(junk.net, 0.0);
    bool junkFlagged = false;
    // Contigs are numbered from 0, so 4 is the fifth and last one, the junk contig. It has no
    // reads, and at least one of its windows must be flagged.
    for (const oxFlaggedWindow& w : a.flags) junkFlagged |= w.contig == 4;
    EXPECT_TRUE(junkFlagged);
}

// Every file the command writes, for the three assemblies, and nothing of
// asmgrade's: no report, no summary line, no dump.
TEST(CompareCommand, WritesItsFilesAndNoneOfAsmgrades) {
    const Fixture f;
    const std::string run = makeTempDir();
    // Made beforehand so that the test can tell afterwards that the command put nothing into it.
    ASSERT_EQ(mkdir((run + "/jobs").c_str(), 0777), 0);
    // No -o is given, so the files go to the default folder asmgrade-compare under the working
    // folder.
    std::vector<std::string> args{"--bootstrap", "100", "--seed", "9", f.reads};
    args.insert(args.end(), f.assemblies.begin(), f.assemblies.end());
    const RunResult r = runCompare(run, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = run + "/asmgrade-compare";
    // Standard output: the ranked table alone.
    EXPECT_EQ(r.out.rfind("rank ", 0), 0u) << r.out;
    // One header line and one row for each of the three assemblies, with nothing before or after
    // them.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
    EXPECT_EQ(r.out.find("setting costs"), std::string::npos);
    EXPECT_NE(r.err.find("[3/3] " + f.assemblies[2] + ": score "), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(run + "/mapping.dump"));
    EXPECT_FALSE(fileExists(run + "/jobs/" + f.assemblies[0] + ".done"));
    // ls -A also lists hidden names, so the shell test succeeds with status 0 only for a folder
    // that is really empty.
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + run + "/jobs)\"").c_str()), 0);

    const std::vector<std::map<std::string, std::string>> summary = readTsv(out + "/summary.tsv");
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0].at("assembly"), "minia");
    EXPECT_EQ(summary[0].at("rank"), "1");
    EXPECT_EQ(summary[1].at("versus"), "minia");
    // The winner is measured against the runner-up and the runner-up against the winner, so the
    // first two rows name each other.
    EXPECT_EQ(summary[0].at("versus"), summary[1].at("assembly"));
    EXPECT_EQ(summary[2].at("verdict"), "worse");  // the substituted copy
    EXPECT_EQ(summary[2].at("assembly"), "substituted");
    for (const auto& row : summary) EXPECT_LE(std::stod(row.at("ci_low")), std::stod(row.at("ci_high")));
    // The same seed, the same intervals.
    const std::string again = makeTempDir();
    // This folder has no jobs/ in it, so the run also shows that the command does not need one.
    ASSERT_EQ(runCompare(again, args).status, 0);
    // The text must match in full, intervals included, since the seed is the same and nothing else
    // feeds the draws.
    EXPECT_EQ(readFile(again + "/asmgrade-compare/summary.tsv"), readFile(out + "/summary.tsv"));

    const std::string json = readFile(out + "/summary.json");
    for (const char* key : {"\"assemblies\"", "\"verdict\": \"worse\"", "\"ci_low\"", "\"seed\": 9"})
        EXPECT_NE(json.find(key), std::string::npos) << key;
    const std::string mqc = readFile(out + "/asmgrade_mqc.tsv");
    EXPECT_EQ(mqc.rfind("# id: 'asmgrade_compare'", 0), 0u);
    EXPECT_NE(mqc.find("\nSample\trank\t"), std::string::npos);

    const std::vector<std::map<std::string, std::string>> contigs = readTsv(out + "/junk/contigs.tsv");
    ASSERT_EQ(contigs.size(), 5u);
    EXPECT_EQ(contigs.back().at("contig"), "junk");
    EXPECT_EQ(contigs.back().at("reads"), "0");
    EXPECT_LT(std::stod(contigs.back().at("net_contribution")), 0.0);
    const std::string bed = readFile(out + "/junk/flagged.bed");
    // BED positions start at 0 and leave out the end, so 0 to 1000 is the first window of the junk
    // contig.
    EXPECT_NE(bed.find("junk\t0\t1000\tlow_coverage(z="), std::string::npos) << bed;
    const std::string tracks = readFile(out + "/junk/windows.bedgraph");
    EXPECT_EQ(tracks.rfind("track type=bedGraph name=\"junk coverage\"", 0), 0u);
    EXPECT_NE(tracks.find("track type=bedGraph name=\"junk fit\""), std::string::npos);
    const std::string html = readFile(out + "/report.html");
    // The report must open without fetching anything: no address, no src attribute, no linked
    // style sheet and no script, while its plots are drawn inline as SVG.
    for (const char* external : {"http:", "https:", "src=", "<link", "<script"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    EXPECT_NE(html.find("<svg class=\"contig-plot\""), std::string::npos);
}

TEST(CompareCommand, RefusesBadInputsWithStatusOne) {
    const Fixture f;
    const std::string run = makeTempDir();
    // A plain file where a folder is expected. It is used both as the output folder itself and as
    // the parent of one, and both must be refused.
    writeFile(run + "/notAFolder", "x");
    writeFile(run + "/bad.fa", ">c\nACGTX\n");
    writeFile(run + "/empty.fa", "");
    // A second path to the same file. The command must see through the link and report the
    // assembly as given twice, so comparing the path texts would not be enough.
    ASSERT_EQ(symlink(f.assemblies[0].c_str(), (run + "/alias.fa").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{f.reads}, "give the reads and at least one assembly"},
        {{"--window", "0", f.reads, f.assemblies[0]}, "--window needs a whole number"},
        {{"--bogus", f.reads, f.assemblies[0]}, "unknown option --bogus"},
        {{f.reads, run + "/missing.fa"}, "cannot read " + run + "/missing.fa"},
        {{f.reads, run}, "it is a folder"},
        {{f.reads, f.assemblies[0], f.assemblies[0]}, "is given twice"},
        {{f.reads, f.assemblies[0], run + "/alias.fa"}, "is given twice"},
        {{"-o", run + "/notAFolder/out", f.reads, f.assemblies[0]}, "cannot write to output folder"},
        {{"-o", run + "/notAFolder", f.reads, f.assemblies[0]}, "cannot write to output folder"},
        {{f.reads, run + "/bad.fa"}, "cannot score " + run + "/bad.fa"},
        {{run + "/empty.fa", f.assemblies[0]}, "holds no reads"},
    };
    // All cases share one folder. Each needs status 1, its own message on standard error and an
    // empty standard output, so a caller that reads the table never gets a partial one.
    for (const auto& c : cases) {
        const RunResult r = runCompare(run, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
    // Asked-for help is a success and goes to standard output, unlike the messages for wrong
    // arguments.
    const RunResult help = runCompare(run, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: asmgrade-compare [options] READS ASSEMBLY...", 0), 0u);
    const RunResult version = runCompare(run, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("asmgrade-compare ", 0), 0u);
}

// On the E. coli slice: the reference against itself with 1% of its bases
// substituted.
TEST(CompareCommand, ReferenceBeatsItsSubstitutedCopyBeyondNoise) {
    const std::string data = sourcePath("tests/data/ecoli100k");
    const std::string run = makeTempDir();
    // Both assemblies come from the same reference, so the substitutions alone, about 1 base in
    // 100, make the difference between them.
    writeFile(run + "/substituted.fa", substituted(readFile(data + "/ref.fa"), 100, 3));
    const RunResult r =
        runCompare(run, {"--bootstrap", "200", "-o", "out", data + "/reads.fa", data + "/ref.fa", "substituted.fa"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::map<std::string, std::string>> rows = readTsv(run + "/out/summary.tsv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("assembly"), "ref");
    EXPECT_EQ(rows[0].at("verdict"), "better");
    // "better" requires the whole interval above 0, so its lower end is checked. The second row is
    // the same comparison seen from the other side, so there the upper end must lie below 0.
    EXPECT_GT(std::stod(rows[0].at("ci_low")), 0.0);
    EXPECT_EQ(rows[1].at("verdict"), "worse");
    EXPECT_LT(std::stod(rows[1].at("ci_high")), 0.0);
}
