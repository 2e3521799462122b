// Instances (placement slots on a sequence) and read assignments (a read's
// instance and offset inside it). A read's placed bases are counted into its
// sequence exactly while both the instance and the read assignment are
// assigned; only the two assign operations change those counts.
#ifndef OX_INSTANCE_H
#define OX_INSTANCE_H

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "oxCommon.h"

class oxReadData;
class oxSequence;
class oxInstance;
struct oxReadAss;

// A set of objects ordered by identity (their serial number) in one
// pointer: null while empty, the object itself while it is the only one, and
// a list on the heap for more, its address marked by the lowest bit (objects
// and lists are aligned, so the bit is otherwise 0).
template <class T>
class oxSerialSet {
public:
    typedef T* const* const_iterator;
    oxSerialSet() = default;
    oxSerialSet(const oxSerialSet& other) : m_item(other.many() ? mark(new List(*other.many())) : other.m_item) {}
    oxSerialSet(oxSerialSet&& other) noexcept : m_item(other.m_item) { other.m_item = nullptr; }
    oxSerialSet(std::initializer_list<T*> items) {
        for (T* item : items) insert(item);
    }
    oxSerialSet& operator=(oxSerialSet other) noexcept {
        std::swap(m_item, other.m_item);
        return *this;
    }
    ~oxSerialSet() { delete many(); }

    const_iterator begin() const { return many() ? many()->data() : &m_item; }
    const_iterator end() const { return begin() + size(); }
    bool empty() const { return m_item == nullptr; }
    size_t size() const { return many() ? many()->size() : m_item != nullptr; }
    size_t count(T* item) const { return std::binary_search(begin(), end(), item, oxBySerial()) ? 1 : 0; }
    bool insert(T* item) {
        if (count(item)) return false;
        if (empty()) {
            m_item = item;
            return true;
        }
        if (!many()) m_item = mark(new List{m_item});
        List& list = *many();
        list.insert(std::upper_bound(list.begin(), list.end(), item, oxBySerial()), item);
        return true;
    }
    size_t erase(T* item) {
        if (!count(item)) return 0;
        List* list = many();
        if (!list) {
            m_item = nullptr;
            return 1;
        }
        list->erase(std::lower_bound(list->begin(), list->end(), item, oxBySerial()));
        if (list->size() == 1) {
            m_item = list->front();
            delete list;
        }
        return 1;
    }
    bool operator==(const oxSerialSet& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    bool operator!=(const oxSerialSet& other) const { return !(*this == other); }

private:
    typedef std::vector<T*> List;
    static T* mark(List* list) { return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(list) | 1); }
    List* many() const {
        const uintptr_t bits = reinterpret_cast<uintptr_t>(m_item);
        return bits & 1 ? reinterpret_cast<List*>(bits & ~uintptr_t(1)) : nullptr;
    }
    T* m_item = nullptr;
};

// The instances at one position. Most positions hold none, some one.
typedef oxSerialSet<oxInstance> oxInsSet;

extern const oxInsSet emptyInsSet;

// The read assignments of an instance. An instance holds one read here.
typedef oxSerialSet<oxReadAss> oxReadAssSet;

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

// Instances made in blocks of many and reused once deleted, so that an
// instance is no heap object of its own: a sweep makes a few per read and
// keeps at most one. Pointers to a made instance stay valid until it is
// deleted; deleting the pool deletes the blocks, not the instances in them.
class oxInstancePool {
public:
    oxInstancePool() = default;
    oxInstancePool(const oxInstancePool&) = delete;
    oxInstancePool& operator=(const oxInstancePool&) = delete;

    oxInstance* make(oxSequence* seq, int offset);
    // Destroys an instance made here and keeps its room for the next.
    void erase(oxInstance* ins);
    // Destroys every instance still alive, all of them made here.
    void clear(const std::vector<oxInstance*>& alive);

private:
    static constexpr size_t instancesPerBlock = 4096;
    struct Room {
        alignas(oxInstance) unsigned char bytes[sizeof(oxInstance)];
    };
    std::vector<std::unique_ptr<Room[]>> m_blocks;
    size_t m_usedInLast = instancesPerBlock;  // rooms taken in the last block
    std::vector<oxInstance*> m_free;          // rooms of deleted instances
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
