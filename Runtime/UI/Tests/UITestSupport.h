#pragma once
// Set-up shared by the UI tests: the engine class table with the game-object classes, and a
// new UI object (canvas, renderer, group) of a class given its real factory.

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

namespace uitest
{
// A new object of the class; the caller destroys it (Object::DestroySingleObject), or its
// game object does.
template <class T> T* Produce()
{
    gotest::EnsureGameObjectClasses();
    Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic());
    if (record == nullptr)
    {
        T::RegisterClass();
        Object::InitializeAllClasses();
        record = Object::ClassIDToRTTI(T::GetClassIDStatic());
    }
    if (record->factory == nullptr)
        record->factory = &T::PRODUCE;
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace uitest
