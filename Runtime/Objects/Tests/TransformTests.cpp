// Transform hierarchy, change notification, world-space queries and the world matrix cache.

#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A component that records the transform messages its game object receives.
class TransformMessageRecorder : public Zelva::Component
{
    // The class ID 311 ties three places together: this declaration, the class callback registered
    // in RecorderClassHooks, and the handler registration in SetUp. Change it in all of them or in
    // none.
    ZELVA_DECLARE_OBJECT_CLASS(TransformMessageRecorder, "TransformMessageRecorder", Zelva::Component, 311,
                               false, false)
public:
    TransformMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    // Runs the hook from inside the game object's own deactivation, so a test can try hierarchy
    // changes at that moment. An unset hook is skipped, because calling an empty std::function
    // throws.
    void Deactivate(Zelva::DeactivateOperation) override
    {
        if (onDeactivate)
            onDeactivate();
    }
    std::function<void()> onDeactivate;
};

struct Received
{
    std::string object;
    std::string message;
    // The integer payload of the message, or -1 when the message carries no integer. For
    // OnTransformChanged this is the change mask.
    int mask;
};
// One log shared by every recorder, in order of arrival. It has to be global because the handler
// is a plain function without a context object. SetUp, TearDown and Node all clear it.
std::vector<Received> s_Received;

void Record(void* receiver, int messageID, MessageData& data)
{
    // The cast is unchecked. It holds because SetUp registers this handler for class 311 alone, so
    // the receiver is a TransformMessageRecorder.
    auto* recorder = static_cast<TransformMessageRecorder*>(receiver);
    const char* name = "?";
    // Turns the numeric ID back into the message name, so that tests can compare readable strings.
    // An ID without a registered message is logged as "?".
    for (MessageIdentifier* m : MessageIdentifier::GetRegisteredMessages())
        if (m->messageID == messageID)
            name = m->messageName;
    s_Received.push_back({recorder->GetName(), name, data.type == kMessageParamInt ? data.GetInt() : -1});
}

void RegisterRecorderClass()
{
    TransformMessageRecorder::RegisterClass();
}

struct RecorderClassHooks
{
    // Runs during static initialisation, so the callback is in place before a test asks for the
    // class table.
    RecorderClassHooks()
    {
        RegisterInitializeClassCallback(311, &RegisterRecorderClass, nullptr, nullptr, nullptr);
    }
} s_RecorderClassHooks;

// Creates an object with an instance ID but neither resets it nor records it for cleanup. The
// caller has to put it in m_Objects or destroy it.
template <typename T> T* Make()
{
    return static_cast<T*>(
        Object::AllocateAndAssignInstanceID(T::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
}

bool Near(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    // The tolerance applies to each component separately and includes its end point. A NaN
    // component fails the comparison, so it cannot pass as near.
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool SameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-4f)
{
    // A quaternion and its negation describe the same rotation, so the dot product may be 1 or -1
    // and its absolute value is compared with 1. Both arguments need unit length for this to hold.
    return std::fabs(std::fabs(Dot(a, b)) - 1.0f) <= eps;
}

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        objtest::LoggedMessages().clear();
        MessageIdentifier::RegisterBuiltinMessages();
        Zelva::GameObject::InitializeMessageIdentifiers();
        const MessageIdentifier* recorded[] = {&kTransformChanged, &kTransformParentChanged,
                                               &kTransformChildrenChanged, &kBeforeTransformParentChanged};
        // Just these four messages are routed to Record for class 311. Another message would not
        // show up in s_Received until it is added to this list.
        for (const MessageIdentifier* m : recorded)
            Zelva::GameObject::RegisterMessageHandler(311, *m, &Record, m->parameterClassId);
        Zelva::GameObject::InitializeMessageHandlers();
        s_Received.clear();
    }

    void TearDown() override
    {
        // Destroys in reverse order of registration. For a Node that means the game object first,
        // then its transform, then its recorder, and later nodes before earlier ones.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroySingleObject(*it);
        // Messages recorded during the destruction above are dropped too, so they cannot leak into
        // the next test.
        s_Received.clear();
    }

    // A bare transform with no game object: no messages, only the hierarchy and the math.
    Transform* Bare(const Vector3f& position = Vector3f::zero, const Quaternionf& rotation = Quaternionf(),
                    const Vector3f& scale = Vector3f::one)
    {
        Transform* t = Make<Transform>();
        // Registered before any further call, so that TearDown destroys it however the test ends.
        m_Objects.push_back(t);
        t->Reset();
        t->SetLocalTRS(position, rotation, scale);
        return t;
    }

    // A named game object with a transform, and a recorder of its transform messages.
    Transform* Node(const char* name, Transform* parent = nullptr, bool record = true)
    {
        return Node(name, parent, record, nullptr);
    }
    // Writes recorderOut just when a recorder is made. With record set to false the caller's
    // pointer keeps its old value.
    Transform* Node(const char* name, Transform* parent, bool record, TransformMessageRecorder** recorderOut)
    {
        Zelva::GameObject* go = Make<Zelva::GameObject>();
        go->Reset();
        go->SetName(name);
        Transform* t = Make<Transform>();
        t->Reset();
        go->AddComponentInternal(t);
        if (record)
        {
            auto* recorder = Make<TransformMessageRecorder>();
            go->AddComponentInternal(recorder);
            m_Objects.push_back(recorder);
            if (recorderOut != nullptr)
                *recorderOut = recorder;
        }
        m_Objects.push_back(t);
        m_Objects.push_back(go);
        // The recorder is already attached here, so this parenting is logged. The clear below
        // removes it again.
        if (parent != nullptr)
            t->SetParent(parent, Transform::kKeepLocalValues);
        // Empties the whole log, not just the entries of this node. Creating a Node in the middle
        // of a test therefore discards what other objects received, so check earlier messages
        // first.
        s_Received.clear();
        return t;
    }

    // The objects that TearDown destroys. A test must not destroy one of them itself, or it would
    // be destroyed twice.
    std::vector<Object*> m_Objects;
};

// Finds entries by object name, so a test that counts messages needs distinct names for its nodes.
// The masks come back in order of arrival, which lets one comparison check both the values and the
// number of messages.
std::vector<int> MasksOf(const char* object, const char* message)
{
    std::vector<int> masks;
    for (const Received& r : s_Received)
        if (r.object == object && r.message == message)
            masks.push_back(r.mask);
    return masks;
}

int CountOf(const char* object, const char* message)
{
    return static_cast<int>(MasksOf(object, message).size());
}
} // namespace

// The type is a set of bits: 0 for no scale, 1 for uniform, 2 for non-uniform, and 4 added for an
// odd number of negative factors. So (-1, -1, 1) is 2 because the two signs cancel, while (-2, -2,
// -2) is 6: equal negative factors count as non-uniform. The pair 1.00005 and 1.001 brackets the
// tolerance, as the first still counts as 1 and the second does not.
TEST(TransformType, ClassifiesScales)
{
    struct Case
    {
        Vector3f scale;
        int type;
    } cases[] = {
        {{1, 1, 1}, 0},    {{1, 1, 1.00005f}, 0}, {{2, 2, 2}, 1},      {{0.5f, 0.5f, 0.5f}, 1},
        {{-2, -2, -2}, 6}, {{2, 3, -1}, 6},       {{2, 3, 1}, 2},      {{-1, 1, 1}, 6},
        {{-1, -1, 1}, 2},  {{-1, -1, -1}, 6},     {{1, 1, 1.001f}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateTransformTypeOfScale(c.scale), c.type)
            << c.scale.x << "," << c.scale.y << "," << c.scale.z;
}

TEST_F(TransformTest, NewTransformStateAndReset)
{
    Transform* t = Make<Transform>();
    m_Objects.push_back(t);
    EXPECT_TRUE(t->GetChangedFlag());
    // A new transform starts with its position, rotation and scale bits pending, as if all of its
    // values had just changed.
    EXPECT_EQ(t->GetPendingChangeMaskInternal(), 0x0B);
    EXPECT_FALSE(t->IsWorldMatrixCachedInternal());
    EXPECT_EQ(t->GetParent(), nullptr);
    EXPECT_EQ(t->GetChildrenCount(), 0);
    // The child list must use the memory label the transform itself was created with, here the one
    // that Make passes to PRODUCE.
    EXPECT_EQ(t->GetChildrenInternal().get_memory_label(), MemLabelId(kMemBaseObject));
    // Gives Reset something to undo. With the default scale the checks below would pass even if
    // Reset did nothing.
    t->SetLocalScale(Vector3f(3, 3, 3));
    t->Reset();
    EXPECT_EQ(t->GetLocalScale(), Vector3f::one);
    EXPECT_EQ(t->GetLocalPosition(), Vector3f::zero);
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    // The scale type is stored beside the scale, so Reset has to bring it back as well. The scale
    // of 3 had made it uniform.
    EXPECT_EQ(t->GetInternalTransformType(), kNoScaleType);
}

// The father's scale is uniform, so the child's world scale can be kept without shear. A world
// scale of 1 under a father scaled by 2 needs a local scale of 0.5.
TEST_F(TransformTest, SetParentKeepingWorldValuesKeepsWorldPlacementAndSendsParentMask)
{
    Transform* parent = Node("parent");
    parent->SetLocalTRS(Vector3f(3, -2, 5), NormalizeSafe(Quaternionf(0.3f, 0.5f, -0.2f, 0.8f)),
                        Vector3f(2, 2, 2));
    Transform* child = Node("child");
    child->SetLocalTRS(Vector3f(1, 2, 3), NormalizeSafe(Quaternionf(-0.1f, 0.2f, 0.7f, 0.6f)),
                       Vector3f(1, 1, 1));
    // The child has no father yet, so these are its local values. They are taken before the move
    // and serve as the reference after it.
    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    const Vector3f lossy = child->GetWorldScaleLossy();
    s_Received.clear();

    ASSERT_TRUE(child->SetParent(parent, Transform::kKeepWorldValues));
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(Near(child->GetPosition(), position));
    EXPECT_TRUE(SameRotation(child->GetRotation(), rotation));
    EXPECT_TRUE(Near(child->GetWorldScaleLossy(), lossy, 1e-3f));
    // When the world values are kept, the mask holds the parent bit 0x20 alone. Position, rotation
    // and scale bits are absent because the world placement did not move.
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x20});
    EXPECT_EQ(CountOf("child", "OnBeforeTransformParentChanged"), 1);
    EXPECT_EQ(CountOf("child", "OnTransformParentChanged"), 1);
    EXPECT_EQ(CountOf("parent", "OnTransformChildrenChanged"), 1);

    // Without world values the local values stay and the full mask is sent; the old and the
    // new father each hear of their children once.
    Transform* other = Node("other");
    // Compared exactly further down, not with a tolerance: with kKeepLocalValues the stored value
    // must stay untouched instead of being recomputed.
    const Vector3f local = child->GetLocalPosition();
    s_Received.clear();
    ASSERT_TRUE(child->SetParent(other, Transform::kKeepLocalValues));
    EXPECT_EQ(child->GetLocalPosition(), local);
    // 0x2B is the parent bit 0x20 together with 0x0B for position, rotation and scale, since the
    // world placement may now differ.
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x2B});
    EXPECT_EQ(CountOf("parent", "OnTransformChildrenChanged"), 1);
    EXPECT_EQ(CountOf("other", "OnTransformChildrenChanged"), 1);
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    EXPECT_EQ(other->GetChildrenCount(), 1);
}

TEST_F(TransformTest, SetParentRefusals)
{
    Transform* root = Node("root");
    Transform* mid = Node("mid", root);
    Transform* leaf = Node("leaf", mid);

    // The current father: true, and nothing is sent.
    EXPECT_TRUE(leaf->SetParent(mid));
    EXPECT_TRUE(s_Received.empty());
    // Into its own subtree or onto itself: false, nothing changes.
    EXPECT_FALSE(root->SetParent(leaf));
    // A transform counts as part of its own subtree, so this is refused like the cycle above.
    EXPECT_FALSE(mid->SetParent(mid));
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(mid->GetParent(), root);
    EXPECT_TRUE(s_Received.empty());
    // Without parenting messages the local values stay, whatever the other bits say.
    const Vector3f local(4, 5, 6);
    leaf->SetLocalPosition(local);
    root->SetLocalPosition(Vector3f(10, 0, 0));
    s_Received.clear();
    // Combining two enumerators gives an int, which C++ does not convert back to the enum
    // implicitly, hence the cast.
    EXPECT_TRUE(leaf->SetParent(root, static_cast<Transform::SetParentOption>(
                                          Transform::kKeepWorldValues | Transform::kNoParentingMessages)));
    EXPECT_EQ(leaf->GetLocalPosition(), local);
    EXPECT_TRUE(s_Received.empty());
    EXPECT_EQ(leaf->GetParent(), root);
    // The father's (10, 0, 0) plus the local (4, 5, 6).
    EXPECT_TRUE(Near(leaf->GetPosition(), Vector3f(14, 5, 6)));
}

// The index is read as unsigned and clamped to the end, so -1 becomes a huge number and means
// last, not first.
TEST_F(TransformTest, SiblingIndexClampsAsUnsigned)
{
    Transform* parent = Bare();
    Transform* a = Bare();
    Transform* b = Bare();
    Transform* c = Bare();
    for (Transform* t : {a, b, c})
        t->SetParent(parent, Transform::kKeepLocalValues);

    // The rows build on each other, each starting from the order the previous one left. From a, b,
    // c, moving a to 100 gives b, c, a; moving b to -1 then gives c, a, b; and so on to a, c, b.
    // Inserting or reordering rows changes the expected results of those after them.
    struct Case
    {
        Transform* moved;
        int index;
        std::vector<Transform*> order;
    } cases[] = {
        {a, 100, {b, c, a}}, {b, -1, {c, a, b}},         {b, 0, {b, c, a}},
        {a, 1, {b, a, c}},   {b, 0x7FFFFFFF, {a, c, b}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&k - cases));
        k.moved->SetSiblingIndex(k.index);
        std::vector<Transform*> order(parent->begin(), parent->end());
        EXPECT_EQ(order, k.order) << "index " << k.index;
        // GetOrder must agree with the position found by walking the list.
        EXPECT_EQ(k.moved->GetOrder(),
                  static_cast<int>(std::find(k.order.begin(), k.order.end(), k.moved) - k.order.begin()));
    }
    // Relies on the order a, c, b left by the last row. The first child and a transform without a
    // father both have no previous sibling.
    EXPECT_EQ(c->FindPreviousSibling(), a);
    EXPECT_EQ(a->FindPreviousSibling(), nullptr);
    EXPECT_EQ(parent->FindPreviousSibling(), nullptr);
}

TEST_F(TransformTest, SiblingChangesNotify)
{
    Transform* parent = Node("parent");
    Transform* a = Node("a", parent);
    Transform* b = Node("b", parent);
    Transform* c = Node("c", parent);
    // Moving to the index it already holds must stay silent.
    a->SetSiblingIndex(0); // already there
    EXPECT_TRUE(s_Received.empty());
    a->SetAsLastSibling();
    // A new sibling position has its own bit, 0x80, and no placement bits, as nothing moves in the
    // world. The father is the same, yet OnTransformParentChanged is still sent.
    EXPECT_EQ(MasksOf("a", "OnTransformChanged"), std::vector<int>{0x80});
    EXPECT_EQ(CountOf("a", "OnTransformParentChanged"), 1);

    // MoveAfter: no transform makes it first, a non-sibling makes it last.
    c->MoveAfter(nullptr);
    EXPECT_EQ(std::vector<Transform*>(parent->begin(), parent->end()), (std::vector<Transform*>{c, b, a}));
    c->MoveAfter(b);
    EXPECT_EQ(std::vector<Transform*>(parent->begin(), parent->end()), (std::vector<Transform*>{b, c, a}));
    Transform* stranger = Node("stranger");
    // The stranger has no father, so it is no sibling of b, and b goes from the front to the end.
    b->MoveAfter(stranger);
    EXPECT_EQ(std::vector<Transform*>(parent->begin(), parent->end()), (std::vector<Transform*>{c, a, b}));
    s_Received.clear();
    parent->MoveAfter(a); // a lies below the parent: nothing happens
    EXPECT_TRUE(s_Received.empty());
}

// Descendants receive what the change means for them, plus the bit 0x100 that marks it as coming
// from an ancestor. Turning the root is 0x02 for the root itself but 0x103 below it, because a
// descendant both moves and turns in the world.
TEST_F(TransformTest, ChangeMasksPropagateToDescendants)
{
    Transform* root = Node("root");
    Transform* child = Node("child", root);
    Transform* grandchild = Node("grandchild", child);
    Transform* quiet = Node("quiet", root, false);
    // The flag is set on a new transform, so it has to be lowered first for the later check to
    // show that the root's change raised it.
    quiet->SetChangedFlag(false);

    root->SetLocalRotation(NormalizeSafe(Quaternionf(0, 0.5f, 0, 1)));
    EXPECT_EQ(MasksOf("root", "OnTransformChanged"), std::vector<int>{0x02});
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x103});
    EXPECT_EQ(MasksOf("grandchild", "OnTransformChanged"), std::vector<int>{0x103});
    // Without handlers: no message, but the changed flag is set.
    EXPECT_TRUE(quiet->GetChangedFlag());

    // A child with pending changes of its own: the ancestor bit is cleared for it only.
    s_Received.clear();
    // Leaves the scale bit pending on the child without sending it. The next change that passes
    // through the child has to deliver it.
    child->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    EXPECT_EQ(child->GetPendingChangeMaskInternal(), kScaleChanged);
    root->SetLocalPosition(Vector3f(1, 0, 0));
    // The child's pending scale bit 0x08 is merged with the incoming position bit 0x01 into one
    // message, and nothing stays pending. The grandchild gets the same two bits with 0x100 added,
    // as it has no changes of its own.
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x09 | 0x01});
    EXPECT_EQ(MasksOf("grandchild", "OnTransformChanged"), std::vector<int>{0x109});
    EXPECT_EQ(child->GetPendingChangeMaskInternal(), 0);

    // Pending changes reach the handlers through the modified-transforms pass.
    s_Received.clear();
    grandchild->SetLocalPositionOnCompareWithoutNotification(grandchild->GetLocalPosition()); // no change
    EXPECT_EQ(grandchild->GetPendingChangeMaskInternal(), 0);
    // Negating all four components leaves the rotation the same, so the comparison must go by
    // rotation and not by component.
    grandchild->SetLocalRotationOnCompareWithoutNotification(
        -grandchild->GetLocalRotation()); // same rotation
    EXPECT_EQ(grandchild->GetPendingChangeMaskInternal(), 0);
    // A real change: the bit is recorded, but nothing is sent until the pass below runs.
    grandchild->SetLocalPositionOnCompareWithoutNotification(Vector3f(0, 3, 0));
    EXPECT_TRUE(s_Received.empty());
    // Started at the root, the pass reaches the pending grandchild two levels down. The root has
    // nothing pending and therefore hears nothing. The grandchild's mask lacks 0x100 because the
    // change is its own.
    root->SendTransformChangedToModifiedTransforms();
    EXPECT_EQ(MasksOf("grandchild", "OnTransformChanged"), std::vector<int>{0x01});
    EXPECT_EQ(CountOf("root", "OnTransformChanged"), 0);
}

TEST_F(TransformTest, LocalSettersSendOnlyRealChanges)
{
    Transform* t = Node("t");
    // These are the values Node left in place, so neither setter may send anything.
    t->SetLocalScale(Vector3f::one);
    t->SetLocalPosition(Vector3f::zero);
    EXPECT_TRUE(s_Received.empty());
    t->SetLocalScale(Vector3f(2, 1, 1));
    // The mask is not an exact list of what differs. A changed scale is reported as 0x0B, with
    // position and rotation, and below SetLocalTRS reports 0x03 although the position alone was
    // changed.
    EXPECT_EQ(MasksOf("t", "OnTransformChanged"), std::vector<int>{0x0B});
    EXPECT_EQ(t->GetInternalTransformType(), kNonUniformScaleType);
    s_Received.clear();
    t->SetLocalTRS(Vector3f(1, 0, 0), t->GetLocalRotation(), t->GetLocalScale());
    EXPECT_EQ(MasksOf("t", "OnTransformChanged"), std::vector<int>{0x03});
    s_Received.clear();
    t->SetLocalTRS(Vector3f(1, 0, 0), t->GetLocalRotation(), t->GetLocalScale());
    EXPECT_TRUE(s_Received.empty());
    // A zero axis has no direction to turn around, so the safe forms must leave the transform
    // alone and send nothing.
    t->RotateAroundLocalSafe(Vector3f::zero, 1.0f);
    t->RotateAroundSafe(Vector3f::zero, 1.0f);
    EXPECT_TRUE(s_Received.empty());
    // The axis has length 2 and the angle is half a turn in radians. A correct result shows that
    // the length of the axis does not affect the rotation.
    t->RotateAroundLocalSafe(Vector3f(0, 2, 0), 3.14159265f);
    EXPECT_EQ(MasksOf("t", "OnTransformChanged"), std::vector<int>{0x02});
    // Half a turn around y maps x to -x. The local scale of (2, 1, 1) is still set, so a result of
    // length 1 also shows that directions ignore scale.
    EXPECT_TRUE(Near(t->TransformDirection(Vector3f(1, 0, 0)), Vector3f(-1, 0, 0)));
}

TEST_F(TransformTest, WorldQueries)
{
    Transform* root = Bare(Vector3f(5, 0, 0));
    EXPECT_EQ(root->GetPosition(), Vector3f(5, 0, 0));
    Matrix4x4f rootMatrix;
    EXPECT_EQ(root->CalculateTransformMatrix(rootMatrix), kNoScaleType);
    EXPECT_EQ(rootMatrix.GetPosition(), Vector3f(5, 0, 0));

    Transform* scaled = Bare(Vector3f(1, 2, 3), Quaternionf(), Vector3f(2, 2, 2));
    Transform* child = Bare(Vector3f(1, 0, 0));
    child->SetParent(scaled, Transform::kKeepLocalValues);
    // The father's scale applies to the child's offset before the father's position is added: 1 +
    // 2 * 1 = 3 on x, while y and z stay at 2 and 3.
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(3, 2, 3)));
    EXPECT_TRUE(Near(scaled->InverseTransformPoint(Vector3f(3, 2, 3)), Vector3f(1, 0, 0)));
    // Vectors take the scale but not the translation, so (0, 1, 0) becomes (0, 2, 0) without the
    // father's (1, 2, 3) being added.
    EXPECT_TRUE(Near(scaled->TransformVector(Vector3f(0, 1, 0)), Vector3f(0, 2, 0)));
    EXPECT_TRUE(Near(scaled->InverseTransformVector(Vector3f(0, 2, 0)), Vector3f(0, 1, 0)));
    Matrix4x4f m;
    // The child has no scale of its own. The uniform type comes from its father, as the type
    // describes the whole chain.
    EXPECT_EQ(child->CalculateTransformMatrix(m), kUniformScaleType);
    const Matrix4x4f inverse = child->GetWorldToLocalMatrix();
    // The child's world position is the origin of its local space, so the inverse has to map it to
    // zero.
    EXPECT_TRUE(Near(inverse.MultiplyPoint3(Vector3f(3, 2, 3)), Vector3f::zero));
    // A zero scale factor maps that component to 0 instead of dividing by zero.
    Transform* flat = Bare(Vector3f::zero, Quaternionf(), Vector3f(1, 0, 1));
    const Vector3f back = flat->InverseTransformPoint(Vector3f(4, 7, 2));
    EXPECT_TRUE(Near(back, Vector3f(4, 0, 2)));

    // Rotations: setting a world rotation under a rotated father reads back the same.
    Transform* turned = Bare(Vector3f::zero, NormalizeSafe(Quaternionf(0.2f, 0.7f, 0.1f, 0.6f)));
    Transform* spun = Bare();
    spun->SetParent(turned, Transform::kKeepLocalValues);
    const Quaternionf wanted = NormalizeSafe(Quaternionf(-0.4f, 0.1f, 0.3f, 0.8f));
    // The local rotation has to be worked out relative to the turned father. Storing the wanted
    // value directly would read back with the father's rotation added.
    spun->SetRotation(wanted);
    EXPECT_TRUE(SameRotation(spun->GetRotation(), wanted));
    spun->SetPosition(Vector3f(1, 2, 3));
    EXPECT_TRUE(Near(spun->GetPosition(), Vector3f(1, 2, 3)));
    // The point the transform needs to be at for its local (1, 0, 0) to land on (9, 9, 9).
    spun->SetPositionWithLocalOffset(Vector3f(9, 9, 9), Vector3f(1, 0, 0));
    // Checks the landing point instead of the transform's own position, which differs from it by
    // the rotated offset.
    EXPECT_TRUE(Near(spun->TransformPoint(Vector3f(1, 0, 0)), Vector3f(9, 9, 9)));

    // A chain without scale has an identity scale delta.
    Matrix4x4f delta;
    spun->CalculateTransformMatrixScaleDelta(delta);
    EXPECT_TRUE(delta.IsIdentity());
    // The father's uniform scale of 2 remains on the diagonal once rotation and translation are
    // taken out.
    child->CalculateTransformMatrixScaleDelta(delta);
    EXPECT_NEAR(delta.Get(0, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(delta.Get(1, 1), 2.0f, 1e-5f);
}

// Each mirrored father flips the sign of the determinant, so two of them cancel and three do not.
// The leaf has a scale of one, so its bit comes from its ancestors alone.
TEST_F(TransformTest, OddNegativeBitFollowsParity)
{
    for (int negatives : {2, 3})
    {
        Transform* father = nullptr;
        for (int i = 0; i < negatives; ++i)
        {
            Transform* t = Bare(Vector3f::zero, Quaternionf(), Vector3f(-1, 1, 1));
            if (father != nullptr)
                t->SetParent(father, Transform::kKeepLocalValues);
            father = t;
        }
        Transform* leaf = Bare();
        leaf->SetParent(father, Transform::kKeepLocalValues);
        Matrix4x4f m;
        const int type = leaf->CalculateTransformMatrix(m);
        EXPECT_EQ((type & kOddNegativeScaleType) != 0, negatives == 3) << negatives;
        EXPECT_EQ(type & kUniformScaleType, 0);
        Vector3f p;
        Quaternionf q;
        // This route returns the type without building a matrix for the caller, and must agree
        // with the matrix route bit for bit.
        EXPECT_EQ(leaf->GetPositionAndRotationWithTransformType(p, q), type);
        // Ties the bit to the geometry: a negative determinant means that the matrix mirrors.
        EXPECT_EQ(m.GetDeterminant() < 0.0, negatives == 3);
    }
}

TEST_F(TransformTest, DeepChainMatrixMatchesStepwiseProductAndCachesTheNamedTransforms)
{
    for (bool sse : {true, false})
    {
        // The setting is shared by the whole process, so it is put back at the end of each round.
        // The checks in between are EXPECT and not ASSERT, because a failed ASSERT would return
        // early and skip that.
        const bool saved = MatrixMultiply::UsesSSE();
        MatrixMultiply::SetUsesSSE(sse);
        std::vector<Transform*> chain; // chain[0] is the root
        // Forty levels go past the 32 that get cached, so the test covers cached and uncached
        // ancestors. Every seventh transform, starting with index 3, has a slightly non-uniform
        // scale, so that scale has to be carried along the chain too.
        for (int i = 0; i < 40; ++i)
        {
            const float f = static_cast<float>(i);
            Transform* t = Bare(Vector3f(0.5f + 0.01f * f, -0.2f, 0.1f * std::sin(f)),
                                NormalizeSafe(Quaternionf(0.05f * std::cos(f), 0.03f, 0.02f * f, 1.0f)),
                                i % 7 == 3 ? Vector3f(1.01f, 0.99f, 1.0f) : Vector3f::one);
            if (!chain.empty())
                t->SetParent(chain.back(), Transform::kKeepLocalValues);
            chain.push_back(t);
        }
        // The reference result, built from the root down by multiplying each local matrix on the
        // right.
        Matrix4x4f expected;
        for (size_t i = 0; i < chain.size(); ++i)
        {
            Matrix4x4f local;
            local.SetTRS(chain[i]->GetLocalPosition(), chain[i]->GetLocalRotation(),
                         chain[i]->GetLocalScale());
            expected = i == 0 ? local : expected;
            if (i > 0)
                MultiplyMatrices4x4(&expected, &local, &expected);
        }
        // The second pass starts with every cache cleared by the first, and so checks that a
        // rebuilt matrix is as good as a fresh one.
        for (int pass = 0; pass < 2; ++pass)
        {
            Matrix4x4f got;
            chain.back()->CalculateTransformMatrix(got);
            EXPECT_TRUE(MatricesEqualWithin(got, expected, 1e-4f)) << "sse " << sse << " pass " << pass;
            // From below: the 31 lowest and the 32nd are cached, nothing else.
            for (int fromBelow = 1; fromBelow <= 40; ++fromBelow)
            {
                // Counting from below, 1 is the leaf chain[39] and 32 is chain[8]. So chain[8] to
                // chain[39] are cached, and chain[0] to chain[7], nearest the root, are not.
                const bool cached = chain[40 - fromBelow]->IsWorldMatrixCachedInternal();
                EXPECT_EQ(cached, fromBelow <= 31 || fromBelow == 32) << fromBelow << " pass " << pass;
            }
            // Cached read gives the same; then start over from a dirty root.
            Matrix4x4f again;
            chain.back()->CalculateTransformMatrix(again);
            // Compared byte for byte, since a cached read has to return the stored matrix and not
            // a recomputed one that is merely close.
            EXPECT_EQ(std::memcmp(again.m_Data, got.m_Data, sizeof(got.m_Data)), 0);
            // Marking the root dirty has to reach all forty transforms, because each cached world
            // matrix below depends on it.
            chain.front()->SetCacheDirty();
            for (Transform* t : chain)
                EXPECT_FALSE(t->IsWorldMatrixCachedInternal());
        }
        MatrixMultiply::SetUsesSSE(saved);
    }
}

TEST_F(TransformTest, ConsistencyRepairOfChildLists)
{
    Transform* parent = Node("parent");
    Transform* child = Node("child", parent);
    Transform* stranger = Node("stranger");
    // Writes to the list directly, past SetParent, to build states that normal calls would refuse.
    // It then holds the child three times, a null entry, and a stranger whose father link does not
    // point here.
    Transform::TransformComList& list = parent->GetChildrenInternal();
    list.push_back(child);
    list.push_back(child);
    list.push_back(nullptr);
    list.push_back(stranger);
    // Before the repair a null entry (a child that failed to load) is stepped over.
    parent->SetLocalPosition(Vector3f(0, 9, 0));
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(0, 9, 0)));
    EXPECT_EQ(FindRelativeTransformWithPath(*parent, "missing", false), nullptr);
    EXPECT_EQ(FindTransformByName(*parent, "missing"), nullptr);
    // Cleared so that the counts below cover the messages of CheckConsistency alone.
    objtest::LoggedMessages().clear();
    parent->CheckConsistency();
    // An ASSERT, because the next line reads child 0 and needs it to exist.
    ASSERT_EQ(parent->GetChildrenCount(), 1);
    EXPECT_EQ(&parent->GetChild(0), child);
    const std::vector<std::string>& logged = objtest::LoggedMessages();
    auto count = [&](const char* text)
    {
        return std::count_if(logged.begin(), logged.end(),
                             [&](const std::string& s) { return s.find(text) != std::string::npos; });
    };
    // The two surplus links are reported once, not once per link.
    EXPECT_EQ(
        count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
              "links from parent"),
        1);
    EXPECT_EQ(count("CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(count("CheckConsistency: Transform child has another parent"), 1);

    // A child missing from its father's list is put back; non-finite values become 0.
    parent->GetChildrenInternal().clear();
    // The child still names its father, but the father's list is empty. The broken values go in
    // without sending anything, and CheckConsistency then has to repair both at once: NAN and
    // INFINITY become 0 while the finite 1 stays.
    child->SetLocalPositionWithoutNotification(Vector3f(NAN, 1, INFINITY));
    child->CheckConsistency();
    EXPECT_EQ(parent->GetChildrenCount(), 1);
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 1, 0));
}

// The tree holds two transforms named "b": one directly below the root, and one below "a" that
// owns "deep". This shows which of them each lookup picks.
TEST_F(TransformTest, PathLookups)
{
    Transform* root = Node("root", nullptr, false);
    Transform* a = Node("a", root, false);
    Transform* b = Node("b", root, false);
    Transform* ab = Node("ab", a, false);
    Transform* b2 = Node("b", a, false);
    Transform* deep = Node("deep", b2, false);

    // An empty path is the start itself, and ".." above the root gives null. "b/deep" fails
    // because each component is matched among direct children: it takes the root's own "b" and
    // does not go back to try the other one. "..x" is treated as a name, not as a step up.
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* result;
    } cases[] = {
        {root, "", root},         {root, "..", nullptr}, {a, "..", root},        {a, "../b", b},
        {root, "a/b/deep", deep}, {root, "a/ab", ab},    {root, "a/a", nullptr}, {root, "b/deep", nullptr},
        {root, "..x", nullptr},   {ab, "../../b", b},    {root, "a", a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRelativeTransformWithPath(*c.from, c.path, false), c.result) << c.path;

    // Without a base the path starts with the name of the topmost transform. With a base, that
    // base's own name is left out, so a transform relative to itself gives an empty string.
    EXPECT_EQ(CalculateTransformPath(*deep, nullptr), "root/a/b/deep");
    EXPECT_EQ(CalculateTransformPath(*deep, a), "b/deep");
    EXPECT_EQ(CalculateTransformPath(*a, a), "");
    EXPECT_EQ(FindTransformByName(*root, "b"), b2); // pre-order: a's subtree before b
    EXPECT_EQ(FindTransformByName(*root, "nothing"), nullptr);
    // The root has depth 0, so "deep" is at 3.
    EXPECT_EQ(GetTransformDepth(*deep), 3);
    EXPECT_EQ(&deep->GetRoot(), root);
    EXPECT_TRUE(IsChildOrSameTransform(*deep, *a));
    EXPECT_FALSE(IsChildOrSameTransform(*a, *deep));
}

TEST_F(TransformTest, PathLookupStopsAtTheNestingLimit)
{
    // A chain deeper than the limit: a path through all of it gives null, a shorter one works.
    std::vector<Transform*> chain{Bare()};
    // Together with the first transform this makes kMaxPathNesting + 2 of them, so the leaf has
    // kMaxPathNesting + 1 ancestors. The path that is one step too long would still end at an
    // existing transform, and null can therefore come from the limit alone.
    for (int i = 0; i < Transform::kMaxPathNesting + 1; ++i)
    {
        Transform* t = Bare();
        t->SetParent(chain.back(), Transform::kKeepLocalValues);
        chain.push_back(t);
    }
    // Each ".." component is one nested call: 2000 of them still resolve, 2001 give null.
    auto upwards = [](int components)
    {
        // Joins the given number of ".." components with slashes, so 3 gives "../../..". The count
        // must be at least 1.
        std::string path = "..";
        for (int i = 1; i < components; ++i)
            path += "/..";
        return path;
    };
    const size_t leaf = chain.size() - 1;
    EXPECT_EQ(FindRelativeTransformWithPath(*chain[leaf], upwards(11).c_str(), false), chain[leaf - 11]);
    EXPECT_EQ(FindRelativeTransformWithPath(*chain[leaf], upwards(Transform::kMaxPathNesting).c_str(), false),
              chain[leaf - Transform::kMaxPathNesting]);
    EXPECT_EQ(
        FindRelativeTransformWithPath(*chain[leaf], upwards(Transform::kMaxPathNesting + 1).c_str(), false),
        nullptr);
}

TEST(TransformEditorValues, SnapsNearIntegers)
{
    // Values very close to a whole number snap to it, and 1.5 is left alone. At 1.0e8 neighbouring
    // floats lie 8 apart, so the value is already whole and must come through unchanged.
    struct Case
    {
        float in, out;
    } cases[] = {{2.000004f, 2.0f}, {-0.999995f, -1.0f}, {1.5f, 1.5f},
                 {3e-8f, 0.0f},     {1.0e8f, 1.0e8f},    {-7.0f, -7.0f}};
    objtest::EnsureClassTable();
    for (const Case& c : cases)
    {
        Transform* t = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        t->Reset();
        t->SetLocalPositionWithoutNotification(Vector3f(c.in, 0, 0));
        t->SetLocalScaleWithoutNotification(Vector3f(1, c.in, 1));
        t->MakeEditorValuesLookNice();
        // Compared exactly, because a tolerance would accept the values that were not snapped.
        EXPECT_EQ(t->GetLocalPosition().x, c.out) << c.in;
        EXPECT_EQ(t->GetLocalScale().y, c.out) << c.in;
        // This test does not use the fixture, so it has to destroy each transform itself.
        Object::DestroySingleObject(t);
    }
}

TEST_F(TransformTest, LoadResetAndRemovalNotifications)
{
    Transform* parent = Node("parent");
    Transform* child = Node("child", parent);
    child->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Loading adds the bit 0x40 to the full 0x0B.
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x4B});
    s_Received.clear();
    child->AwakeFromLoad(kActivateAwakeFromLoad); // other modes add nothing
    EXPECT_TRUE(s_Received.empty());
    child->Reset();
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x0B});

    // Broadcast reaches the subtree in pre-order; the before-parenting message too.
    s_Received.clear();
    MessageData none;
    parent->BroadcastMessageAny(kTransformChildrenChanged, none);
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(s_Received.size(), 2u);
    EXPECT_EQ(s_Received[0].object, "parent");
    EXPECT_EQ(s_Received[1].object, "child");
    s_Received.clear();
    parent->SendBeforeParentingChanged();
    EXPECT_EQ(CountOf("parent", "OnBeforeTransformParentChanged"), 1);
    EXPECT_EQ(CountOf("child", "OnBeforeTransformParentChanged"), 1);

    // Removal takes the child out of the list and keeps its father link for the destroyer.
    s_Received.clear();
    child->RemoveFromParent(true);
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(MasksOf("child", "OnTransformChanged"), std::vector<int>{0x20});
    EXPECT_EQ(CountOf("parent", "OnTransformChildrenChanged"), 1);
    // RemoveFromParent(true) leaves a one-sided link: the child still names a father that no
    // longer lists it. It is dropped here before TearDown destroys the two.
    child->GetParentPtrInternal() = nullptr;
}

TEST_F(TransformTest, SetParentRefusedWhileDestroyingOrActivating)
{
    Transform* parent = Node("parent");
    Transform* child = Node("child");
    // From here on the parent's game object counts as being destroyed. The refusal is silent,
    // unlike the one further down, which logs an error.
    parent->GetGameObjectPtr()->WillDestroyGameObject();
    objtest::LoggedMessages().clear();
    EXPECT_FALSE(child->SetParent(parent));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(objtest::LoggedMessages().empty());

    // While a game object deactivates, re-parenting under it is refused with the error.
    TransformMessageRecorder* recorder = nullptr;
    Transform* host = Node("host", nullptr, true, &recorder);
    Transform* mover = Node("mover");
    host->GetGameObjectPtr()->Activate();
    // Starts as true, so the test also fails if the hook does not run at all.
    bool result = true;
    // The attempt is made from within Deactivate, while the host is halfway through its change of
    // state.
    recorder->onDeactivate = [&] { result = mover->SetParent(host); };
    host->GetGameObjectPtr()->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(result);
    EXPECT_EQ(mover->GetParent(), nullptr);
    const std::vector<std::string>& logged = objtest::LoggedMessages();
    EXPECT_NE(
        std::find_if(logged.begin(), logged.end(),
                     [](const std::string& s)
                     {
                         return s.find("Cannot change GameObject hierarchy while activating or deactivating "
                                       "the parent.") != std::string::npos;
                     }),
        logged.end());
}

TEST_F(TransformTest, ActivePathLookup)
{
    Transform* level = Node("Level", nullptr, false);
    Transform* door = Node("Door", level, false);
    Transform* handle = Node("Handle", door, false);
    Transform* hidden = Node("Hidden", nullptr, false);
    // Activates every object on the path. Hidden stays inactive so that its lookup by name has to
    // fail.
    for (Transform* t : {level, door, handle})
        t->GetGameObjectPtr()->Activate();
    (void)hidden;

    EXPECT_EQ(FindActiveTransformWithPath("Level"), level);
    EXPECT_EQ(FindActiveTransformWithPath("Level/Door/Handle"), handle);
    EXPECT_EQ(FindActiveTransformWithPath("/Level/Door"), door);
    EXPECT_EQ(FindActiveTransformWithPath("Door/Handle"), handle); // any active object may start the path
    EXPECT_EQ(FindActiveTransformWithPath("/Door"), nullptr);      // root-only
    EXPECT_EQ(FindActiveTransformWithPath("Hidden"), nullptr);     // not active
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);
    // A leading slash makes even a relative lookup start at the top, so the search does not depend
    // on the handle's place in the tree.
    EXPECT_EQ(FindRelativeTransformWithPath(*handle, "/Level", false), level);
}

TEST_F(TransformTest, WorldScaleEulerAndMatrixForms)
{
    // The rotation is 45 degrees around y, as the sine and cosine of half the angle are 0.3827 and
    // 0.9239.
    Transform* parent =
        Bare(Vector3f(1, 2, 3), NormalizeSafe(Quaternionf(0, 0.38268343f, 0, 0.9238795f)), Vector3f(2, 2, 2));
    Transform* child = Bare(Vector3f(1, 0, 0), Quaternionf(), Vector3f(1, 3, 1));
    child->SetParent(parent, Transform::kKeepLocalValues);
    // With an unrotated child the factors multiply per axis: 2 * (1, 3, 1) = (2, 6, 2).
    EXPECT_TRUE(Near(child->GetWorldScaleLossy(), Vector3f(2, 6, 2)));

    // Setting the world rotation-and-scale matrix recomputes the local scale only.
    Matrix3x3f wanted = parent->GetWorldRotationAndScale();
    // The matrix is the father's own, scaled further per axis. Taking the father back out leaves
    // exactly these three factors as the child's local scale.
    wanted.Scale(Vector3f(0.5f, 4.0f, 1.5f));
    const Quaternionf rotation = child->GetLocalRotation();
    child->SetWorldRotationAndScale(wanted);
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(0.5f, 4.0f, 1.5f)));
    EXPECT_EQ(child->GetLocalRotation(), rotation);
    EXPECT_EQ(child->GetInternalTransformType(), kNonUniformScaleType);

    // Euler angles in degrees round-trip through the local rotation.
    child->SetLocalEulerAngles(Vector3f(30, 45, 60));
    EXPECT_TRUE(Near(child->GetLocalEulerAngles(), Vector3f(30, 45, 60), 1e-3f));

    // Without scale: rotation and translation of the world placement only.
    Matrix4x4f noScale;
    child->CalculateTransformMatrixDisableScale(noScale);
    EXPECT_TRUE(Near(noScale.GetPosition(), child->GetPosition()));
    // The child's x axis is scaled by its own factor and by its father's, so a length of 1 shows
    // that both were removed.
    EXPECT_NEAR(Magnitude(noScale.GetAxisX()), 1.0f, 1e-5f);
    Matrix4x4f product;
    const Matrix4x4f toLocal = child->GetWorldToLocalMatrixNoScale();
    const Matrix4x4f toWorld = child->GetLocalToWorldMatrixNoScale();
    MultiplyMatrices4x4(&toLocal, &toWorld, &product);
    EXPECT_TRUE(product.IsIdentity(1e-4f));

    // Splitting a world matrix: scale part times placement part gives it back.
    Matrix4x4f world = child->GetLocalToWorldMatrix();
    // Kept as a copy because CalculateScaleOnlyMatrix rewrites its first argument, leaving the
    // placement part in it.
    const Matrix4x4f original = world;
    Matrix4x4f scaleOnly;
    child->CalculateScaleOnlyMatrix(world, scaleOnly);
    // The scale part stands on the right, so it applies to a point before the rotation and
    // translation do. Swapping the factors would give another matrix.
    MultiplyMatrices4x4(&world, &scaleOnly, &product);
    EXPECT_TRUE(MatricesEqualWithin(product, original, 1e-4f));

    // The cached world matrix maps like TransformPoint and inverts like the uncached inverse.
    const Vector3f p(0.3f, -2.0f, 5.0f);
    EXPECT_TRUE(Near(original.MultiplyPoint3(p), child->TransformPoint(p)));
    EXPECT_TRUE(Near(child->GetWorldToLocalMatrix().MultiplyPoint3(child->TransformPoint(p)), p));
}

TEST_F(TransformTest, WorldSettersMasksAndSilentForms)
{
    Transform* parent = Node("parent");
    parent->SetLocalTRS(Vector3f(1, 1, 1), NormalizeSafe(Quaternionf(0, 0, 0.38268343f, 0.9238795f)),
                        Vector3f(2, 2, 2));
    Transform* t = Node("t", parent);
    const Vector3f p(4, -1, 2);
    const Quaternionf q = NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));

    t->SetPositionAndRotation(p, q);
    // Position and rotation arrive as one message with both bits, not as two messages.
    EXPECT_EQ(MasksOf("t", "OnTransformChanged"), std::vector<int>{0x03});
    EXPECT_TRUE(Near(t->GetPosition(), p));
    EXPECT_TRUE(SameRotation(t->GetRotation(), q));
    s_Received.clear();
    t->SetPosition(p); // the same world position: compared, nothing sent
    EXPECT_TRUE(s_Received.empty());

    // The silent world forms record no pending bit and leave the cache alone.
    Matrix4x4f before;
    // Fills the cache, so that the later check can show that the silent setters left it valid.
    t->CalculateTransformMatrix(before);
    t->SetPositionAndRotationWithoutNotification(Vector3f(0, 0, 0), Quaternionf());
    t->SetPositionWithoutNotification(Vector3f(7, 7, 7));
    t->SetRotationWithoutNotification(q);
    EXPECT_EQ(t->GetPendingChangeMaskInternal(), 0);
    EXPECT_TRUE(t->IsWorldMatrixCachedInternal());
    EXPECT_TRUE(s_Received.empty());
    // Returns the new position although the world matrix cached earlier still counts as valid, so
    // GetPosition works from the local values and not from that matrix.
    EXPECT_TRUE(Near(t->GetPosition(), Vector3f(7, 7, 7)));

    // Copying the local values copies the type, nothing is sent, nothing else changes.
    Transform* source = Bare(Vector3f(1, 2, 3), q, Vector3f(-1, 2, 2));
    t->CopyTRSNoNotification(*source);
    EXPECT_EQ(t->GetLocalScale(), Vector3f(-1, 2, 2));
    // One negative factor is an odd number, so the mirror bit joins the non-uniform bit.
    EXPECT_EQ(t->GetInternalTransformType(), kNonUniformScaleType | kOddNegativeScaleType);
    EXPECT_EQ(t->GetParent(), parent);
    EXPECT_TRUE(s_Received.empty());

    // Child-list helpers: Find, ClearChild, ClearChildrenParentPointer.
    EXPECT_EQ(parent->Find(t), parent->begin());
    EXPECT_EQ(parent->Find(source), parent->end());
    // The link between father and child is stored on both sides. This call clears the children's
    // side and leaves the list as it was, while ClearChild below takes the entry out of the list.
    // Detaching a child fully needs both.
    parent->ClearChildrenParentPointer();
    EXPECT_EQ(t->GetParent(), nullptr);
    EXPECT_EQ(parent->GetChildrenCount(), 1);
    parent->ClearChild(t);
    EXPECT_EQ(parent->GetChildrenCount(), 0);
}
