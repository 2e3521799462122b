// Loading alone: how long the reader takes to turn each file into read
// records, on the threads asmgrade would use (ASMGRADE_THREADS is not read
// here: one per core). The files take turns, round after round, so that a
// drift of the machine's speed falls on all of them alike.
//   asmgrade_read_bench ROUNDS FILE...
// Prints per file the median and the best of the rounds, and the reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "oxFastaParser.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS FILE...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const size_t files = size_t(argc - 2);
    std::vector<std::vector<double>> seconds(files);
    std::vector<size_t> reads(files);
    for (int r = 0; r < rounds; r++)
        for (size_t f = 0; f < files; f++) {
            std::vector<oxReadData> records;
            const auto start = std::chrono::steady_clock::now();
            oxFastaParser::parseReadData(argv[f + 2], records);
            seconds[f].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            reads[f] = records.size();
        }
    for (size_t f = 0; f < files; f++) {
        std::vector<double>& s = seconds[f];
        std::sort(s.begin(), s.end());
        std::printf("%-28s median %.3f s  best %.3f s  %zu reads\n", argv[f + 2], s[s.size() / 2], s.front(),
                    reads[f]);
    }
    return 0;
}
