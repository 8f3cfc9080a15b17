#pragma once
// SubstanceArchive (class 184): the asset carrying a procedural-texture package; its bytes
// live in a counted SubstancePackageData shared with the materials generated from it.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/TexturesProcedural/SubstanceTypes.h"

class SubstanceArchive : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(SubstanceArchive, "SubstanceArchive", NamedObject, 184, false, false)
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    SubstancePackageData* GetPackageData() const { return m_PackageData; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    SubstancePackageData* m_PackageData;
};
