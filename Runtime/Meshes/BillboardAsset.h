#pragma once
// A billboard asset (class 226): a camera-facing impostor of a tree or similar object, its
// size, its 2D outline polygon, the atlas rectangles of its pre-rendered views and the
// material it is drawn with. Billboard renderers displaying it listen for its changes.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

namespace Zelva
{
class Material;
}

// What the asset hands out for drawing; it points into the asset's arrays.
struct BillboardRenderData
{
    float width = 0.0f;
    float bottom = 0.0f;
    float height = 0.0f;
    const Vector4f* imageTexCoords = nullptr;
    const uint8_t* rotated = nullptr;
    uint32_t imageCount = 0;
    const Vector2f* vertices = nullptr;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t material = 0;
};

class BillboardAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(BillboardAsset, "BillboardAsset", NamedObject, 226, false, false)
public:
    BillboardAsset(MemLabelId label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    float GetWidth() const { return m_Width; }
    float GetBottom() const { return m_Bottom; }
    float GetHeight() const { return m_Height; }
    // A changed value is stored and every observer told its bounds changed.
    void SetWidth(float width);
    void SetBottom(float bottom);
    void SetHeight(float height);
    void SetMaterial(PPtr<Zelva::Material> material) { m_Material = material; }
    PPtr<Zelva::Material> GetMaterial() const { return m_Material; }
    void SetImages(const std::vector<Vector4f>& texCoords, const std::vector<uint8_t>& rotated);
    void SetGeometry(const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices);
    size_t GetImageCount() const { return m_ImageTexCoords.size(); }
    size_t GetVertexCount() const { return m_Vertices.size(); }
    size_t GetIndexCount() const { return m_Indices.size(); }

    void GetRenderData(BillboardRenderData& data) const;

    void AddObserver(ListNode<Object>& node) { m_Observers.push_back(node); }
    List<Object>& GetObservers() { return m_Observers; }

private:
    void NotifyObservers(const MessageIdentifier& message);

    float m_Width = 0.0f;
    float m_Bottom = 0.0f;
    float m_Height = 0.0f;
    std::vector<Vector4f> m_ImageTexCoords;
    std::vector<uint8_t> m_Rotated;
    std::vector<Vector2f> m_Vertices;
    std::vector<uint16_t> m_Indices;
    PPtr<Zelva::Material> m_Material;
    List<Object> m_Observers;
};

void RegisterBillboardAssetClass();
