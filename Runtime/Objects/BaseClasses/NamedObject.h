#pragma once
// NamedObject (class 130): the base of the engine's assets, which carry a serialized name
// of their own.

#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

class NamedObject : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(NamedObject, "NamedObject", EditorExtension, 130, true, false)
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override;
    // Assigns under the object's own label; an equal name changes nothing.
    void SetName(const char* name) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // "m_Name" (meta flag 1), aligned to 4 after it; subclasses call it first.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name", 1);
    }

protected:
    ConstantString m_Name;
};
