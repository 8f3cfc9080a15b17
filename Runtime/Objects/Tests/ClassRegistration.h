#pragma once
// Tests: engine classes put in the class table for a test, the way the set-ups need them.
// The engine table of the object tests (objtest::EnsureClassTable) registers most classes as
// records without a factory, and tests of one process share the table, so a set-up registers
// what is missing and gives the records it produces through their own factory.
//
// Callers may rely on: classes are handled in the order given, each registering its base
// chain first (the class's own RegisterClass); nothing already registered is registered
// again; FillFactories keeps a factory a record already has, UseOwnFactories replaces it;
// only the Ensure and Make calls rebuild the derived-from matrix (Object::InitializeAllClasses,
// which also runs the class hooks): EnsureRegistered and EnsureClasses when they registered
// a class, MakeProducible when it registered a class or gave a record its factory.
// Main thread.

#include "Runtime/Objects/BaseClasses/BaseObject.h"

namespace classtest
{
// Registers each class the table lacks; true when any was registered.
template <class... T> bool RegisterAbsent()
{
    bool registered = false;
    (
        [&registered]
        {
            if (Object::ClassIDToRTTI(T::GetClassIDStatic()) != nullptr)
                return;
            T::RegisterClass();
            registered = true;
        }(),
        ...);
    return registered;
}

// Gives each registered class's record the class's factory where the record has none.
template <class... T> void FillFactories()
{
    (
        []
        {
            if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic());
                record != nullptr && record->factory == nullptr)
                record->factory = &T::PRODUCE;
        }(),
        ...);
}

// Each class registered, producing through its own factory whatever its record held before.
template <class... T> void UseOwnFactories()
{
    (
        []
        {
            if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record != nullptr)
                record->factory = &T::PRODUCE;
            else
                T::RegisterClass();
        }(),
        ...);
}

// The missing classes registered, and the matrix rebuilt if any was.
template <class... T> void EnsureRegistered()
{
    if (RegisterAbsent<T...>())
        Object::InitializeAllClasses();
}

// The usual set-up: EnsureRegistered, then every record producing through its class's factory.
template <class... T> void EnsureClasses()
{
    EnsureRegistered<T...>();
    FillFactories<T...>();
}

// Each class registered and producing through its own factory; the matrix is rebuilt when a
// class was registered or a record had no factory (as the settings managers' set-ups do).
template <class... T> void MakeProducible()
{
    bool changed = false;
    (
        [&changed]
        {
            Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic());
            if (record != nullptr && record->factory != nullptr)
                return;
            T::RegisterClass();
            if (Object::RTTI* registered = Object::ClassIDToRTTI(T::GetClassIDStatic()))
                registered->factory = &T::PRODUCE;
            changed = true;
        }(),
        ...);
    if (changed)
        Object::InitializeAllClasses();
}
} // namespace classtest
