/*
 * Stores the data of a billboard asset and tells listening objects when its size changes or the
 * asset goes away. Transfer serves both loading and saving, and after loading it repairs
 * inconsistent arrays so that drawing can index them without checks. Drawing code reads the asset
 * through GetRenderData, which hands out pointers instead of copies. Size changes, loading and
 * deletion go to the observers through NotifyObservers.
 */
#include "Runtime/Meshes/BillboardAsset.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/Material.h"

namespace
{
void RegisterBillboardAssetClassOnly()
{
    BillboardAsset::RegisterClass();
}
} // namespace

void RegisterBillboardAssetClass()
{
    // A repeated call returns here, so the class callback is registered once however many modules
    // ask for it.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(BillboardAsset::GetClassIDStatic(), &RegisterBillboardAssetClassOnly,
                                    nullptr, nullptr, nullptr);
}

BillboardAsset::BillboardAsset(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

BillboardAsset::~BillboardAsset() = default;

template <class TransferFunction> void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "width");
    transfer.Transfer(m_Bottom, "bottom");
    transfer.Transfer(m_Height, "height");
    transfer.Transfer(m_ImageTexCoords, "imageTexCoords");
    transfer.Transfer(m_Rotated, "rotated");
    // The flags are single bytes, so three images would leave the stream at an odd offset; the
    // 16-bit indices below need the same padding.
    transfer.Align();
    transfer.Transfer(m_Vertices, "vertices");
    transfer.Align();
    transfer.Transfer(m_Indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Material, "material");
    // The checks below repair what was just read; a writing pass has nothing to repair and must
    // not alter the asset.
    if (!transfer.IsReading())
        return;
    // Stored data is outside input: drawing reads one rotated flag per image and the
    // vertices the indices name.
    bool valid = m_Indices.size() % 3 == 0;
    // An index equal to the vertex count is already out of range: four vertices allow 0 to 3.
    for (uint16_t index : m_Indices)
        valid = valid && index < m_Vertices.size();
    if (!valid || m_Rotated.size() != m_ImageTexCoords.size())
    {
        ErrorStringObject(
            Format("Billboard asset '%s' has inconsistent data (%d images, %d rotation flags, %d "
                   "vertices, %d indices); the invalid parts are dropped.",
                   GetName(), int(m_ImageTexCoords.size()), int(m_Rotated.size()), int(m_Vertices.size()),
                   int(m_Indices.size()))
                .c_str(),
            GetInstanceID());
        // Missing flags become 0 and surplus ones are cut: three images with one stored flag end
        // up with two added zeros.
        m_Rotated.resize(m_ImageTexCoords.size(), 0);
        if (!valid)
        {
            // Vertices and indices go together, which leaves an empty outline that draws nothing,
            // while size, images and material are kept.
            m_Vertices.clear();
            m_Indices.clear();
        }
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)

void BillboardAsset::NotifyObservers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(this, kClassID);
    ListNode<Object>* node = m_Observers.front();
    while (node != m_Observers.end())
    {
        // The next node is fetched before the message is sent, because a handler may unlink its
        // own node from the list.
        ListNode<Object>* next = node->GetNext();
        SendMessageIfHandled(node->GetData(), message, data);
        node = next;
    }
}

void BillboardAsset::MainThreadCleanup()
{
    // Observers hear of the deletion while the list is still linked; clearing it first would leave
    // nobody to tell.
    NotifyObservers(kDidDeleteBillboard);
    m_Observers.Clear();
    Super::MainThreadCleanup();
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyObservers(kDidModifyBillboardBounds);
}

void BillboardAsset::Reset()
{
    Super::Reset();
    m_Width = m_Bottom = m_Height = 0.0f;
    m_ImageTexCoords.clear();
    m_Rotated.clear();
    m_Vertices.clear();
    m_Indices.clear();
}

void BillboardAsset::SetWidth(float width)
{
    if (width == m_Width)
        return;
    m_Width = width;
    NotifyObservers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetBottom(float bottom)
{
    if (bottom == m_Bottom)
        return;
    m_Bottom = bottom;
    NotifyObservers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    NotifyObservers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetImages(const std::vector<Vector4f>& texCoords, const std::vector<uint8_t>& rotated)
{
    m_ImageTexCoords = texCoords;
    m_Rotated = rotated;
    // Keeps one flag per image, the rule Transfer also enforces, so a short or empty flag array
    // means unrotated images.
    m_Rotated.resize(m_ImageTexCoords.size(), 0);
}

void BillboardAsset::SetGeometry(const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices)
{
    m_Vertices = vertices;
    m_Indices = indices;
}

// The pointers stay valid until the arrays are next changed or the asset is destroyed, so a caller
// that keeps the data must copy the arrays. Empty arrays come with a count of 0, and the count has
// to be checked before the pointer is read.
void BillboardAsset::GetRenderData(BillboardRenderData& data) const
{
    data.width = m_Width;
    data.bottom = m_Bottom;
    data.height = m_Height;
    data.imageTexCoords = m_ImageTexCoords.data();
    data.rotated = m_Rotated.data();
    data.imageCount = uint32_t(m_ImageTexCoords.size());
    data.vertices = m_Vertices.data();
    data.vertexCount = uint32_t(m_Vertices.size());
    data.indices = m_Indices.data();
    data.indexCount = uint32_t(m_Indices.size());
    data.material = m_Material.GetInstanceID();
}
