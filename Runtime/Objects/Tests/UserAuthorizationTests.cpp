// Authorization requests: one pending request at a time, replies that end it, and the
// hidden dialog object that exists only while a request is pending.

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace gotest;

namespace
{
// Owns the caller's reference to the operation returned by a request and releases it at the end of
// the test, also when an ASSERT leaves early. The pointer must not be null, since the destructor
// calls Release() without a check.
struct AuthorizationOperationRef
{
    explicit AuthorizationOperationRef(AsyncOperation* op) : operation(op) {}
    ~AuthorizationOperationRef() { operation->Release(); }
    AsyncOperation* operation;
};
} // namespace

TEST(UserAuthorization, OneRequestIsPendingUntilTheReply)
{
    UserAuthorizationManager manager;
    // Emptied first so that the count of the "already pending" message below covers this test
    // alone.
    objtest::LoggedMessages().clear();
    AuthorizationOperationRef first(
        manager.RequestUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    EXPECT_FALSE(first.operation->IsDone());
    EXPECT_EQ(first.operation->GetRefCount(), 2) << "the manager keeps a reference";
    // Both requested bits are held together: 3 is the webcam bit combined with the microphone bit.
    EXPECT_EQ(manager.GetPendingRequestMode(), 3u);

    // A request made while another is pending still gets an operation of its own, already done, so
    // the caller never waits on it and can release it as usual.
    AuthorizationOperationRef second(manager.RequestUserAuthorization(kUserAuthorizationWebCam));
    EXPECT_TRUE(second.operation->IsDone());
    EXPECT_NE(second.operation, first.operation);
    EXPECT_EQ(CountLogged("A RequestUserAuthorization is already pending."), 1);
    EXPECT_FALSE(first.operation->IsDone()) << "the first request stays pending";
    EXPECT_EQ(manager.GetPendingRequestMode(), 3u);

    manager.ReplyToUserAuthorizationRequest(false);
    EXPECT_TRUE(first.operation->IsDone());
    // Down from 2: the reply makes the manager drop its reference, and the one held by the test
    // keeps the operation readable here.
    EXPECT_EQ(first.operation->GetRefCount(), 1);
    EXPECT_EQ(manager.GetPendingRequestMode(), 0u);
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationWebCam)) << "refused: nothing granted";

    AuthorizationOperationRef third(manager.RequestUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_FALSE(third.operation->IsDone());
    manager.ReplyToUserAuthorizationRequest(true);
    EXPECT_TRUE(third.operation->IsDone());
    EXPECT_TRUE(manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    // A combined mode counts as authorised only when each of its bits is granted; here the
    // microphone alone is.
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));

    // An authorised mode answers at once, with no request and no dialog.
    AuthorizationOperationRef again(manager.RequestUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_TRUE(again.operation->IsDone());
    EXPECT_EQ(manager.GetPendingRequestMode(), 0u);
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
}

TEST(UserAuthorization, TheDialogLivesWhileARequestIsPending)
{
    // Declared before the manager, so it is destroyed after it and covers the dialog's whole life.
    TransformFactoryScope transforms;
    UserAuthorizationManager manager;
    AuthorizationOperationRef request(manager.RequestUserAuthorization(kUserAuthorizationWebCam));
    manager.GetAuthorizationDialog(); // no script component on the dialog yet: null is fine

    // Find the dialog by walking the created object: the manager creates it once.
    int dialogID = 0;
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), found);
        for (Object* object : found)
            if (std::string(object->GetName()) == "UserAuthorizationDialog")
            {
                // dialogID is still 0 at the first match, so a second dialog would fail here.
                EXPECT_EQ(dialogID, 0) << "one dialog";
                dialogID = object->GetInstanceID();
                EXPECT_EQ(object->GetHideFlags(), 1);
                EXPECT_NE(static_cast<Zelva::GameObject*>(object)->QueryComponentTransform(), nullptr);
            }
    }
    ASSERT_NE(dialogID, 0);
    manager.GetAuthorizationDialog();
    std::vector<Object*> again;
    Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), again);
    int dialogs = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (Object* object : again)
        dialogs += std::string(object->GetName()) == "UserAuthorizationDialog";
    EXPECT_EQ(dialogs, 1) << "a second GUI pass keeps the same dialog";

    manager.ReplyToUserAuthorizationRequest(true);
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    // Looked up by ID because a kept pointer would dangle. The check follows both the reply and
    // another GetAuthorizationDialog() call, so it does not pin down which of them destroys the
    // object.
    EXPECT_EQ(Object::IDToPointer(dialogID), nullptr) << "destroyed once no request is pending";
}
