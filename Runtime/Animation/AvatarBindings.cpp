// Internal calls of ZelvaEngine.AvatarBuilder (the generic build) and ZelvaEngine.Avatar (the
// validity and human queries).

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <string>

namespace
{
MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionTransformName)
{
    Zelva::GameObject* root = ScriptingObjectOf<Zelva::GameObject>(go);
    if (root == nullptr)
        Scripting::RaiseNullException("go is null");
    auto* avatar = static_cast<Avatar*>(
        Object::Produce(Avatar::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    HumanDescription description;
    description.m_RootMotionTransformName = scripting_cpp_string_for(rootMotionTransformName);
    std::string error;
    AvatarBuilder::BuildAvatar(error, *avatar, root, description, AvatarBuilder::kGenericAvatar, false,
                               false);
    if (!error.empty())
        ErrorString(error.c_str());
    avatar->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(avatar);
}

ManagedBool Avatar_get_isValid(MonoObject* self)
{
    return ScriptingSelf<Avatar>(self).IsValid() ? 1 : 0;
}

ManagedBool Avatar_get_isHuman(MonoObject* self)
{
    return ScriptingSelf<Avatar>(self).IsHuman() ? 1 : 0;
}

#define ZELVA_AVATAR_BINDINGS(X)                                                                             \
    X("ZelvaEngine.AvatarBuilder::BuildGenericAvatar", AvatarBuilder_BuildGenericAvatar)                     \
    X("ZelvaEngine.Avatar::get_isValid", Avatar_get_isValid)                                                 \
    X("ZelvaEngine.Avatar::get_isHuman", Avatar_get_isHuman)

ZELVA_DEFINE_BINDING_TABLE(kAvatarTable, ZELVA_AVATAR_BINDINGS)
} // namespace

const BindingTable& GetAvatarBindingTable()
{
    return kAvatarTable;
}
