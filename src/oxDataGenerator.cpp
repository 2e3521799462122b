#include "oxDataGenerator.h"

#include <iostream>

#include "oxAlign.h"
#include "oxEditString.h"

namespace {
const int basesPerWord = 10;
const int bitsPerBase = 3;
}  // namespace

oxAlignCache::oxAlignCache(const oxBase* first, int n)
    : m_keyLen(0), m_score(0), m_localStart(0) {
    for (int i = 0; i < n; i++) ox_assert(*(first+i) <= nBases);
    const int fullGroups = n / basesPerWord;
    m_key.reserve(fullGroups + 1);
    int j = 0;
    for (; j < fullGroups; j++) {
        uint32_t word = 0;
        for (int b = 0; b < basesPerWord; b++) word = (word << bitsPerBase) + first[j * basesPerWord + b];
        m_key.push_back(word);
    }
    ox_assert(j<100);  // room for the last word
    uint32_t last = 0;
    for (int i = fullGroups * basesPerWord; i < n; i++) last = (last << bitsPerBase) + first[i];
    m_key.push_back(last);
    m_keyLen = int16_t(m_key.size());
}

bool oxAlignCache::operator<(const oxAlignCache& other) const {
    if (m_keyLen != other.m_keyLen) return m_keyLen < other.m_keyLen;
    for (int i = m_keyLen - 1; i >= 0; i--)
        if (m_key[i] != other.m_key[i]) return m_key[i] < other.m_key[i];
    return false;
}

oxReadData::oxReadData(oxBaseVec bases, int srcSeq, int srcOffset, int srcSite, bool srcReversed,
                       oxBaseVec correctBases)
    : m_bases(bases),
      m_rawBases(bases),
      m_rawBasesRev(std::move(bases)),  // the last member made from it
      m_isReversed(false),
      m_correctBases(correctBases),
      m_edit(2 * m_rawBases.size(), 0),
      m_score(lowestScore),
      m_srcSeq(srcSeq),
      m_srcOffset(srcOffset),
      m_srcSite(srcSite),
      m_srcReversed(srcReversed),
      m_hasIndel(false),
      m_isAligned(false) {
    complement_bases(m_rawBasesRev);
}

void oxReadData::resetAlignment() {
    m_isAligned = false;
    m_score = lowestScore;
    m_bases = m_rawBases;
}

void oxReadData::release() {
    oxBaseVec().swap(m_bases);
    oxBaseVec().swap(m_rawBases);
    oxBaseVec().swap(m_rawBasesRev);
    oxBaseVec().swap(m_correctBases);
    oxEditVec().swap(m_edit);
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
    m_edit.assign(s, oxEditSym(nBases));
    m_edit.insert(m_edit.end(), aligner->getEdit(), aligner->getEdit() + e);
    if (verbose) {
        std::cout << score << "\n";
        printBoth();
    }
}

bool oxReadData::printBoth() {
    std::cout << (m_isReversed ? "reversed" : "forward") << "\n";
    print_bases(&currentBases());
    print_bases(&m_bases);
    print_bases(&m_correctBases);
    print_edit(m_edit);
    return m_bases == m_correctBases;
}
