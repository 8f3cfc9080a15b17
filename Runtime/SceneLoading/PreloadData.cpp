/*
 * Hands the class's registration callback over from a static object's constructor, and offers a
 * checked downcast for callers holding an object of unknown class.
 */
#include "Runtime/SceneLoading/PreloadData.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
struct PreloadDataClassHooks
{
    static void Register() { PreloadData::RegisterClass(); }
    PreloadDataClassHooks()
    {
        RegisterInitializeClassCallback(PreloadData::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_PreloadDataClassHooks;
} // namespace

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PreloadData::~PreloadData() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

const PreloadData* AsPreloadData(const Object* object)
{
    // Order matters: null is ruled out before GetClassID is called, and the ID is validated before
    // the derivation test uses it.
    if (object == nullptr || !Object::IsValidClassID(object->GetClassID()) ||
        !Object::IsDerivedFromClassID(object->GetClassID(), PreloadData::GetClassIDStatic()))
        return nullptr;
    // static_cast checks nothing at run time; the class test above is what it relies on.
    return static_cast<const PreloadData*>(object);
}
