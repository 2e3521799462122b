// The example reads and contigs in every form the reader takes: FASTA and
// FASTQ, wrapped and unwrapped, plain, gzip (one member or several), BGZF,
// and through a pipe. Each form must give the example's exact outputs:
// standard output, summary line and dump. Every file keeps the example's
// name, so the form is told by the content alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../fuzz/gzipWriter.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

struct Entry {
    std::string header, sequence;
};

std::vector<Entry> entriesOf(const std::string& fasta) {
    std::vector<Entry> entries;
    size_t at = 0;
    while (at < fasta.size()) {
        const size_t end = fasta.find('\n', at);
        const std::string line = fasta.substr(at, end - at);
        if (line[0] == '>')
            entries.push_back({line.substr(1), ""});
        else
            entries.back().sequence += line;
        at = end + 1;
    }
    return entries;
}

// Text in lines of `width` (0: one line).
std::string wrapped(const std::string& text, size_t width) {
    if (width == 0) return text + "\n";
    std::string out;
    for (size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + "\n";
    return out;
}

std::string asFasta(const std::vector<Entry>& entries, size_t width) {
    std::string out;
    for (const Entry& e : entries) out += ">" + e.header + "\n" + wrapped(e.sequence, width);
    return out;
}

// Qualities of every value from '!' to 'J', so that wrapped quality lines
// also start with '@' and '+'.
std::string asFastq(const std::vector<Entry>& entries, size_t width) {
    std::string out;
    for (size_t r = 0; r < entries.size(); r++) {
        std::string quality(entries[r].sequence.size(), '!');
        for (size_t i = 0; i < quality.size(); i++) quality[i] = char('!' + (r * 7 + i * 3) % 42);
        out += "@" + entries[r].header + "\n" + wrapped(entries[r].sequence, width) +
               (r % 2 ? "+" + entries[r].header : "+") + "\n" + wrapped(quality, width);
    }
    return out;
}

struct Form {
    const char* name;
    std::function<std::string(const std::vector<Entry>&)> make;
    bool contigsToo;   // the contig file takes this form as well
    bool throughPipe;  // the read file is a named pipe
    std::vector<std::string> env = {};
};

const std::vector<Form> forms = {
    {"FASTA wrapped", [](const std::vector<Entry>& e) { return asFasta(e, 60); }, true, false},
    {"FASTA.gz", [](const std::vector<Entry>& e) { return gzipwriter::gzipMembers(asFasta(e, 0), 1); }, true, false},
    {"FASTA BGZF wrapped", [](const std::vector<Entry>& e) { return gzipwriter::bgzf(asFasta(e, 70)); }, true, false},
    {"FASTQ", [](const std::vector<Entry>& e) { return asFastq(e, 0); }, false, false},
    {"FASTQ wrapped", [](const std::vector<Entry>& e) { return asFastq(e, 30); }, false, false},
    {"FASTQ.gz", [](const std::vector<Entry>& e) { return gzipwriter::gzipMembers(asFastq(e, 0), 1); }, false, false},
    {"FASTQ BGZF", [](const std::vector<Entry>& e) { return gzipwriter::bgzf(asFastq(e, 0)); }, false, false},
    // Blocks of 4 KB, inflated side by side or not.
    {"FASTQ BGZF on 1 thread",
     [](const std::vector<Entry>& e) { return gzipwriter::bgzf(asFastq(e, 0), 4096); },
     true,
     false,
     {"ASMGRADE_THREADS=1"}},
    {"FASTQ BGZF on 3 threads",
     [](const std::vector<Entry>& e) { return gzipwriter::bgzf(asFastq(e, 0), 4096); },
     true,
     false,
     {"ASMGRADE_THREADS=3"}},
    // Members cut inside records, as `cat` of split files makes them.
    {"FASTQ multi-member gzip wrapped",
     [](const std::vector<Entry>& e) { return gzipwriter::gzipMembers(asFastq(e, 40), 5); }, false, false},
    {"FASTQ.gz through a pipe", [](const std::vector<Entry>& e) { return gzipwriter::gzipMembers(asFastq(e, 0), 1); },
     false, true},
    {"FASTA through a pipe", [](const std::vector<Entry>& e) { return asFasta(e, 0); }, false, true},
};

TEST(InputFormats, EveryFormGivesTheExampleOutputs) {
    const std::vector<Entry> reads = entriesOf(readFile(sourcePath("examples/reads.fa")));
    const std::vector<Entry> contigs = entriesOf(readFile(sourcePath("examples/contigs.fa")));
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string dir = makeTempDir();
        ASSERT_EQ(mkdir((dir + "/jobs").c_str(), 0755), 0);
        const std::string readText = form.make(reads);
        writeFile(dir + "/contigs.fa", form.contigsToo ? form.make(contigs) : asFasta(contigs, 0));
        std::thread writer;
        if (form.throughPipe) {
            ASSERT_EQ(mkfifo((dir + "/reads.fa").c_str(), 0600), 0);
            writer = std::thread([&] { std::ofstream(dir + "/reads.fa", std::ios::binary) << readText; });
        } else {
            writeFile(dir + "/reads.fa", readText);
        }
        const RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa", "1"}, form.env);
        if (writer.joinable()) writer.join();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(maskTimings(r.out), readFile(sourcePath("tests/data/minia3000/stdout_dump.txt")));
        EXPECT_EQ(readFile(dir + "/mapping.dump"), readFile(sourcePath("tests/data/minia3000/mapping.dump")));
        EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"),
                  readFile(sourcePath("tests/data/minia3000/summary_line.txt")));
    }
}

}  // namespace
