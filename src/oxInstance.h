// Instances (placement slots on a sequence) and read assignments (a read's
// instance and offset inside it). A read's placed bases are counted into its
// sequence exactly while both the instance and the read assignment are
// assigned; only the two assign operations change those counts.
#ifndef OX_INSTANCE_H
#define OX_INSTANCE_H

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "oxCommon.h"

class oxReadData;
class oxSequence;
class oxInstance;
struct oxReadAss;

// The instances at one position, ordered by identity. Most positions hold
// none, so an empty set costs one pointer.
class oxInsSet {
public:
    typedef oxInstance* const* const_iterator;
    oxInsSet() : m_items(nullptr) {}
    oxInsSet(const oxInsSet& other);
    oxInsSet(oxInsSet&& other) noexcept : m_items(other.m_items) { other.m_items = nullptr; }
    oxInsSet(std::initializer_list<oxInstance*> instances);
    oxInsSet& operator=(oxInsSet other) noexcept {
        std::swap(m_items, other.m_items);
        return *this;
    }
    ~oxInsSet();
    const_iterator begin() const { return m_items ? m_items->data() : nullptr; }
    const_iterator end() const { return m_items ? m_items->data() + m_items->size() : nullptr; }
    bool empty() const { return m_items == nullptr; }
    size_t size() const { return m_items ? m_items->size() : 0; }
    size_t count(oxInstance* ins) const;
    bool insert(oxInstance* ins);
    size_t erase(oxInstance* ins);
    bool operator==(const oxInsSet& other) const;
    bool operator!=(const oxInsSet& other) const { return !(*this == other); }

private:
    std::vector<oxInstance*>* m_items;  // null when empty
};

extern const oxInsSet emptyInsSet;

// The read assignments of an instance, ordered by identity. An instance
// holds one read here, kept inside the set; more go to a list on the heap.
class oxReadAssSet {
public:
    typedef oxReadAss* const* const_iterator;
    oxReadAssSet() = default;
    oxReadAssSet(const oxReadAssSet&) = delete;
    oxReadAssSet& operator=(const oxReadAssSet&) = delete;
    ~oxReadAssSet() { delete m_more; }
    const_iterator begin() const { return m_more ? m_more->data() : &m_one; }
    const_iterator end() const { return begin() + size(); }
    size_t size() const { return m_more ? m_more->size() : m_one != nullptr; }
    bool empty() const { return size() == 0; }
    size_t count(oxReadAss* read) const;
    bool insert(oxReadAss* read);
    size_t erase(oxReadAss* read);

private:
    oxReadAss* m_one = nullptr;                // the only read, if there is one and no list
    std::vector<oxReadAss*>* m_more = nullptr;  // every read, while there are two or more
};

class oxInstance {
public:
    int m_N;            // assigned read assignments
    int m_offset;       // position on the sequence
    oxSequence* m_seq;  // not owned
    bool m_isAssigned;  // counted on m_seq
    oxReadAssSet m_reads;
    uint64_t m_serial;  // creation order: the instance's identity
    // The owning state's list of instances that may have no read, told
    // when the last read leaves; null outside a state.
    std::vector<oxInstance*>* m_emptied = nullptr;

    // Number of offsets an instance spans.
    static int WIDTH;

    oxInstance(oxSequence* seq, int offset);
    oxInstance(const oxInstance&) = delete;
    oxInstance& operator=(const oxInstance&) = delete;

    void assign(bool assigned);
};

struct oxReadAss {
    oxReadData* m_read;  // not owned
    oxInstance* m_ins;   // null when the read has no place
    int m_offset;        // offset of the read's first base inside the instance
    bool m_isAssigned;   // counted in m_ins
    bool m_isSettled;
    bool m_skipOnce;
    // The read kept a place on a contig in the last sweep. Survives the
    // deletion of its instance, whose reference is then dropped.
    bool m_isPlaced;
    uint64_t m_serial;  // the read's index: the assignment's identity

    oxReadAss(oxReadData* read, uint64_t serial);

    // Counts the read in or out of its instance; true when the flag changed.
    bool assign(bool assigned);
    // Attaches the unassigned read to an instance (null detaches it).
    void setIns(oxInstance* ins, int offset);
};

#endif
