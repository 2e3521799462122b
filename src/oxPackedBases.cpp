#include "oxPackedBases.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A block's header; the sequences' headers and codes follow it.
struct Block {
    // The sequences in the block, and one more while a thread packs into it.
    std::atomic<size_t> users{1};
    size_t capacity = 0;  // bytes after the header
    size_t used = 0;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// A sequence longer than this part of a shared block gets a block of its own,
// so that a shared block wastes little at its end.
constexpr size_t ownBlockFraction = 16;

Block* newBlock(size_t capacity) {
    void* room = std::malloc(sizeof(Block) + capacity);
    if (room == nullptr) throw std::bad_alloc();
    Block* block = new (room) Block;
    block->capacity = capacity;
    return block;
}

void drop(Block* block) {
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~Block();
    std::free(block);
}

// The block each thread packs into; it holds it until the block is full or the thread ends.
struct PackingBlock {
    Block* block = nullptr;
    PackingBlock() = default;
    PackingBlock(const PackingBlock&) = delete;
    PackingBlock& operator=(const PackingBlock&) = delete;
    ~PackingBlock() {
        if (block != nullptr) drop(block);
    }
};
thread_local PackingBlock packing;

// Room for a sequence of `need` bytes, header included, counted as a user of its block.
uint8_t* placeSequence(size_t need, Block** in) {
    if (need > oxPackedBases::sharedBlockBytes / ownBlockFraction) {
        Block* own = newBlock(need);
        own->used = need;
        *in = own;
        return own->bytes();
    }
    Block*& block = packing.block;
    // With no sequence left in it, nobody else can reach the block: it starts over.
    if (block != nullptr && block->users.load(std::memory_order_acquire) == 1) block->used = 0;
    if (block == nullptr || block->capacity - block->used < need) {
        Block* fresh = newBlock(oxPackedBases::sharedBlockBytes - sizeof(Block));
        if (block != nullptr) drop(block);
        block = fresh;
    }
    uint8_t* at = block->bytes() + block->used;
    block->used += need;
    block->users.fetch_add(1, std::memory_order_relaxed);
    *in = block;
    return at;
}

// The header's words, in the 8 bytes before the codes.
uint32_t headerWord(const uint8_t* data, int word) {
    uint32_t value;
    std::memcpy(&value, data - 2 * sizeof(uint32_t) + word * sizeof(uint32_t), sizeof(value));
    return value;
}

Block* blockOf(uint8_t* data) { return reinterpret_cast<Block*>(data - headerWord(data, 0)); }

// Codes of four bits, two to a byte, the first in the low half; codes of
// two bits, four to a byte, the first lowest.
constexpr unsigned wideMask = 0xF, narrowMask = 0x3;
oxBase wideCode(const uint8_t* data, size_t i) { return oxBase((data[i / 2] >> (4 * (i % 2))) & wideMask); }
oxBase narrowCode(const uint8_t* data, size_t i) { return oxBase((data[i / 4] >> (2 * (i % 4))) & narrowMask); }

// For each byte of two-bit codes, its four codes in order, and their
// reverse complement (the last code's complement first).
struct NarrowTables {
    uint8_t forward[256][4];
    uint8_t reverse[256][4];
    NarrowTables() {
        for (unsigned b = 0; b < 256; b++)
            for (unsigned k = 0; k < 4; k++) {
                const oxBase code = oxBase((b >> (2 * k)) & narrowMask);
                forward[b][k] = code;
                reverse[b][3 - k] = complement_base(code);
            }
    }
};
const NarrowTables narrowTables;

}  // namespace

oxPackedBases::oxPackedBases(const oxBaseVec& bases) {
    if (bases.empty()) return;
    const size_t n = bases.size();
    ox_assert(n < wideMark);
    const oxBase highest = *std::max_element(bases.begin(), bases.end());
    ox_assert(highest <= wideMask);
    const bool wide = highest >= nBases;
    Block* block = nullptr;
    uint8_t* const at = placeSequence(bytesFor(n, wide), &block);
    m_data = at + headerBytes;
    const uint32_t header[2] = {uint32_t(m_data - reinterpret_cast<uint8_t*>(block)),
                                uint32_t(n) | (wide ? wideMark : 0)};
    std::memcpy(at, header, headerBytes);
    const size_t perByte = wide ? 2 : 4, bits = 8 / perByte;
    const oxBase* codes = bases.data();
    for (size_t j = 0; j < (n + perByte - 1) / perByte; j++) {
        const size_t first = j * perByte, count = std::min(perByte, n - first);
        unsigned byte = 0;
        for (size_t k = 0; k < count; k++) byte |= unsigned(codes[first + k]) << (bits * k);
        m_data[j] = uint8_t(byte);
    }
}

oxPackedBases::oxPackedBases(const oxPackedBases& other) noexcept : m_data(other.m_data) {
    if (m_data != nullptr) blockOf(m_data)->users.fetch_add(1, std::memory_order_relaxed);
}

oxPackedBases::~oxPackedBases() {
    if (m_data != nullptr) drop(blockOf(m_data));
}

size_t oxPackedBases::size() const { return m_data == nullptr ? 0 : headerWord(m_data, 1) & ~wideMark; }

bool oxPackedBases::isWide() const { return m_data != nullptr && (headerWord(m_data, 1) & wideMark) != 0; }

oxBase oxPackedBases::operator[](size_t i) const { return isWide() ? wideCode(m_data, i) : narrowCode(m_data, i); }

void oxPackedBases::unpackInto(oxBaseVec& out) const {
    const size_t n = size();
    if (isWide()) {
        out.resize(n);
        for (size_t i = 0; i < n; i++) out[i] = wideCode(m_data, i);
        return;
    }
    // Whole bytes at once, the last one's spare codes cut off after.
    out.resize((n + 3) / 4 * 4);
    for (size_t j = 0; j < (n + 3) / 4; j++) std::memcpy(&out[4 * j], narrowTables.forward[m_data[j]], 4);
    out.resize(n);
}

oxBaseVec oxPackedBases::unpack() const {
    oxBaseVec out;
    unpackInto(out);
    return out;
}

void oxPackedBases::reverseComplementInto(oxBaseVec& out) const {
    const size_t n = size();
    out.resize(n);
    if (isWide()) {
        for (size_t i = 0; i < n; i++) out[n - 1 - i] = complement_base(wideCode(m_data, i));
        return;
    }
    // Each whole byte's four codes land reversed at once; the codes of a last
    // part byte go to the front one by one.
    const size_t whole = n / 4;
    for (size_t j = 0; j < whole; j++) std::memcpy(&out[n - 4 - 4 * j], narrowTables.reverse[m_data[j]], 4);
    for (size_t i = 4 * whole; i < n; i++) out[n - 1 - i] = complement_base(narrowCode(m_data, i));
}

bool operator==(const oxPackedBases& packed, const oxBaseVec& bases) {
    if (packed.size() != bases.size()) return false;
    for (size_t i = 0; i < bases.size(); i++)
        if (packed[i] != bases[i]) return false;
    return true;
}
