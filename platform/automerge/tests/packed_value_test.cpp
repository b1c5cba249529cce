// The op set's packed scalars: every value comes back as it went in, inline or on the heap.

#include "packed_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace automerge;

// n bytes valued i*7, wrapping past 255, so the content is not one repeated byte.
std::vector<std::uint8_t> bytes(std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7);
    return out;
}

TEST(PackedValue, EveryScalarRoundTrips)
{
    // Cases cover every scalar kind at its extremes, empty and long payloads, and both sides of
    // the inline limit for strings and bytes.
    ScalarValue const cases[] = {
        Null {},
        true,
        false,
        std::numeric_limits<std::int64_t>::min(),
        std::int64_t { -1 },
        std::numeric_limits<std::uint64_t>::max(),
        -0.0,
        std::numeric_limits<double>::infinity(),
        std::string(),
        std::string("é"),
        std::string(13, 'x'), // the longest kept in place
        std::string(14, 'y'), // the shortest on the heap
        std::string(1000, 'z'),
        bytes(0),
        bytes(13),
        bytes(300),
        Counter { std::numeric_limits<std::int64_t>::max() },
        Timestamp { -5 },
        UnknownValue { 12, bytes(0) },
        UnknownValue { 15, bytes(40) },
    };
    for (ScalarValue const& value : cases) {
        PackedValue const packed(value);
        EXPECT_EQ(packed.unpack(), value);
        PackedValue copy(packed);
        EXPECT_EQ(copy.unpack(), value);
        PackedValue moved(std::move(copy));
        EXPECT_EQ(moved.unpack(), value);
        // A moved-from value is left reading as Null.
        EXPECT_EQ(copy.kind(), PackedValue::Kind::Null); // NOLINT(bugprone-use-after-move)
        // Starts from a 50-character string, past the 14 that already go on the heap, so
        // copy-assigning over a heap value is tested for every case.
        PackedValue assigned(ScalarValue { std::string(50, 'q') });
        assigned = packed;
        EXPECT_EQ(assigned.unpack(), value);
        // Doubles are excused here; equals on doubles is checked on its own below.
        EXPECT_TRUE(packed.equals(value) || std::holds_alternative<double>(value));
    }
}

TEST(PackedValue, EqualityIsTheScalarsOwn)
{
    // Doubles compare as IEEE numbers: 0.0 equals -0.0, and NaN equals nothing, itself included.
    EXPECT_TRUE(PackedValue(ScalarValue { 0.0 }).equals(-0.0));
    EXPECT_FALSE(PackedValue(ScalarValue { std::nan("") }).equals(std::nan("")));
    // The kind must match too: signed 1 is not unsigned 1, and Counter 3 is not the integer 3.
    EXPECT_FALSE(PackedValue(ScalarValue { std::int64_t { 1 } }).equals(std::uint64_t { 1 }));
    EXPECT_FALSE(PackedValue(ScalarValue { std::string("ab") }).equals(std::string("abc")));
    // The string factory makes a value equal to the same std::string.
    EXPECT_TRUE(PackedValue::string("ab").equals(std::string("ab")));
    EXPECT_FALSE(PackedValue(ScalarValue { Counter { 3 } }).equals(std::int64_t { 3 }));
}

} // namespace
