#include "oxDataGenerator.h"

#include <iostream>
#include <utility>

#include "oxAlign.h"
#include "oxEditString.h"

oxReadData::oxReadData(oxBaseVec bases, int srcSeq, int srcOffset, int srcSite, bool srcReversed,
                       oxBaseVec correctBases)
    : m_bases(bases),  // a copy: m_rawBases takes the given vector
      m_rawBases(std::move(bases)),
      m_isReversed(false),
      m_correctBases(std::move(correctBases)),
      m_edit(2 * m_rawBases.size(), 0),
      m_score(lowestScore),
      m_srcSeq(srcSeq),
      m_srcOffset(srcOffset),
      m_srcSite(srcSite),
      m_srcReversed(srcReversed),
      m_hasIndel(false),
      m_isAligned(false) {}

oxBaseVec oxReadData::rawBasesRev() const {
    oxBaseVec reverse(m_rawBases);
    complement_bases(reverse);
    return reverse;
}

void oxReadData::resetAlignment() {
    m_isAligned = false;
    m_score = lowestScore;
    m_bases = m_rawBases;
}

void oxReadData::restart() {
    m_isReversed = false;
    resetAlignment();
    m_edit = oxEditRuns(2 * m_rawBases.size(), 0);
    m_hasIndel = false;
    oxAlignCacheSet().swap(m_alignCache);
    oxAlignCacheSet().swap(m_alignCacheRev);
}

void oxReadData::release() {
    oxBaseVec().swap(m_bases);
    oxBaseVec().swap(m_rawBases);
    m_correctBases = oxRareBases();
    m_edit = oxEditRuns();
    oxAlignCacheSet().swap(m_alignCache);
    oxAlignCacheSet().swap(m_alignCacheRev);
}

void oxReadData::updateAlignment(bool atStart, bool verbose, oxAlign* aligner) {
    m_isAligned = true;
    const double score = aligner->getScore();
    const int s = atStart ? 0 : aligner->localStart;
    const int n = aligner->getAlignedLen();
    m_bases.assign(s, nBases);
    m_bases.insert(m_bases.end(), aligner->getAligned(), aligner->getAligned() + n);
    for (size_t i = 0; i < m_bases.size(); i++) ox_assert(m_bases[i]<=(int)nBases);
    m_score = score;
    const int e = aligner->getEditLen();
    m_edit.assign(size_t(s), oxEditSym(nBases), aligner->getEdit(), size_t(e));
    if (verbose) {
        std::cout << score << "\n";
        printBoth();
    }
}

bool oxReadData::printBoth() {
    std::cout << (m_isReversed ? "reversed" : "forward") << "\n";
    const oxBaseVec current = currentBases();
    print_bases(&current);
    print_bases(&m_bases);
    print_bases(&m_correctBases.get());
    print_edit(m_edit);
    return m_bases == m_correctBases;
}
