// Curve binding against a hierarchy: path hashes, the active flag of game objects, fields of
// a component's own type tree, refused bindings and the order of bindings.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

namespace
{
// A component with animatable fields of every plain kind.
class AnimatedTestComponent : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(AnimatedTestComponent, "AnimatedTestComponent", Zelva::Component, 300, false,
                               false)
public:
    AnimatedTestComponent(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The quoted names are what a curve binds by: FieldBinding hashes the same strings, so a
        // rename here makes the bindings in the tests below miss.
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Flag, "m_Flag");
        // The bool takes a single byte, so the stream is padded before the floats of m_Center
        // follow.
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Count, "m_Count");
    }
    float m_Speed = 1.0f;
    bool m_Flag = false;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    // RefusedBindingsLeaveNothingBound relies on this field being an integer, a kind that both
    // bind calls turn down.
    int32_t m_Count = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AnimatedTestComponent)

class CurveBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes are registered before an object of theirs is created. The component then
        // goes onto Spine, two levels below Root, so its path has a separator in it.
        animtest::EnsureAnimationClasses();
        classtest::EnsureRegistered<AnimatedTestComponent>();
        root = gotest::NewSceneObject("Root");
        hips = gotest::NewSceneObject("Hips", root);
        spine = gotest::NewSceneObject("Spine", hips);
        component = static_cast<AnimatedTestComponent*>(Object::AllocateAndAssignInstanceID(
            AnimatedTestComponent::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        spine->AddComponentInternal(component);
    }
    void TearDown() override { gotest::DestroyTree(root); }

    Transform& SpineTransform() { return *spine->QueryComponentTransform(); }
    // Builds a binding that reaches a field of the component on Spine. The path starts below the
    // root, so Root's own name is not part of it, and customType keeps its default, which some
    // refusal cases override.
    GenericBinding FieldBinding(const char* field, bool pptr = false)
    {
        GenericBinding binding;
        binding.path = CRC32OfString("Hips/Spine");
        binding.attribute = CRC32OfString(field);
        binding.classID = uint16_t(AnimatedTestComponent::GetClassIDStatic());
        binding.isPPtrCurve = pptr ? 1 : 0;
        return binding;
    }

    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* hips = nullptr;
    Zelva::GameObject* spine = nullptr;
    AnimatedTestComponent* component = nullptr;
};
} // namespace

TEST_F(CurveBindingTest, PathHashesOfTheHierarchy)
{
    std::vector<HierarchyPathEntry> table;
    BuildHierarchyPathTable(*root->QueryComponentTransform(), nullptr, false, table);
    ASSERT_EQ(3u, table.size());
    // The root's entry carries path 0 and a parent comes before its child: Root, Hips, Spine.
    EXPECT_EQ(0u, table[0].path);
    EXPECT_EQ(CRC32OfString("Hips"), table[1].path);
    EXPECT_EQ(CRC32OfString("Hips/Spine"), table[2].path);
    EXPECT_EQ(&SpineTransform(), table[2].transform);
    EXPECT_EQ(-1, table[2].skeletonIndex);
}

TEST_F(CurveBindingTest, TheActiveFlagBindsBelowTheRootOnly)
{
    GenericBinding binding;
    binding.classID = 1;
    binding.attribute = CRC32OfString("m_IsActive");
    BoundProperty bound;
    // With the path left at its default and the root's transform given, the flag is refused; the
    // same class and attribute bind once path and transform both mean Spine.
    EXPECT_EQ(-1, BindFloatCurve(binding, *root->QueryComponentTransform(), bound));
    binding.path = CRC32OfString("Hips/Spine");
    ASSERT_EQ(100001, BindFloatCurve(binding, SpineTransform(), bound));
    EXPECT_EQ(kBoundKindActive, bound.kind);
    EXPECT_EQ(spine, bound.target);
    // The flag is raised first so that the next write has something to clear. 0.0005 lies within
    // ±0.001 and stores false, and the call returns false although the flag changed. For the float
    // field m_Speed the result does tell whether the value changed.
    spine->SetActiveBitInternal(true);
    EXPECT_FALSE(SetBoundFloat(bound, 0.0005f));
    EXPECT_FALSE(spine->IsSelfActive());
    // The sign does not matter: -0.002 is further than 0.001 from zero and raises the flag, which
    // then reads back as 1, not as the number written.
    SetBoundFloat(bound, -0.002f);
    EXPECT_TRUE(spine->IsSelfActive());
    EXPECT_FLOAT_EQ(1.0f, GetBoundFloat(bound));
    binding.attribute = CRC32OfString("m_Name");
    EXPECT_EQ(-1, BindFloatCurve(binding, SpineTransform(), bound));
}

TEST_F(CurveBindingTest, ComponentFieldsBindByTheirAttributeHash)
{
    BoundProperty speed;
    ASSERT_EQ(100002, BindFloatCurve(FieldBinding("m_Speed"), SpineTransform(), speed));
    EXPECT_EQ(kBoundKindFloat, speed.kind);
    // The bound location is the address of the field itself, so it is valid only while the
    // component exists.
    EXPECT_EQ(&component->m_Speed, speed.location);
    EXPECT_TRUE(SetBoundFloat(speed, 2.5f));
    EXPECT_FALSE(SetBoundFloat(speed, 2.5f));
    EXPECT_FLOAT_EQ(2.5f, component->m_Speed);

    BoundProperty center;
    ASSERT_EQ(100002, BindFloatCurve(FieldBinding("m_Center.y"), SpineTransform(), center));
    SetBoundFloat(center, 4.0f);
    EXPECT_FLOAT_EQ(4.0f, component->m_Center.y);

    // A boolean field stores 1 only beyond ±0.001.
    BoundProperty flag;
    ASSERT_EQ(100001, BindFloatCurve(FieldBinding("m_Flag"), SpineTransform(), flag));
    struct Case
    {
        float value;
        bool stored;
    };
    // 0.001 itself is not beyond the limit and stores false. After the first case the expected
    // state flips each time (true, false, true), so a write that did nothing would show.
    for (const Case& c : {Case{0.0005f, false}, Case{-0.002f, true}, Case{0.001f, false}, Case{1.0f, true}})
    {
        SCOPED_TRACE(c.value);
        SetBoundFloat(flag, c.value);
        EXPECT_EQ(c.stored, component->m_Flag);
        EXPECT_FLOAT_EQ(c.stored ? 1.0f : 0.0f, GetBoundFloat(flag));
    }
}

TEST_F(CurveBindingTest, RefusedBindingsLeaveNothingBound)
{
    struct Case
    {
        const char* name;
        GenericBinding binding;
    };
    // Each binding below differs in one respect from FieldBinding("m_Speed"), which gives 100002
    // in the test above, so the altered member is what makes BindFloatCurve refuse it.
    GenericBinding integer = FieldBinding("m_Count");
    GenericBinding unknown = FieldBinding("m_Missing");
    GenericBinding floatAsReference = FieldBinding("m_Speed", true);
    GenericBinding customTooHigh = FieldBinding("m_Speed");
    customTooHigh.customType = 25;
    GenericBinding classTooHigh = FieldBinding("m_Speed");
    classTooHigh.classID = 321;
    GenericBinding missingComponent = FieldBinding("m_Speed");
    missingComponent.classID = 23;
    GenericBinding missingHandler = FieldBinding("m_Speed");
    missingHandler.customType = 19;
    const Case cases[] = {{"an int field", integer},
                          {"no such field", unknown},
                          {"a float field under an object-reference curve", floatAsReference},
                          {"custom type 25", customTooHigh},
                          {"class ID 321", classTooHigh},
                          {"no component of the class", missingComponent},
                          {"no handler for the custom type", missingHandler}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoundProperty bound;
        EXPECT_EQ(-1, BindFloatCurve(c.binding, SpineTransform(), bound));
        EXPECT_EQ(kBoundKindNone, bound.kind);
        EXPECT_EQ(nullptr, bound.location);
        BoundProperty reference;
        EXPECT_EQ(-1, BindObjectReferenceCurve(c.binding, SpineTransform(), reference));
        EXPECT_EQ(kBoundKindNone, reference.kind);
    }
}

TEST_F(CurveBindingTest, AnimatorBindingsAreKeptByTheAnimator)
{
    GenericBinding binding;
    binding.classID = 95;
    binding.attribute = CRC32OfString("Spine Front-Back");
    BoundProperty bound;
    EXPECT_EQ(100002, BindFloatCurve(binding, SpineTransform(), bound));
    // A result other than -1 does not mean that there is something to write to: the call returns
    // 100002 here while the kind stays none.
    EXPECT_EQ(kBoundKindNone, bound.kind);
    binding.customType = 8;
    EXPECT_TRUE(IsMuscleBinding(binding));
}

TEST(GenericBindingOrder, TransformsFirstThenByClassAndKind)
{
    auto make = [](uint16_t classID, uint32_t attribute, uint32_t path, uint8_t pptr = 0, uint8_t custom = 0)
    {
        GenericBinding b;
        b.classID = classID;
        b.attribute = attribute;
        b.path = path;
        b.isPPtrCurve = pptr;
        b.customType = custom;
        return b;
    };
    struct Case
    {
        const char* name;
        GenericBinding less, more;
    };
    // Where a higher-ranking member decides, the lower ones often point the other way: in the
    // first case attribute 1 beats 2 although path 9 is above 1, and class 4 precedes class 1 with
    // the larger attribute and path. In the last case 0x80000000 would be negative as a signed
    // number and sort before 1.
    const Case cases[] = {
        {"transforms by attribute before path", make(4, 1, 9), make(4, 2, 1)},
        {"transforms by path", make(4, 1, 1), make(4, 1, 2)},
        {"a transform before class 1", make(4, 3, 9), make(1, 0, 0)},
        {"floats before references", make(23, 5, 5, 0), make(23, 1, 1, 1)},
        {"by custom type", make(25, 5, 5, 0, 21), make(25, 1, 1, 0, 22)},
        {"hashes unsigned", make(23, 0, 1), make(23, 0, 0x80000000u)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(GenericBindingLess(c.less, c.more));
        EXPECT_FALSE(GenericBindingLess(c.more, c.less));
    }
    // A binding can stand for more than one float: 1 and 3 take three values and 2 takes four, so
    // its place in a packed value array is a running sum, not its index.
    EXPECT_EQ(3, BindingValueCount(1));
    EXPECT_EQ(4, BindingValueCount(2));
    EXPECT_EQ(3, BindingValueCount(3));
    EXPECT_EQ(1, BindingValueCount(7));
    EXPECT_TRUE(IsTransformClass(224));
    EXPECT_FALSE(IsTransformClass(25));
}
