#include "oxStateSerializer.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "oxEditString.h"
#include "oxState.h"

namespace {
[[noreturn]] void dumpFail(const char* text) {
    std::cout.flush();
    std::cerr << "oxStateSerializer::dump" << text << std::endl;
    throw std::exception();
}

// Base codes as one word of digits.
void appendDigits(std::string& line, const oxBase* first, const oxBase* last) {
    for (; first != last; ++first) line += char('0' + *first);
}

class oxLineWriter {
public:
    explicit oxLineWriter(std::ofstream& out) : m_out(out) {}
    void line(const std::string& text) {
        m_out << text << '\n';
        m_out.flush();
    }
    template <class T>
    void value(const T& v) {
        m_out << v << '\n';
        m_out.flush();
    }

private:
    std::ofstream& m_out;
};
}  // namespace

void oxStateSerializer::dump(oxState* state, const char* path, bool withDetails, const char* seqPath) {
    // The dump changes nothing in the state: its lists are read in place.
    const std::vector<oxReadAss>& reads = state->m_reads;
    const std::vector<oxInstance*>& instances = state->m_instances;
    const std::vector<oxSequence*>& seqs = state->m_seq;

    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) dumpFail(" file open failed");
    oxLineWriter w(out);
    w.line("#COMPRESSED");
    w.line("#Sequence count ");
    w.value(seqs.size());
    w.line("#Instance count ");
    w.value(instances.size());
    w.line("#Read count ");
    w.value(reads.size());
    w.line("#Alpha ");
    w.value(state->m_alpha);
    w.line("#Gamma ");
    w.value(state->m_gamma);
    w.line("#Sequences seqId,left,right, vector of bases ");

    std::map<const oxSequence*, int> seqIds;
    for (size_t id = 0; id < seqs.size(); id++) {
        oxSequence* seq = seqs[id];
        w.line("bin " + std::to_string(seq->m_tag));
        const int left = seq->getLeft();
        const int right = seq->getRight();
        std::string line = std::to_string(id) + " " + std::to_string(left) + " " + std::to_string(right) + " ";
        if (right > left) appendDigits(line, &seq->m_bases[seq->pos(left)], &seq->m_bases[seq->pos(left)] + (right - left));
        line += ' ';
        w.line(line);
        seqIds[seq] = int(id);
    }

    w.line("#Instances insId, seqId, offset");
    // Instance -> insId of the instances that got a line, sorted for lookup.
    std::vector<std::pair<const oxInstance*, int>> insIds;
    for (size_t id = 0; id < instances.size(); id++) {
        const oxInstance* ins = instances[id];
        if (!ins->m_isAssigned) continue;
        auto found = seqIds.find(ins->m_seq);
        if (found == seqIds.end()) dumpFail(" sequence not in oxState");
        w.line(std::to_string(id) + " " + std::to_string(found->second) + " " + std::to_string(ins->m_offset));
        insIds.emplace_back(ins, int(id));
    }
    std::sort(insIds.begin(), insIds.end());

    w.line("#Read readId, insId, offset,  length, vector of bases, raw_length, vector of raw bases, "
           "edit_length, vector for edit, alignment score");
    std::ofstream seqOut;
    if (seqPath != nullptr) seqOut.open(seqPath, std::ios::out | std::ios::app);
    for (size_t id = 0; id < reads.size(); id++) {
        const oxReadAss& ra = reads[id];
        int insId = -1;
        int seqId = -1;
        if (ra.m_isAssigned) {
            const std::pair<const oxInstance*, int> key(ra.m_ins, 0);
            auto found = std::lower_bound(insIds.begin(), insIds.end(), key,
                                          [](const std::pair<const oxInstance*, int>& a,
                                             const std::pair<const oxInstance*, int>& b) { return a.first < b.first; });
            if (found == insIds.end() || found->first != ra.m_ins) dumpFail(" instance not in oxState");
            insId = found->second;
            if (seqPath != nullptr) {
                auto seqFound = seqIds.find(ra.m_ins->m_seq);
                if (seqFound == seqIds.end()) dumpFail(" sequence not in oxState");
                seqId = seqFound->second;
            }
        }
        std::string line = std::to_string(id) + " " + std::to_string(insId) + " " + std::to_string(ra.m_offset);
        if (withDetails) {
            const oxReadData* rd = ra.m_read;
            const oxBaseVec& current = rd->currentBases();
            std::ostringstream score;
            score << rd->m_score;
            line += " " + std::to_string(rd->m_bases.size()) + " ";
            appendDigits(line, rd->m_bases.data(), rd->m_bases.data() + rd->m_bases.size());
            line += " " + std::to_string(current.size()) + " ";
            appendDigits(line, current.data(), current.data() + current.size());
            line += " " + std::to_string(rd->m_edit.size()) + " " + get_edit(rd->m_edit) + " " + score.str() + " ";
        }
        w.line(line);
        if (seqOut.is_open()) {
            seqOut << seqId << ' ';
            seqOut.flush();
        }
    }
    if (seqOut.is_open()) {
        seqOut << '\n';
        seqOut.close();
    }
    out.close();
}
