#include "Runtime/Objects/BaseClasses/UserList.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace gotest;

namespace
{
// What each receiving component does when the message reaches it, and the order of arrival.
std::map<Object*, std::function<void()>>& Reactions()
{
    static std::map<Object*, std::function<void()>> reactions;
    return reactions;
}
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}
void OnMessage(void* receiver, int, MessageData&)
{
    auto* component = static_cast<TestComponent*>(receiver);
    Received().push_back(component->Tag());
    auto found = Reactions().find(component);
    if (found != Reactions().end())
        found->second();
}

class UserListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BeginMessageRegistration();
        Zelva::GameObject::RegisterMessageHandler(kTestComponentA, kDidModifyMotion, &OnMessage, 0);
        Zelva::GameObject::InitializeMessageHandlers();
        Reactions().clear();
        Received().clear();
    }
    void TearDown() override
    {
        for (TestComponent* c : m_Made)
            Object::DestroySingleObject(c);
    }
    TestComponent* Target(const char* tag, ClassIDType classID = kTestComponentA)
    {
        m_Made.push_back(NewComponent(classID, tag));
        return m_Made.back();
    }
    std::vector<TestComponent*> m_Made;
};

// Checks the two-sided invariant of every entry of the list.
void ExpectConsistent(const UserList& list)
{
    for (int k = 0; k < list.GetSize(); ++k)
    {
        const UserListBase::Entry other = list.GetEntryInOther(k);
        EXPECT_EQ(other.other, &list) << k;
        EXPECT_EQ(other.indexInOther, k) << k;
    }
}
} // namespace

TEST_F(UserListTest, AddingANodeMovesItAndRemovalFixesTheMovedPartner)
{
    UserList first(Target("first")), second(Target("second"));
    UserListNode a(Target("a")), b(Target("b")), c(Target("c"));
    first.AddUser(a);
    first.AddUser(b);
    first.AddUser(c);
    ASSERT_EQ(first.GetSize(), 3);

    // a moves to the other list: c takes its place in the first one and learns index 0.
    second.AddUser(a);
    EXPECT_EQ(first.GetSize(), 2);
    EXPECT_EQ(a.GetList(), &second);
    EXPECT_EQ(a.GetIndex(), 0);
    EXPECT_EQ(c.GetIndex(), 0);
    EXPECT_EQ(first.GetEntry(0).other, &c);
    ExpectConsistent(first);
    ExpectConsistent(second);

    b.Clear();
    EXPECT_FALSE(b.IsInList());
    EXPECT_EQ(b.GetIndex(), -1);
    EXPECT_EQ(first.GetSize(), 1);

    // Re-adding to the same list keeps one entry.
    first.AddUser(c);
    EXPECT_EQ(first.GetSize(), 1);
    ExpectConsistent(first);
}

TEST_F(UserListTest, ClearingALinkedListFixesThePartnersMovedEntry)
{
    UserList a(Target("a")), b(Target("b")), other(Target("other"));
    UserListNode node(Target("node"));
    b.AddUser(a);     // b[0] <-> a[0]
    b.AddUser(other); // b[1] <-> other[0]
    a.AddUser(node);
    a.AddUser(b); // a second link between a and b: b[2] <-> a[2]
    ASSERT_EQ(b.GetSize(), 3);

    a.Clear();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_FALSE(node.IsInList());
    // b keeps only its link to other, whose back-reference follows the moves.
    ASSERT_EQ(b.GetSize(), 1);
    EXPECT_EQ(b.GetEntry(0).other, &other);
    ExpectConsistent(b);
    ExpectConsistent(other);

    // A list is not linked to itself.
    other.AddUser(other);
    EXPECT_EQ(other.GetSize(), 1);
}

TEST_F(UserListTest, DestroyingEitherEndUnlinksIt)
{
    UserList list(Target("list"));
    {
        UserListNode gone(Target("gone"));
        UserList goneList(Target("goneList"));
        list.AddUser(gone);
        list.AddUser(goneList);
    }
    EXPECT_EQ(list.GetSize(), 0);
    UserListNode node(Target("node"));
    {
        UserList owner(Target("owner"));
        owner.AddUser(node);
    }
    EXPECT_FALSE(node.IsInList());
}

TEST_F(UserListTest, SendMessageReachesEveryUserWhileHandlersUnlink)
{
    UserList list(Target("list"));
    // The message is handled by class A only; B is linked but ignored.
    UserListNode n0(Target("n0")), n1(Target("n1")), n2(Target("n2")), n3(Target("n3"));
    UserListNode ignored(Target("ignored", kTestComponentB));
    UserList linked(Target("linked"));
    list.AddUser(n0);
    list.AddUser(n1);
    list.AddUser(ignored);
    list.AddUser(linked);
    list.AddUser(n2);
    list.AddUser(n3);

    // n3, served first, unlinks itself and n2 (which is then never served): the walk goes on
    // below the shrunken size instead of reading past it. linked unlinks itself.
    Reactions()[n3.GetTarget()] = [&]
    {
        n3.Clear();
        n2.Clear();
    };
    Reactions()[linked.GetTarget()] = [&] { linked.Clear(); };
    list.SendMessage(kDidModifyMotion);
    EXPECT_EQ(Received(), (std::vector<std::string>{"n3", "linked", "n1", "n0"}));
    EXPECT_EQ(list.GetSize(), 3);
    ExpectConsistent(list);

    // A handler that unlinks its own node does not make the send skip another user.
    Received().clear();
    Reactions().clear();
    UserList fresh(Target("fresh"));
    UserListNode m0(Target("m0")), m1(Target("m1")), m2(Target("m2"));
    fresh.AddUser(m0);
    fresh.AddUser(m1);
    fresh.AddUser(m2);
    Reactions()[m1.GetTarget()] = [&] { m1.Clear(); };
    fresh.SendMessage(kDidModifyMotion);
    EXPECT_EQ(Received(), (std::vector<std::string>{"m2", "m1", "m0"}));

    Received().clear();
    UserList empty(Target("empty"));
    empty.SendMessage(kDidModifyMotion);
    EXPECT_TRUE(Received().empty());
}

// A list many objects use (nodes and lists alike) that they leave in the order they joined,
// the reverse, or from the middle out: each removal but of the last entry moves the last entry
// and tells its partner, and the removal looks ahead at the next partner to be moved. Every
// link stays two-sided after every removal.
TEST_F(UserListTest, ASharedListStaysConsistentWhateverOrderItsUsersLeaveIn)
{
    constexpr int kUsers = 12;
    struct Case
    {
        const char* name;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"the order they joined", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"the reverse: always the last entry", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"from the middle out", {6, 5, 7, 4, 8, 3, 9, 2, 10, 1, 11, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserList shared(Target("shared"));
        // Even users are lists with a link of their own elsewhere; odd ones are nodes.
        std::vector<std::unique_ptr<UserList>> lists;
        std::vector<std::unique_ptr<UserListNode>> nodes;
        UserList elsewhere(Target("elsewhere"));
        std::vector<UserListBase*> users;
        for (int i = 0; i < kUsers; ++i)
        {
            if (i % 2 == 0)
            {
                lists.push_back(std::make_unique<UserList>(Target("list")));
                lists.back()->AddUser(elsewhere);
                shared.AddUser(*lists.back());
                users.push_back(lists.back().get());
            }
            else
            {
                nodes.push_back(std::make_unique<UserListNode>(Target("node")));
                shared.AddUser(*nodes.back());
                users.push_back(nodes.back().get());
            }
        }
        int left = kUsers;
        for (int i : c.order)
        {
            if (i % 2 == 0)
                static_cast<UserList*>(users[size_t(i)])->Clear();
            else
                static_cast<UserListNode*>(users[size_t(i)])->Clear();
            --left;
            ASSERT_EQ(shared.GetSize(), left);
            ExpectConsistent(shared);
            ExpectConsistent(elsewhere);
        }
        EXPECT_EQ(elsewhere.GetSize(), 0);
    }
}
