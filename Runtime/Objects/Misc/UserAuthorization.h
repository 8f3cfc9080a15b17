#pragma once
// Which devices the user let the game use (web camera, microphone), the one request that may
// be pending, the operation scripts wait on, and the hidden dialog object through which the
// immediate-mode GUI shows the request.

#include "Runtime/Serialization/Loading/AsyncOperation.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

namespace Zelva
{
class GameObject;
}
class Object;

enum UserAuthorizationMode : uint32_t
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2
};

class UserAuthorizationManager
{
public:
    UserAuthorizationManager() = default;
    ~UserAuthorizationManager();
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // A new operation, owned by the caller (one reference). While another request is pending
    // this logs an error and answers a completed operation, leaving that request pending; a
    // mode already authorised also answers a completed one.
    AsyncOperation* RequestUserAuthorization(uint32_t mode);
    bool HasUserAuthorization(uint32_t mode) const { return (m_AuthorizedModes & mode) == mode; }
    uint32_t GetPendingRequestMode() const { return m_PendingRequest; }
    // The user's answer: granted modes are added; the request ends either way.
    void ReplyToUserAuthorizationRequest(bool granted);
    // Each GUI pass: while a request is pending, the dialog object's script component (the
    // object created when missing); otherwise null, the dialog destroyed when it exists.
    Object* GetAuthorizationDialog();

private:
    uint32_t m_AuthorizedModes = 0;
    uint32_t m_PendingRequest = 0;
    AsyncOperation* m_PendingOperation = nullptr;
    PPtr<Zelva::GameObject> m_Dialog;
};

UserAuthorizationManager& GetUserAuthorizationManager();
