// Values by a 32-bit index in one flat table: open addressing with linear
// probing, so that a look-up is nearly always one probe and a value is no
// heap block of its own. For the few positions of a sequence that need more
// than a byte.
#ifndef OX_INDEX_MAP_H
#define OX_INDEX_MAP_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class V>
class oxIndexMap {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The value of key, or null.
    V* find(uint32_t key) {
        const size_t at = slotOf(key);
        return at != npos ? &m_values[at] : nullptr;
    }
    const V* find(uint32_t key) const { return const_cast<oxIndexMap*>(this)->find(key); }
    // The value of key, a new V() when there was none.
    V& operator[](uint32_t key) {
        if (4 * (m_size + 1) > 3 * m_keys.size()) grow();
        size_t at = home(key);
        while (m_keys[at] != emptyKey) {
            if (m_keys[at] == key) return m_values[at];
            at = (at + 1) & mask();
        }
        m_keys[at] = key;
        m_size++;
        return m_values[at];
    }
    // Removes key; true when it was there.
    bool erase(uint32_t key) {
        size_t hole = slotOf(key);
        if (hole == npos) return false;
        // Later keys of the probe run move back over the hole where their
        // home allows, so that every key stays reachable from its home.
        for (size_t at = (hole + 1) & mask(); m_keys[at] != emptyKey; at = (at + 1) & mask()) {
            const size_t fromHome = (at - home(m_keys[at])) & mask();
            if (fromHome >= ((at - hole) & mask())) {
                m_keys[hole] = m_keys[at];
                m_values[hole] = std::move(m_values[at]);
                hole = at;
            }
        }
        m_keys[hole] = emptyKey;
        m_values[hole] = V();
        m_size--;
        return true;
    }
    // Calls f(key, value) for every key, in no particular order.
    template <class F>
    void forEach(F f) const {
        for (size_t at = 0; at < m_keys.size(); at++)
            if (m_keys[at] != emptyKey) f(m_keys[at], m_values[at]);
    }
    // Adds n to every key.
    void shiftKeys(uint32_t n) {
        std::vector<uint32_t> keys;
        std::vector<V> values;
        keys.swap(m_keys);
        values.swap(m_values);
        m_size = 0;
        m_keys.assign(keys.size(), emptyKey);
        m_values.resize(keys.size());
        for (size_t at = 0; at < keys.size(); at++)
            if (keys[at] != emptyKey) (*this)[keys[at] + n] = std::move(values[at]);
    }

private:
    static constexpr uint32_t emptyKey = UINT32_MAX;  // never an index of a sequence's window
    static constexpr size_t npos = SIZE_MAX;
    static constexpr size_t firstSlots = 8;

    size_t mask() const { return m_keys.size() - 1; }
    size_t home(uint32_t key) const {
        // Fibonacci hashing spreads neighbouring indexes over the table.
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    size_t slotOf(uint32_t key) const {
        if (m_keys.empty()) return npos;
        for (size_t at = home(key); m_keys[at] != emptyKey; at = (at + 1) & mask())
            if (m_keys[at] == key) return at;
        return npos;
    }
    void grow() {
        std::vector<uint32_t> keys(m_keys.empty() ? firstSlots : 2 * m_keys.size(), emptyKey);
        std::vector<V> values(keys.size());
        keys.swap(m_keys);
        values.swap(m_values);
        m_size = 0;
        for (size_t at = 0; at < keys.size(); at++)
            if (keys[at] != emptyKey) (*this)[keys[at]] = std::move(values[at]);
    }

    std::vector<uint32_t> m_keys;  // emptyKey where a slot is free
    std::vector<V> m_values;       // V() where a slot is free
    size_t m_size = 0;
};

#endif
