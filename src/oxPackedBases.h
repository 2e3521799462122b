// Base codes packed in large blocks that many sequences share: a sequence
// costs its packed bytes and an 8-byte header, not a heap block of its own.
// A sequence of A, C, G and T only takes two bits a base; one with any other
// code (N, code 4) takes four bits a base, so that the code survives. The
// codes never change once packed, and a copy shares them; a block goes back
// to the allocator when the last sequence in it goes.
#ifndef OX_PACKED_BASES_H
#define OX_PACKED_BASES_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "oxCommon.h"

class oxPackedBases {
public:
    oxPackedBases() = default;
    explicit oxPackedBases(const oxBaseVec& bases);
    oxPackedBases(const oxPackedBases& other) noexcept;
    oxPackedBases(oxPackedBases&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    oxPackedBases& operator=(oxPackedBases other) noexcept {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~oxPackedBases();

    size_t size() const;
    bool empty() const { return m_data == nullptr; }
    oxBase operator[](size_t i) const;
    oxBaseVec unpack() const;
    // The codes into out, whose room is reused.
    void unpackInto(oxBaseVec& out) const;
    // The reverse complement into out: the codes in reverse order, each
    // below 4 replaced by 3 - code.
    void reverseComplementInto(oxBaseVec& out) const;
    // Where the codes lie, to ask for them ahead of use.
    const void* data() const { return m_data; }
    // The bytes a sequence of n bases takes in a shared block: two bits a
    // base, or four bits a base with wide codes.
    static size_t bytesFor(size_t n, bool wide = false) { return headerBytes + (wide ? (n + 1) / 2 : (n + 3) / 4); }

    // Blocks of at most this size hold many sequences; a longer sequence
    // gets a block of its own.
    static constexpr size_t sharedBlockBytes = size_t(1) << 20;

private:
    // A sequence's header: how far its codes lie from its block's start, and
    // its length with the wide mark in the top bit.
    static constexpr size_t headerBytes = 2 * sizeof(uint32_t);
    static constexpr uint32_t wideMark = uint32_t(1) << 31;
    bool isWide() const;
    // The codes; the sequence's header (its block's distance and its length)
    // lies in the 8 bytes before them. Null for no bases.
    uint8_t* m_data = nullptr;
};

bool operator==(const oxPackedBases& packed, const oxBaseVec& bases);
inline bool operator==(const oxBaseVec& bases, const oxPackedBases& packed) { return packed == bases; }

#endif
