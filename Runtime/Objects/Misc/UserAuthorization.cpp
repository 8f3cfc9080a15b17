/*
 * Carries a device request from the script's call to the user's answer. A new request stores its
 * mode and an operation shared by the manager and the caller. While that mode is nonzero, the
 * dialog getter supplies the hidden object's script component. The reply merges granted modes and
 * finishes the operation, but the dialog object stays until the getter next runs and finds no
 * request.
 */
#include "Runtime/Objects/Misc/UserAuthorization.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"

#include <atomic>

namespace
{
constexpr ClassIDType kMonoBehaviourClassID = 114;
constexpr int kHideInHierarchyFlag = 1;

// Done once the manager has its answer (it marks the operation then); a script may hold the
// operation longer than the manager, so the state is the operation's own.
class PendingAuthorizationOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done.load(); }
    float GetProgress() override { return IsDone() ? 1.0f : 0.0f; }
    void MarkDone() { m_Done.store(true); }

private:
    std::atomic<bool> m_Done{false};
};

class CompletedAuthorizationOperation : public AsyncOperation
{
public:
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};
} // namespace

UserAuthorizationManager::~UserAuthorizationManager()
{
    if (m_PendingOperation != nullptr)
    {
        // The cast holds because only RequestUserAuthorization sets this pointer, to this type.
        // Marking it done keeps a script that still holds the operation from waiting forever.
        static_cast<PendingAuthorizationOperation*>(m_PendingOperation)->MarkDone();
        m_PendingOperation->Release();
    }
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(uint32_t mode)
{
    if (m_PendingOperation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return new CompletedAuthorizationOperation();
    }
    // All requested bits must be granted: with only the camera (1) authorised, mode 3 gives 1 & 3
    // = 1 and still has to ask. Mode 0 passes at once, so a pending mode is never 0.
    if (HasUserAuthorization(mode))
        return new CompletedAuthorizationOperation();
    m_PendingRequest = mode;
    m_PendingOperation = new PendingAuthorizationOperation();
    // The manager's own reference, beside the one the caller receives.
    m_PendingOperation->Retain();
    return m_PendingOperation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted)
{
    if (granted)
        m_AuthorizedModes |= m_PendingRequest;
    m_PendingRequest = 0;
    if (m_PendingOperation != nullptr)
    {
        // Marked before the release, which may drop the last reference.
        static_cast<PendingAuthorizationOperation*>(m_PendingOperation)->MarkDone();
        m_PendingOperation->Release();
        m_PendingOperation = nullptr;
    }
}

Object* UserAuthorizationManager::GetAuthorizationDialog()
{
    Zelva::GameObject* dialog = m_Dialog;
    if (m_PendingRequest == 0)
    {
        if (dialog != nullptr)
            Zelva::DestroyObjectHighLevelImpl(dialog, false);
        m_Dialog = PPtr<Zelva::GameObject>();
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = &CreateGameObjectWithHideFlags("UserAuthorizationDialog", true, kHideInHierarchyFlag,
                                                "Transform", nullptr);
        m_Dialog = dialog;
    }
    return dialog->QueryComponentImplementation(kMonoBehaviourClassID);
}

UserAuthorizationManager& GetUserAuthorizationManager()
{
    static UserAuthorizationManager* manager = new UserAuthorizationManager();
    return *manager;
}
