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

// Both codes of each packed byte, the first in the low half.
oxBase lowCode(uint8_t pair) { return oxBase(pair & 0xF); }
oxBase highCode(uint8_t pair) { return oxBase(pair >> 4); }

}  // namespace

oxPackedBases::oxPackedBases(const oxBaseVec& bases) {
    if (bases.empty()) return;
    ox_assert(bases.size() <= std::numeric_limits<uint32_t>::max());
    const size_t n = bases.size();
    Block* block = nullptr;
    uint8_t* const at = placeSequence(bytesFor(n), &block);
    m_data = at + headerBytes;
    const uint32_t header[2] = {uint32_t(m_data - reinterpret_cast<uint8_t*>(block)), uint32_t(n)};
    std::memcpy(at, header, headerBytes);
    oxBase highest = 0;
    for (size_t j = 0; j < n / 2; j++) {
        m_data[j] = uint8_t(bases[2 * j] | (bases[2 * j + 1] << 4));
        highest = std::max({highest, bases[2 * j], bases[2 * j + 1]});
    }
    if (n % 2 == 1) {
        m_data[n / 2] = bases[n - 1];
        highest = std::max(highest, bases[n - 1]);
    }
    ox_assert(highest <= codeMask);
}

oxPackedBases::oxPackedBases(const oxPackedBases& other) noexcept : m_data(other.m_data) {
    if (m_data != nullptr) blockOf(m_data)->users.fetch_add(1, std::memory_order_relaxed);
}

oxPackedBases::~oxPackedBases() {
    if (m_data != nullptr) drop(blockOf(m_data));
}

size_t oxPackedBases::size() const { return m_data == nullptr ? 0 : headerWord(m_data, 1); }

void oxPackedBases::unpackInto(oxBaseVec& out) const {
    const size_t n = size();
    out.resize(n);
    oxBase* const codes = out.data();
    for (size_t j = 0; j < n / 2; j++) {
        codes[2 * j] = lowCode(m_data[j]);
        codes[2 * j + 1] = highCode(m_data[j]);
    }
    if (n % 2 == 1) codes[n - 1] = lowCode(m_data[n / 2]);
}

oxBaseVec oxPackedBases::unpack() const {
    oxBaseVec out;
    unpackInto(out);
    return out;
}

void oxPackedBases::reverseComplementInto(oxBaseVec& out) const {
    const size_t n = size();
    out.resize(n);
    oxBase* const last = out.data() + n - 1;
    for (size_t j = 0; j < n / 2; j++) {
        last[-ptrdiff_t(2 * j)] = complement_base(lowCode(m_data[j]));
        last[-ptrdiff_t(2 * j + 1)] = complement_base(highCode(m_data[j]));
    }
    if (n % 2 == 1) out[0] = complement_base(lowCode(m_data[n / 2]));
}

bool operator==(const oxPackedBases& packed, const oxBaseVec& bases) {
    if (packed.size() != bases.size()) return false;
    for (size_t i = 0; i < bases.size(); i++)
        if (packed[i] != bases[i]) return false;
    return true;
}
