// Small runs of the alignment-only sweep, shared by the suites that check
// the look-ahead leaves its results unchanged.
#include "sweepSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "oxFastaParser.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"
#include "testSupport.h"

namespace sweepsupport {
namespace {
oxBaseVec randomBases(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> base(0, nBases - 1);
    oxBaseVec v(n);
    for (oxBase& b : v) b = oxBase(base(rng));
    return v;
}

oxBaseVec reverseComplement(oxBaseVec v) {
    complement_bases(v);
    return v;
}

// Reads i = 0, 1, ... of 100 bases from genome, starting where start
// draws: a substitution at one base in a hundred, an N in every nEvery-th
// read, every second one reverse complemented.
void addNoisyReads(std::mt19937& rng, const oxBaseVec& genome, std::uniform_int_distribution<int>& start, int count,
                   int nEvery, std::vector<oxBaseVec>& reads) {
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < count; i++) {
        const int s = start(rng);
        oxBaseVec read(genome.begin() + s, genome.begin() + s + 100);
        for (oxBase& b : read)
            if (percent(rng) == 0) b = oxBase((b + 1) % nBases);
        if (i % nEvery == 0) read[i % 100] = nBases;
        if (i % 2 == 1) read = reverseComplement(read);
        reads.push_back(read);
    }
}
}  // namespace

// Contigs with an exact repeat and a reverse-complement copy, so that reads
// there tie between contigs; a contig that shares only 24 bases with the
// others, so that reads across them have a stray candidate there far below
// their best; reads from them with substitutions, from both strands; reads
// with N; random reads, which tie between orientations.
Data makeData() {
    std::mt19937 rng(11);
    Data d;
    const oxBaseVec genome = randomBases(rng, 4000);
    d.contigs.push_back(oxBaseVec(genome.begin(), genome.begin() + 2500));
    d.contigs.push_back(oxBaseVec(genome.begin() + 1000, genome.begin() + 1600));  // a repeat of the first
    d.contigs.push_back(reverseComplement(oxBaseVec(genome.begin() + 2400, genome.end())));
    oxBaseVec stray = randomBases(rng, 600);
    std::copy(genome.begin() + 500, genome.begin() + 524, stray.begin() + 300);
    d.contigs.push_back(stray);
    std::uniform_int_distribution<int> start(0, int(genome.size()) - 101);
    addNoisyReads(rng, genome, start, 400, 9, d.reads);
    for (int i = 0; i < 30; i++) d.reads.push_back(randomBases(rng, 100));
    return d;
}

// Hits that chain into long runs of near offsets: tandem repeats of short
// periods, reads from them that hang off a contig's start (negative
// offsets) or run across the repeat's border, and many small contigs that
// share the read-position bins of the hit counts.
Data makeRepeatData() {
    std::mt19937 rng(5);
    Data d;
    const oxBaseVec unit7 = randomBases(rng, 7), unit12 = randomBases(rng, 12);
    oxBaseVec tandem = randomBases(rng, 300);
    for (int i = 0; i < 40; i++) tandem.insert(tandem.end(), unit7.begin(), unit7.end());
    for (int i = 0; i < 25; i++) tandem.insert(tandem.end(), unit12.begin(), unit12.end());
    const oxBaseVec tail = randomBases(rng, 300);
    tandem.insert(tandem.end(), tail.begin(), tail.end());
    d.contigs.push_back(tandem);
    for (int i = 0; i < 60; i++) d.contigs.push_back(randomBases(rng, 40 + 5 * i));
    std::uniform_int_distribution<int> start(0, int(tandem.size()) - 101);
    for (int i = 0; i < 200; i++) {
        const int s = start(rng);
        oxBaseVec read(tandem.begin() + s, tandem.begin() + s + 100);
        if (i % 3 == 0) read[(i * 7) % 100] = oxBase((read[(i * 7) % 100] + 1) % nBases);
        if (i % 2 == 1) read = reverseComplement(read);
        d.reads.push_back(read);
    }
    for (size_t c = 1; c < d.contigs.size(); c++) {
        const oxBaseVec& contig = d.contigs[c];
        const int inside = std::min(int(contig.size()), 60);
        oxBaseVec read = randomBases(rng, 100 - inside);
        read.insert(read.end(), contig.begin(), contig.begin() + inside);
        d.reads.push_back(c % 2 ? reverseComplement(read) : read);
    }
    return d;
}

Data makeCopiesData() {
    std::mt19937 rng(23);
    Data d;
    const oxBaseVec genome = randomBases(rng, 700);
    const oxBaseVec copy(genome.begin() + 100, genome.begin() + 500);
    oxBaseVec withN = copy;
    withN[200] = nBases;
    const oxBaseVec shorter(copy.begin(), copy.begin() + 350);
    const oxBaseVec contigs[] = {copy,  copy,    copy, randomBases(rng, 300), copy, copy, withN,
                                 withN, shorter, copy, randomBases(rng, 200), copy};
    d.contigs.assign(std::begin(contigs), std::end(contigs));
    std::uniform_int_distribution<int> start(40, int(genome.size()) - 141);
    addNoisyReads(rng, genome, start, 150, 7, d.reads);
    return d;
}

namespace {
oxBaseVec repeated(const std::vector<oxBase>& unit, size_t length) {
    oxBaseVec v;
    while (v.size() < length) v.push_back(unit[v.size() % unit.size()]);
    return v;
}
}  // namespace

// Periodic stretches long enough that their k-mers repeat in runs: poly-A,
// (AC)n, (TTAGGG)n, one with an N and a substitution inside, and a contig of
// unique sequence around two of them. Reads wholly inside them at every
// phase, reads across their borders into unique sequence, reads that start
// before a contig, reads with a substitution; and reads whose draw between
// two copies counts a candidate hit too few times for a spike.
Data makePeriodicData() {
    std::mt19937 rng(17);
    Data d;
    const std::vector<oxBase> a = {0}, ac = {0, 1}, telomere = {3, 3, 0, 2, 2, 2};
    d.contigs.push_back(repeated(a, 500));
    d.contigs.push_back(repeated(ac, 600));
    d.contigs.push_back(repeated(telomere, 900));
    oxBaseVec broken = repeated(telomere, 700);
    broken[350] = nBases;
    broken[520] = 1;
    d.contigs.push_back(broken);
    oxBaseVec mixed = randomBases(rng, 300);
    const oxBaseVec acStretch = repeated(ac, 400), tail = randomBases(rng, 250), polyT = repeated({3}, 300);
    mixed.insert(mixed.end(), acStretch.begin(), acStretch.end());
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    mixed.insert(mixed.end(), polyT.begin(), polyT.end());
    d.contigs.push_back(mixed);
    for (int i = 0; i < 24; i++) {
        const oxBaseVec& contig = d.contigs[size_t(i) % 4];
        oxBaseVec read(contig.begin() + i, contig.begin() + i + 100);
        if (i % 3 == 0) read[size_t(i) * 3 % 100] = oxBase((read[size_t(i) * 3 % 100] + 1) % nBases);
        d.reads.push_back(i % 2 ? reverseComplement(read) : read);
    }
    std::uniform_int_distribution<int> start(0, int(mixed.size()) - 101);
    for (int i = 0; i < 40; i++) {
        const int s = i < 8 ? 250 + 5 * i : i < 16 ? 650 + 5 * i : start(rng);
        oxBaseVec read(mixed.begin() + s, mixed.begin() + s + 100);
        d.reads.push_back(i % 2 ? reverseComplement(read) : read);
    }
    for (int i = 0; i < 6; i++) {
        oxBaseVec read = randomBases(rng, 30 + 5 * i);
        const oxBaseVec& contig = d.contigs[size_t(i) % 3];
        read.insert(read.end(), contig.begin(), contig.begin() + (100 - int(read.size())));
        d.reads.push_back(read);
    }
    // Reads that tie between a contig and its copy, and share 12 bases, three
    // hits too few for a spike, with a contig made before both: the draw
    // between the two counts that candidate too.
    const oxBaseVec unique = randomBases(rng, 600);
    oxBaseVec few = randomBases(rng, 300);
    std::copy(unique.begin() + 150, unique.begin() + 162, few.begin() + 100);
    d.contigs.push_back(few);
    d.contigs.push_back(unique);
    d.contigs.push_back(oxBaseVec(unique.begin() + 100, unique.begin() + 450));
    for (int i = 0; i < 30; i++) {
        const int s = 120 + (i % 6) * 5;
        oxBaseVec read(unique.begin() + s, unique.begin() + s + 100);
        d.reads.push_back(i % 2 ? reverseComplement(read) : read);
    }
    return d;
}

// Everything the sweep leaves for the report and the dump.
Data readData(const std::string& reads, const std::string& contigs) {
    Data d;
    const auto load = [](const std::string& file, std::vector<oxBaseVec>& to) {
        std::vector<oxReadData> records;
        oxFastaParser::parseReadData(testsupport::sourcePath(file).c_str(), records);
        for (const oxReadData& r : records) to.push_back(r.rawBases());
    };
    load(reads, d.reads);
    load(contigs, d.contigs);
    return d;
}

std::string sweep(const Data& d, bool construct, bool lookAhead, int threads, oxState::VisitKinds* visits) {
    std::vector<oxReadData> reads;
    for (const oxBaseVec& r : d.reads) reads.emplace_back(r, 0, 0, 0, false, oxBaseVec());
    std::vector<oxReadData> contigs;
    for (const oxBaseVec& c : d.contigs) contigs.emplace_back(c, 0, 0, 0, false, oxBaseVec());
    if (oxSampler::r == nullptr) oxSampler::init(0);
    gsl_rng_set(oxSampler::r, 0);
    std::srand(1);
    oxState::lookAhead = lookAhead;
    oxState::threads = threads;
    oxState state(reads, false, 0);
    testing::internal::CaptureStdout();
    try {
        state.setAuto();
        state.m_gamma = 1.2089258196146292e24;
        state.setAlignmentOnly(construct, std::log(0.25));
        for (oxReadData& c : contigs) {
            oxBaseVec bases = c.rawBases();
            state.newSeq(new oxSequence(&bases));
        }
        state.gibbsReads(std::vector<oxReadAss*>(), 0);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        oxState::lookAhead = true;
        oxState::threads = 0;
        throw;
    }
    std::string out = testsupport::maskTimings(testing::internal::GetCapturedStdout());
    // Whether the sweep drew from the generator: its next number differs
    // from a fresh one's first.
    gsl_rng* fresh = gsl_rng_alloc(oxSampler::T);
    gsl_rng_set(fresh, 0);
    const unsigned long next = gsl_rng_get(oxSampler::r);
    out += next != gsl_rng_get(fresh) ? "drew\n" : "drew nothing\n";
    out += "next number " + std::to_string(next) + "\n";
    gsl_rng_free(fresh);
    if (visits != nullptr) *visits = state.m_lookAheadVisits;
    oxState::lookAhead = true;
    oxState::threads = 0;
    std::ostringstream reads_;
    for (const oxReadAss& ra : state.m_reads) {
        const oxReadData& r = *ra.m_read;
        reads_ << ra.m_isPlaced << ' ' << r.m_isReversed << ' ' << r.m_score << ' ' << r.placedBases().size() << ' '
               << r.m_edit.size() << ' ' << int(ra.m_ins != nullptr) << '\n';
    }
    std::string dump;
    if (construct) {
        const std::string path = testsupport::makeTempDir() + "/state.dump";
        oxStateSerializer::dump(&state, path.c_str(), true, nullptr);
        dump = testsupport::readFile(path);
    }
    return out + reads_.str() + dump;
}

}  // namespace sweepsupport
