#pragma once
// Motion (class 207, abstract): what an animator plays. It keeps the user list of the objects
// that depend on it and declares the motion queries the animator and the script API call;
// AnimationClip implements them. Main thread.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Objects/BaseClasses/UserList.h"

#include <cstdint>
#include <vector>

class Motion : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Motion, "Motion", NamedObject, 207, true, false)
public:
    Motion(MemLabelId label, ObjectCreationMode mode);
    ~Motion() override;

    // The motion queries, in this order.
    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links the user list to this motion's users.
    virtual void AddUser(UserList& user) = 0;
    // The instance IDs of the clips this motion plays.
    virtual std::vector<int32_t> GetAnimationClips() = 0;

    UserList& GetUserList() { return m_UserList; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    UserList m_UserList;
};
