// The kit's heightfields: samples kept as given (row-major, rows along x), descriptions that
// are refused, and modifications in place that keep or shrink the bounds as asked.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace physx;

class Allocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};
class Errors : public PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// One kit for the process: the first foundation's allocator serves Bullet for the rest of
// the process, so it must outlive every test.
struct Kit
{
    Allocator allocator;
    Errors errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics =
        PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
};
Kit& TheKit()
{
    static Kit* kit = new Kit();
    return *kit;
}

PxHeightFieldDesc Description(PxU32 rows, PxU32 columns, const std::vector<PxU32>& samples)
{
    PxHeightFieldDesc d;
    d.nbRows = rows;
    d.nbColumns = columns;
    d.samples.stride = 4;
    d.samples.data = samples.data();
    d.thickness = -2.0f;
    d.convexEdgeThreshold = 4.0f;
    return d;
}

TEST(PxHeightField, KeepsItsSamplesAndFollowsModifications)
{
    Kit& kit = TheKit();
    // 3 rows x 2 columns; sample (r, c) at r x 2 + c, heights 10 r + c, tessellation bit set.
    std::vector<PxU32> samples;
    for (PxU32 r = 0; r < 3; ++r)
        for (PxU32 c = 0; c < 2; ++c)
            samples.push_back(0x800000u + 10 * r + c);
    PxHeightField* field = kit.physics->createHeightField(Description(3, 2, samples));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(PxGetNbHeightFields(), 1u);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 2u);
    EXPECT_EQ(field->getSample(2, 1), 0x800000u + 21);
    EXPECT_EQ(field->getHeight(9, 9), 21) << "clamped into the grid";
    EXPECT_EQ(field->getSample(3, 0), 0u) << "outside the grid";
    EXPECT_EQ(field->getThickness(), -2.0f);
    EXPECT_EQ(field->getConvexEdgeThreshold(), 4.0f);
    EXPECT_EQ(field->getMinHeight(), 0.0f);
    EXPECT_EQ(field->getMaxHeight(), 21.0f);

    // A 2 x 1 sub-field at row 1, column 1; the part beyond the last row is dropped.
    std::vector<PxU32> patch = {0x800000u + 500, 0x800000u + 600};
    PxHeightFieldDesc sub = Description(2, 1, patch);
    EXPECT_TRUE(field->modifySamples(1, 1, sub));
    EXPECT_EQ(field->getHeight(1, 1), 500);
    EXPECT_EQ(field->getHeight(2, 1), 600);
    EXPECT_EQ(field->getHeight(1, 0), 10) << "outside the sub-field";
    EXPECT_EQ(field->getMaxHeight(), 600.0f);
    patch = {0x800000u, 0x800000u};
    EXPECT_TRUE(field->modifySamples(1, 1, sub));
    EXPECT_EQ(field->getMaxHeight(), 600.0f) << "the bounds do not shrink unless asked";
    EXPECT_TRUE(field->modifySamples(1, 1, sub, true));
    EXPECT_EQ(field->getMaxHeight(), 20.0f);
    EXPECT_TRUE(field->modifySamples(1, 2, sub)) << "starting beyond the grid drops everything";

    field->acquireReference();
    field->release();
    EXPECT_EQ(PxGetNbHeightFields(), 1u);
    field->release();
    EXPECT_EQ(PxGetNbHeightFields(), 0u);
}

TEST(PxHeightField, InvalidDescriptionsAreRefused)
{
    Kit& kit = TheKit();
    std::vector<PxU32> samples(4, 0x800000u);
    struct Case
    {
        const char* name;
        PxHeightFieldDesc description;
    } cases[] = {
        {"one row", Description(1, 4, samples)},
        {"no samples",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.samples.data = nullptr;
             return d;
         }()},
        {"a short stride",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.samples.stride = 2;
             return d;
         }()},
        {"an unknown format",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.format = 7;
             return d;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kit.errors.messages.clear();
        EXPECT_EQ(kit.physics->createHeightField(c.description), nullptr);
        ASSERT_EQ(kit.errors.messages.size(), 1u);
        EXPECT_EQ(kit.errors.messages[0], "PxPhysics::createHeightField: the description is not valid");
    }
    PxHeightField* field = kit.physics->createHeightField(Description(2, 2, samples));
    ASSERT_NE(field, nullptr);
    PxHeightFieldDesc broken = Description(1, 1, samples);
    broken.samples.data = nullptr;
    EXPECT_FALSE(field->modifySamples(0, 0, broken));
    EXPECT_EQ(field->getSample(0, 0), 0x800000u);
    field->release();
}
} // namespace
