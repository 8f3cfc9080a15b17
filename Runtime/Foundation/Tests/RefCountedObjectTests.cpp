// The shared reference count: the last Release of any thread destroys the object once and
// frees it under the label it was given.

#include "Runtime/Foundation/Utilities/RefCountedObject.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

namespace
{
// Reports its own destruction through the caller's counter, which is held by reference and must
// outlive the object. The protected destructor leaves Release as the way for the tests to end it.
class SharedCounted : public RefCountedObject
{
public:
    explicit SharedCounted(int& destroyed) : m_Destroyed(destroyed) {}

protected:
    ~SharedCounted() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

SharedCounted* NewSharedCounted(int& destroyed)
{
    // The block is allocated by hand under kMemDefault because the last Release frees it under the
    // label passed there; the tests pass the same label. The new object starts with one reference,
    // owned by the caller.
    void* block = malloc_internal(sizeof(SharedCounted), 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    return new (block) SharedCounted(destroyed);
}

TEST(RefCountedObject, TheLastReleaseDestroysOnce)
{
    int destroyed = 0;
    SharedCounted* object = NewSharedCounted(destroyed);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Retain();
    object->Retain();
    object->Release(kMemDefault);
    object->Release(kMemDefault);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release(kMemDefault);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, ReleasesFromManyThreads)
{
    int destroyed = 0;
    SharedCounted* object = NewSharedCounted(destroyed);
    const int kThreads = 8, kEach = 1000;
    // Taking 8 * 1000 references up front brings the count to 8001. The threads drop 8000, so none
    // of them can destroy the object.
    for (int i = 0; i < kThreads * kEach; ++i)
        object->Retain();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [object]
            {
                for (int i = 0; i < kEach; ++i)
                    object->Release(kMemDefault);
            });
    for (std::thread& thread : threads)
        thread.join();
    // The counter is a plain int; it is read only after all threads have been joined.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release(kMemDefault);
    EXPECT_EQ(destroyed, 1);
}
} // namespace
