#pragma once
// PreloadData (class 150): the asset a scene's shared-assets file keeps as its object 1. It
// lists the assets the scene needs loaded before its own objects, and the asset-bundle names
// whose bundles contribute to that list.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <string>
#include <vector>

class PreloadData : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(PreloadData, "PreloadData", NamedObject, 150, false, false)
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    std::vector<PPtr<Object>>& GetAssets() { return m_Assets; }
    const std::vector<PPtr<Object>>& GetAssets() const { return m_Assets; }
    std::vector<std::string>& GetDependencies() { return m_Dependencies; }
    const std::vector<std::string>& GetDependencies() const { return m_Dependencies; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // "m_Assets", then "m_Dependencies"; the reference visit sees only "m_Assets" (the
    // dependency names hold no references).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        if (!transfer.IsRemapPPtrTransfer())
            transfer.Transfer(m_Dependencies, "m_Dependencies");
    }

private:
    std::vector<PPtr<Object>> m_Assets;
    std::vector<std::string> m_Dependencies;
};

// The object as a PreloadData when its class derives from PreloadData, else null.
const PreloadData* AsPreloadData(const Object* object);
