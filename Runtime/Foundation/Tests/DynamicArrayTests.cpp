/*
 * Checks how dynamic_array grows, borrows and guards its storage, and that SwapEndianBytes
 * reverses a value's bytes in place. The growth tests watch capacity and the data pointer, since
 * those show when elements were moved to a new block. The bounds tests exist only when
 * ZELVA_CHECKED_INDICES is on: one set of accesses must abort with a given message, and a
 * companion set must pass. A sanitizer build also fails if those checks are switched off.
 */
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(DynamicArray, GrowthReserveAndLabel)
{
    dynamic_array<int> values(kMemFile);
    EXPECT_EQ(values.get_memory_label(), MemLabelId(kMemFileId));
    // The fourth push fits in the room the third one made, so 4 appears twice; the fifth finds 4
    // of 4 used and doubles to 8.
    const size_t capacities[] = {1, 2, 4, 4, 8};
    for (size_t i = 0; i < 5; ++i)
    {
        values.push_back(static_cast<int>(i));
        EXPECT_EQ(values.capacity(), capacities[i]) << "pushes double the capacity, from 1";
    }
    // 13 is no power of two, so a reserve that rounded up to the doubling sequence would show
    // here.
    values.reserve(13);
    EXPECT_EQ(values.capacity(), 13u) << "reserve grows to exactly the asked capacity";
    values.reserve(3);
    EXPECT_EQ(values.capacity(), 13u);
    EXPECT_EQ(values.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], i);
    // The end of the range is exclusive: indices 1 and 2 go, and 3 and 4 move down behind 0.
    values.erase(values.begin() + 1, values.begin() + 3);
    EXPECT_EQ((std::vector<int>(values.begin(), values.end())), (std::vector<int>{0, 3, 4}));
    values.resize_initialized(5, 9);
    EXPECT_EQ(values[4], 9);
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 5u);
}

// An array resized one element at a time (a particle store appended to particle by particle)
// must not reallocate, and copy everything, on every step.
TEST(DynamicArray, ResizingOneAtATimeGrowsGeometrically)
{
    struct Case
    {
        const char* name;
        void (*resize)(dynamic_array<int>&, size_t);
    };
    const Case cases[] = {
        {"resize_uninitialized", [](dynamic_array<int>& a, size_t n) { a.resize_uninitialized(n); }},
        {"resize_initialized", [](dynamic_array<int>& a, size_t n) { a.resize_initialized(n, 7); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<int> values(kMemFile);
        c.resize(values, 3);
        EXPECT_EQ(values.capacity(), 3u) << "the first resize of an empty array takes exactly the size";
        int reallocations = 0;
        // A changed data pointer is the sign of a reallocation, so a block enlarged where it
        // stands is not counted.
        const int* data = values.data();
        for (size_t n = 4; n <= 100000; ++n)
        {
            c.resize(values, n);
            // Written on each step because resize_uninitialized gives the new element no value.
            // Element n - 1 holds n, so values[3] == 4 at the end shows that early elements
            // survived every move.
            values[n - 1] = int(n);
            if (values.data() != data)
            {
                ++reallocations;
                data = values.data();
            }
        }
        // Doubling from 3 gives 3 * 2^15 = 98,304, still too small, then 3 * 2^16 = 196,608: 16
        // reallocations, and a capacity below 200,000.
        EXPECT_LE(reallocations, 16) << "capacity " << values.capacity();
        EXPECT_GE(values.capacity(), 100000u);
        EXPECT_LT(values.capacity(), 200000u);
        EXPECT_EQ(values[99999], 100000);
        EXPECT_EQ(values[3], 4);
        c.resize(values, 10);
        EXPECT_EQ(values.size(), 10u);
        EXPECT_GE(values.capacity(), 100000u) << "shrinking the size keeps the storage";
    }
}

TEST(DynamicArray, ExternalStorageIsNeverFreedOrGrownInPlace)
{
    int storage[4] = {1, 2, 3, 4};
    {
        // The inner scope destroys the view before storage is read again, so its destructor is
        // covered too.
        dynamic_array<int> view;
        view.assign_external(storage, 4);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.capacity(), 4u);
        EXPECT_EQ(view.data(), storage);
        view.push_back(5); // grows into a fresh owned block, copying
        EXPECT_TRUE(view.owns_data());
        EXPECT_NE(view.data(), storage);
        EXPECT_EQ((std::vector<int>(view.begin(), view.end())), (std::vector<int>{1, 2, 3, 4, 5}));
        view[0] = 100;
    }
    EXPECT_EQ(storage[0], 1) << "the external storage is untouched";

    dynamic_array<int> reserved;
    reserved.assign_external(storage, 4);
    // The capacity is already 4, so a reserve that compared capacities alone would return early
    // and leave the array on the borrowed buffer.
    reserved.reserve(4);
    EXPECT_TRUE(reserved.owns_data()) << "reserve copies out of storage it does not own";
    EXPECT_EQ(reserved[3], 4);

    // Strings have constructors and destructors, so growing and copying must run them; duplicating
    // their bytes would leave two objects owning one string.
    dynamic_array<std::string> strings;
    strings.push_back("a");
    strings.emplace_back("b");
    dynamic_array<std::string> copy = strings;
    EXPECT_EQ(copy[1], "b");
}

#if defined(__SANITIZE_ADDRESS__)
#define ZELVA_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested in its own #if because a preprocessor without __has_feature could not parse the call,
// even behind a defined() test on the same line.
#define ZELVA_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZELVA_TEST_ADDRESS_SANITIZER)
// Without this test, a sanitizer build lacking the macro would drop the death tests below and
// still pass.
TEST(DynamicArray, SanitizerBuildChecksIndices)
{
#if defined(ZELVA_CHECKED_INDICES) && ZELVA_CHECKED_INDICES
    constexpr bool kChecked = true;
#else
    constexpr bool kChecked = false;
#endif
    EXPECT_TRUE(kChecked) << "the sanitizer build compiles without ZELVA_CHECKED_INDICES";
}
#endif

#if defined(ZELVA_CHECKED_INDICES) && ZELVA_CHECKED_INDICES
TEST(DynamicArrayDeathTest, OutOfRangeAccessAbortsWithIndexAndSize)
{
    // This style starts the test program anew for each child, so the child does not depend on
    // threads the parent had running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        std::function<void()> access;
        // A regular expression matched against the child's error output, hence the escaped
        // brackets.
        const char* message;
    };
    const Case cases[] = {
        {"index equal to the size",
         []
         {
             dynamic_array<int> values{1, 2, 3};
             (void)values[3];
         },
         "operator\\[\\] out of range: index 3, size 3"},
        // Within the capacity: the sanitizer alone would not see this read.
        {"index past the size inside the capacity",
         []
         {
             dynamic_array<int> values;
             values.reserve(8);
             values.push_back(1);
             (void)values[5];
         },
         "operator\\[\\] out of range: index 5, size 1"},
        {"const operator[] on an empty array",
         []
         {
             const dynamic_array<int> values;
             (void)values[0];
         },
         "operator\\[\\] out of range: index 0, size 0"},
        {"front of an empty array",
         []
         {
             dynamic_array<int> values;
             (void)values.front();
         },
         "front\\(\\) out of range: index 0, size 0"},
        {"back of an empty array",
         []
         {
             // An empty array has no last index, and an unsigned size of 0 minus 1 wraps to a
             // width-dependent number, so the pattern accepts any digits.
             dynamic_array<int> values;
             (void)values.back();
         },
         "back\\(\\) out of range: index [0-9]+, size 0"},
        {"pop_back of an emptied array",
         []
         {
             dynamic_array<int> values{7};
             // Legal, and empties the array; the second call is the one that must abort.
             values.pop_back();
             values.pop_back();
         },
         "pop_back\\(\\) out of range: index [0-9]+, size 0"},
        // A view's size is what it was given, not the buffer behind it.
        {"index past an external view",
         []
         {
             int storage[4] = {1, 2, 3, 4};
             dynamic_array<int> view;
             view.assign_external(storage, 2);
             (void)view[2];
         },
         "operator\\[\\] out of range: index 2, size 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.access(), c.message);
    }
}

TEST(DynamicArray, InRangeAccessesPassTheChecks)
{
    dynamic_array<int> values{4, 5, 6};
    const dynamic_array<int>& constValues = values;
    EXPECT_EQ(values.front(), 4);
    EXPECT_EQ(values[2], 6);
    EXPECT_EQ(constValues[1], 5);
    EXPECT_EQ(constValues.back(), 6);
    // The checks must follow the new size: back() now means index 1.
    values.pop_back();
    EXPECT_EQ(values.back(), 5);
    EXPECT_EQ(values.size(), 2u);
}
#endif

TEST(SwapEndianBytes, EveryWidthIsReversed)
{
    uint16_t a = 0x1234;
    uint32_t b = 0x12345678;
    uint64_t c = 0x0102030405060708ull;
    float f = 1.0f; // 0x3F800000
    uint8_t d = 0xAB;
    SwapEndianBytes(a);
    SwapEndianBytes(b);
    SwapEndianBytes(c);
    SwapEndianBytes(f);
    SwapEndianBytes(d);
    EXPECT_EQ(a, 0x3412);
    EXPECT_EQ(b, 0x78563412u);
    EXPECT_EQ(c, 0x0807060504030201ull);
    // Compared as bits, since the swapped value is no longer a meaningful float: bytes 3F 80 00 00
    // become 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    EXPECT_EQ(d, 0xAB);
}
