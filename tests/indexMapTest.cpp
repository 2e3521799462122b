// The flat table of values by index against an ordered map, through runs of
// inserts and erases that collide (neighbouring keys, keys a table size
// apart) so that removals must close the gaps in probe runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "oxIndexMap.h"

namespace {

std::map<uint32_t, int> contents(const oxIndexMap<int>& m) {
    std::map<uint32_t, int> out;
    m.forEach([&out](uint32_t key, int value) { out.emplace(key, value); });
    return out;
}

TEST(IndexMap, KeepsWhatAnOrderedMapKeepsThroughInsertsErasesAndShifts) {
    struct Case {
        const char* what;
        uint32_t spread;  // keys drawn from [0, spread) times stride
        uint32_t stride;
    };
    const Case cases[] = {
        {"neighbouring keys", 64, 1},
        {"keys a table size apart", 48, 1024},
        {"scattered keys", 100000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 gen(7);
        std::uniform_int_distribution<uint32_t> key(0, c.spread - 1);
        oxIndexMap<int> m;
        std::map<uint32_t, int> reference;
        for (int op = 0; op < 20000; op++) {
            const uint32_t k = key(gen) * c.stride;
            if (gen() % 3 == 0) {
                EXPECT_EQ(m.erase(k), reference.erase(k) == 1);
            } else {
                m[k] += op;
                reference[k] += op;
            }
            const int* found = m.find(k);
            const auto it = reference.find(k);
            ASSERT_EQ(found != nullptr, it != reference.end()) << "key " << k << " after op " << op;
            if (found != nullptr) {
                ASSERT_EQ(*found, it->second);
            }
            ASSERT_EQ(m.size(), reference.size());
        }
        EXPECT_EQ(contents(m), reference);
        m.shiftKeys(5);
        std::map<uint32_t, int> shifted;
        for (const auto& e : reference) shifted.emplace(e.first + 5, e.second);
        EXPECT_EQ(contents(m), shifted);
        for (const auto& e : shifted) EXPECT_TRUE(m.erase(e.first));
        EXPECT_TRUE(m.empty());
        EXPECT_EQ(m.find(0), nullptr);
    }
}

}  // namespace
