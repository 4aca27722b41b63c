// Records built in blocks: each keeps its values for as long as anything holds it, whatever goes
// first (the arena, the other records of its block, the thread that built it). Run under the address
// sanitizer, a block freed too early reads as a use after free and one never freed as a leak.
#include "data/DB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Record i: an integer, a float, a text whose length varies with i (now and then far longer than
// a block holds), and a Null. Built by a builder or, every other one, written in place: both kinds
// share the blocks.
TRecordPtr buildRecord(TRecordArena& arena, int i) {
    const std::size_t length = i % 97 == 0 ? 70000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 40);
    const std::string text(length, static_cast<char>('a' + i % 26));
    if (i % 2) {
        TRecordWriter w;
        w.Start(arena, 4, text.size());
        w.SetInt(0, i);
        w.SetFloat(1, i * 0.5);
        w.SetBytes(2, text);
        return w.Finish();
    }
    TRecordBuilder b(4);
    b.SetInt(0, i);
    b.SetFloat(1, i * 0.5);
    b.SetBytes(2, text);
    return b.Build(arena);
}

bool holdsValues(const TRecordData& r, int i) {
    const std::size_t length = i % 97 == 0 ? 70000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 40);
    return r.FieldCount() == 4 && r.Int(0) == i && r.Float(1) == i * 0.5 && r.Bytes(2) == std::string(length, static_cast<char>('a' + i % 26)) &&
           r.IsNull(3) && !r.IsNull(2);
}

enum class Release { ArenaFirst, InOrder, Reversed, Shuffled, AllButEveryFiftieth, OnAnotherThread };

class RecordArenaTest : public ::testing::TestWithParam<Release> {};

TEST_P(RecordArenaTest, RecordsKeepTheirValuesUntilTheLastHolderLetsGo) {
    constexpr int kCount = 3000;  // several blocks
    auto arena = std::make_unique<TRecordArena>();
    std::vector<TRecordPtr> records;
    for (int i = 0; i < kCount; ++i) records.push_back(buildRecord(*arena, i));
    std::vector<TRecordPtr> kept;

    switch (GetParam()) {
    case Release::ArenaFirst: arena.reset(); break;
    case Release::InOrder: break;
    case Release::Reversed: std::reverse(records.begin(), records.end()); break;
    case Release::Shuffled: std::shuffle(records.begin(), records.end(), std::mt19937(7)); break;
    case Release::AllButEveryFiftieth:
        for (int i = 0; i < kCount; i += 50) kept.push_back(records[static_cast<std::size_t>(i)]);
        break;
    case Release::OnAnotherThread: {
        arena.reset();
        std::thread other([moved = std::move(records)]() mutable { moved.clear(); });
        other.join();
        records.clear();
        break;
    }
    }
    for (TRecordPtr& r : records) {
        const int i = static_cast<int>(r->Int(0));
        ASSERT_TRUE(holdsValues(*r, i)) << i;
        r = TRecordPtr();
    }
    arena.reset();
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_TRUE(holdsValues(*kept[k], static_cast<int>(k * 50))) << k;
}

INSTANTIATE_TEST_SUITE_P(Orders, RecordArenaTest,
                         ::testing::Values(Release::ArenaFirst, Release::InOrder, Release::Reversed, Release::Shuffled,
                                           Release::AllButEveryFiftieth, Release::OnAnotherThread));

// A record from a block and one from the heap with the same values compare equal and read alike.
TEST(RecordArena, BlockRecordsReadLikeHeapRecords) {
    TRecordArena arena;
    TRecordBuilder b(3);
    b.SetCurrency(0, Currency::FromRaw(123456));
    b.SetBytes(2, "текст");
    TRecordPtr inBlock = b.Build(arena), onHeap = b.Build();
    EXPECT_TRUE(inBlock->SameValues(*onHeap));
    EXPECT_EQ(inBlock->Kind(0), skCurrency);
    EXPECT_TRUE(inBlock->IsNull(1));
    EXPECT_EQ(inBlock->Bytes(2), "текст");
}

// A record written in place holds what a builder's record of the same values holds, whatever the
// columns: Null ones left unset, bytes in any column order, empty bytes, every slot kind.
TEST(RecordArena, WrittenRecordsHoldWhatBuiltOnesHold) {
    struct Value {
        TSlotKind kind;
        std::int64_t i;
        double d;
        const char* bytes;  // skBytes; nullptr: the column stays Null
    };
    const std::vector<std::vector<Value>> layouts = {
        {},
        {{skInteger, -7, 0, ""}},
        {{skBytes, 0, 0, nullptr}, {skBytes, 0, 0, ""}, {skBytes, 0, 0, "abc"}},
        {{skFloat, 0, -0.0, ""}, {skCurrency, 123456, 0, ""}, {skBytes, 0, 0, "текст"}, {skInteger, 1LL << 62, 0, ""},
         {skBytes, 0, 0, nullptr}, {skBytes, 0, 0, "z"}, {skFloat, 0, 1e300, ""}},
    };
    TRecordArena arena;
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const std::vector<Value>& values = layouts[l];
        const int n = static_cast<int>(values.size());
        TRecordBuilder b(n);
        std::size_t varBytes = 0;
        for (const Value& v : values)
            if (v.kind == skBytes && v.bytes) varBytes += std::string_view(v.bytes).size();
        TRecordWriter w;
        w.Start(arena, n, varBytes);
        // The bytes columns are written last to first: their order in the record's text area is free.
        for (int i = n - 1; i >= 0; --i) {
            const Value& v = values[static_cast<std::size_t>(i)];
            switch (v.kind) {
            case skInteger:
                b.SetInt(i, v.i);
                w.SetInt(i, v.i);
                break;
            case skFloat:
                b.SetFloat(i, v.d);
                w.SetFloat(i, v.d);
                break;
            case skCurrency:
                b.SetCurrency(i, Currency::FromRaw(v.i));
                w.SetCurrency(i, Currency::FromRaw(v.i));
                break;
            case skBytes:
                if (!v.bytes) break;
                b.SetBytes(i, v.bytes);
                w.SetBytes(i, v.bytes);
                break;
            }
        }
        TRecordPtr written = w.Finish(), built = b.Build();
        EXPECT_TRUE(written->SameValues(*built)) << l;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(written->IsNull(i), built->IsNull(i)) << l << ":" << i;
            if (built->IsNull(i)) continue;
            EXPECT_EQ(written->Kind(i), built->Kind(i)) << l << ":" << i;
            EXPECT_EQ(written->Bytes(i), built->Bytes(i)) << l << ":" << i;
            if (built->Kind(i) != skBytes) {
                EXPECT_EQ(written->Int(i), built->Int(i)) << l << ":" << i;
            }
        }
        TRecordPtr copy = written;  // shared like any other record
        written = TRecordPtr();
        EXPECT_TRUE(copy->SameValues(*built)) << l;
    }
}

}  // namespace
