// Makes a mock community for the scale benchmark from one genome: strains
// derived from it at 0.5 to 5% divergence (substitutions, small indels, a
// few inversions and translocations), cut into contigs of log-uniform length
// from 1 to 300 kbp, and reads of 100 and 150 bases from both strands of the
// strains with 1% substitutions and 0.1% indels.
//
// Usage: asmgrade_mock_community GENOME.fa OUT_DIR CONTIG_BASES READS [SEED]
// Writes OUT_DIR/contigs.fa and OUT_DIR/reads.fa (one line per sequence).
// The output depends only on the arguments, never on the thread count: each
// strain and each block of reads draws from a generator seeded by its own
// number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {
const double minDivergence = 0.005, maxDivergence = 0.05;
const double indelShare = 0.1;  // of a strain's differences, the share that are small indels
const int maxIndel = 5;
const int rearrangements = 3;   // inversions, and as many translocations, per strain
const int minMoved = 1000, maxMoved = 50000;
const double minContig = 1000, maxContig = 300000;
const double readSubstitution = 0.01, readIndel = 0.001;
const int readLengths[] = {100, 150};
const size_t readsPerBlock = 1 << 16;

// splitmix64: small, fast, and the same on every platform.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    uint64_t below(uint64_t n) { return next() % n; }
    char base() { return "ACGT"[next() & 3]; }
    char otherBase(char b) {
        char c;
        do c = base();
        while (c == b);
        return c;
    }
    // The gap to the next event of a per-base rate, at least 1.
    uint64_t gap(double rate) { return 1 + uint64_t(std::log(1.0 - uniform()) / std::log(1.0 - rate)); }
};

char complement(char b) {
    switch (b) {
        case 'A': return 'T';
        case 'C': return 'G';
        case 'G': return 'C';
        case 'T': return 'A';
        default: return 'N';
    }
}

void reverseComplement(std::string& s) {
    std::reverse(s.begin(), s.end());
    for (char& c : s) c = complement(c);
}

std::string readGenome(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "mock community: cannot read " << path << "\n";
        std::exit(1);
    }
    std::string line, genome;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '>') continue;
        for (char c : line) {
            const char u = char(std::toupper(static_cast<unsigned char>(c)));
            if (u == 'A' || u == 'C' || u == 'G' || u == 'T') genome.push_back(u);
        }
    }
    return genome;
}

// Substitutions and small indels at the divergence, then inversions and
// translocations of 1 to 50 kbp.
std::string deriveStrain(const std::string& genome, double divergence, Random& random) {
    std::string strain;
    strain.reserve(genome.size() + genome.size() / 50);
    size_t at = 0;
    while (at < genome.size()) {
        const size_t next = std::min<uint64_t>(genome.size(), at + random.gap(divergence) - 1);
        strain.append(genome, at, next - at);
        if (next == genome.size()) break;
        at = next;
        if (random.uniform() >= indelShare) {
            strain.push_back(random.otherBase(genome[at]));
            at++;
        } else if (random.next() & 1) {
            const int n = 1 + int(random.below(maxIndel));
            for (int i = 0; i < n; i++) strain.push_back(random.base());
        } else {
            at += 1 + random.below(maxIndel);
        }
    }
    const auto segment = [&](size_t& from, size_t& length) {
        length = std::min<size_t>(minMoved + random.below(maxMoved - minMoved), strain.size() / 4);
        from = random.below(strain.size() - length);
    };
    for (int r = 0; r < rearrangements; r++) {
        size_t from, length;
        segment(from, length);
        std::string piece = strain.substr(from, length);
        reverseComplement(piece);
        strain.replace(from, length, piece);
        segment(from, length);
        piece = strain.substr(from, length);
        strain.erase(from, length);
        strain.insert(random.below(strain.size()), piece);
    }
    return strain;
}

// A read of the strain's bases from start, on the strand asked, with
// sequencing errors.
void sequenceRead(const std::string& strain, size_t start, int length, bool reverse, Random& random,
                  std::string& out) {
    out.clear();
    // Room for deletions: a few more bases than the read needs.
    std::string source = strain.substr(start, size_t(length) + 16);
    if (reverse) reverseComplement(source);
    size_t at = 0;
    while (int(out.size()) < length && at < source.size()) {
        const double u = random.uniform();
        if (u < readSubstitution) {
            out.push_back(random.otherBase(source[at++]));
        } else if (u < readSubstitution + readIndel / 2) {
            out.push_back(random.base());
        } else if (u < readSubstitution + readIndel) {
            at++;
        } else {
            out.push_back(source[at++]);
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: " << argv[0] << " GENOME.fa OUT_DIR CONTIG_BASES READS [SEED]\n";
        return 2;
    }
    const std::string genome = readGenome(argv[1]);
    const std::string dir = argv[2];
    const double contigBases = std::atof(argv[3]);
    const size_t reads = size_t(std::atoll(argv[4]));
    const uint64_t seed = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 1;
    if (genome.size() < size_t(4 * maxMoved) || contigBases <= 0) {
        std::cerr << "mock community: genome too short or no contig bases asked for\n";
        return 2;
    }
    const int strainCount = std::max(1, int(std::ceil(contigBases / double(genome.size()))));

    // Strains, their divergences spread log-evenly, and their abundances.
    std::vector<std::string> strains(static_cast<size_t>(strainCount));
    {
        std::vector<std::thread> threads;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < cores; t++)
            threads.emplace_back([&, t] {
                for (int s = int(t); s < strainCount; s += int(cores)) {
                    const double f = strainCount == 1 ? 0.0 : double(s) / (strainCount - 1);
                    Random random(seed * 1000003 + uint64_t(s));
                    strains[size_t(s)] =
                        deriveStrain(genome, minDivergence * std::pow(maxDivergence / minDivergence, f), random);
                }
            });
        for (std::thread& t : threads) t.join();
    }
    Random random(seed);
    std::vector<double> weight;  // cumulative, by strain: abundance times length
    double total = 0;
    for (const std::string& s : strains) {
        total += std::exp(random.uniform() * std::log(10.0)) * double(s.size());
        weight.push_back(total);
    }

    // Contigs: every strain cut in order, until the bases asked for.
    {
        std::ofstream out(dir + "/contigs.fa");
        double written = 0;
        size_t n = 0;
        std::string piece;
        for (const std::string& s : strains) {
            for (size_t at = 0; at < s.size() && written < contigBases;) {
                const double length = minContig * std::exp(random.uniform() * std::log(maxContig / minContig));
                const size_t take = std::min<size_t>({s.size() - at, size_t(length), size_t(contigBases - written) + 1});
                piece.assign(s, at, take);
                if (random.next() & 1) reverseComplement(piece);
                out << ">contig_" << n++ << "\n" << piece << "\n";
                written += double(take);
                at += take;
            }
        }
        if (!out) {
            std::cerr << "mock community: cannot write " << dir << "/contigs.fa\n";
            return 1;
        }
    }

    // Reads: blocks made on threads, written in order.
    const size_t blocks = (reads + readsPerBlock - 1) / readsPerBlock;
    std::vector<std::string> text(blocks);
    {
        std::vector<std::thread> threads;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < cores; t++)
            threads.emplace_back([&, t] {
                std::string read;
                for (size_t b = t; b < blocks; b += cores) {
                    Random r(seed * 7919 + 1000000007ull * (b + 1));
                    std::string& block = text[b];
                    const size_t first = b * readsPerBlock, end = std::min(reads, first + readsPerBlock);
                    for (size_t i = first; i < end; i++) {
                        const double pick = r.uniform() * total;
                        const size_t s = size_t(std::upper_bound(weight.begin(), weight.end(), pick) - weight.begin());
                        const std::string& strain = strains[std::min(s, strains.size() - 1)];
                        const int length = readLengths[r.next() & 1];
                        const size_t start = r.below(strain.size() - size_t(length));
                        sequenceRead(strain, start, length, r.next() & 1, r, read);
                        block += ">read_" + std::to_string(i) + "\n" + read + "\n";
                    }
                }
            });
        for (std::thread& t : threads) t.join();
    }
    std::ofstream out(dir + "/reads.fa");
    for (const std::string& block : text) out << block;
    if (!out) {
        std::cerr << "mock community: cannot write " << dir << "/reads.fa\n";
        return 1;
    }
    return 0;
}
