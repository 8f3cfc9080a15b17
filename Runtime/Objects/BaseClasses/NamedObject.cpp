/*
 * Stores the name of a named object and enters its class in the registry. A static object files
 * RegisterNamedObjectClass under the class's ID during static initialization;
 * Object::InitializeAllClasses runs it later.
 */
#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cstring>

NamedObject::NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

NamedObject::~NamedObject() = default;

const char* NamedObject::GetName() const
{
    return m_Name.c_str() != nullptr ? m_Name.c_str() : "";
}

void NamedObject::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    // GetName() also gives "" for a null c_str(), so the second test lets an empty name through to
    // assign() in that state instead of returning early.
    if (std::strcmp(GetName(), text) == 0 && m_Name.c_str() != nullptr)
        return;
    m_Name.assign(text, GetMemoryLabel());
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

namespace
{
void RegisterNamedObjectClass()
{
    NamedObject::RegisterClass();
}

struct NamedObjectClassHooks
{
    NamedObjectClassHooks()
    {
        RegisterInitializeClassCallback(NamedObject::GetClassIDStatic(), &RegisterNamedObjectClass, nullptr,
                                        nullptr, nullptr);
    }
} s_NamedObjectClassHooks;
} // namespace
