#pragma once
// The type-tree-driven reader: reads object data written by another version of a class.
// The stored type tree says what the data holds; the class's Transfer says what it wants.
// Each field asked for is looked up by name (or by an old name registered as a name
// conversion) among the children of the current stored node, its position found by walking
// over the fields before it, and then read, converted through a registered converter, or
// left untouched when the data has no such field. Fields nobody asks for are skipped.
//
// Counts read from the data are checked against what remains of the object's data before a
// container is resized: a count that cannot fit is reported like an out-of-range read
// (message once, flag set) and the container is left empty.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/ResourceImageArray.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

class SafeBinaryRead;

// Reads the stored value of the current field and stores it, converted, into the field at
// data. The result is not used by the reader.
typedef bool ConversionFunction(void* data, SafeBinaryRead& transfer);

// For each (type name, new field name), the old field names accepted for it.
class AllowNameConversions
{
public:
    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::set<const char*, CStringLess> OldNames;

    // With ownsNames the table keeps its own copies of the old names (under kMemSerialization).
    explicit AllowNameConversions(bool ownsNames);
    ~AllowNameConversions();
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    void Register(const char* typeName, const char* oldName, const char* newName);
    // The old names accepted for (type name, new name), or null.
    const OldNames* Find(const char* typeName, const char* newName) const;
    bool Allows(const char* typeName, const char* newName, const char* oldName) const;
    bool Empty() const { return m_Table.empty(); }
    void Clear();

private:
    std::map<std::pair<std::string, std::string>, OldNames> m_Table;
    bool m_OwnsNames;
};

// The global name-conversion table (it keeps copies of the names).
AllowNameConversions& GetAllowNameConversions();
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName);
// Registers the pair under the name of the class and of every class derived from it.
void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName,
                                               const char* newName);

class SafeBinaryRead : public TransferBase
{
public:
    // Results of BeginTransfer.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1
    };

    SafeBinaryRead();
    ~SafeBinaryRead();
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // Prepares a read of the object data at [bytePosition, bytePosition + byteSize) described
    // by the stored tree; the caller starts the returned reader on its cacher at the same
    // position and size.
    CachedReader& Init(const TypeTreeIterator& oldBase, size_t bytePosition, size_t byteSize, uint32_t flags,
                       MemLabelId label = kMemDefaultId);
    // A nested reader over the other's current field, on the other's cacher.
    void Init(SafeBinaryRead& other);
    CachedReader& GetCachedReader() { return m_Cache; }

    // A per-reader name-conversion table, looked up before the global one (null: none).
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }
    const AllowNameConversions* GetAllowNameConversions() const { return m_AllowNameConversions; }

    // The converter table (stored type, expected type) -> function.
    static void RegisterConverter(const char* oldType, const char* newType, ConversionFunction* converter);
    static ConversionFunction* FindConverter(const char* oldType, const char* newType);
    static void CleanupConverterTable();

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsReadingBackwardsCompatible() const { return true; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    bool DidReadLastPPtrProperty() const { return m_DidReadLastProperty; }

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;

    // Replaces the type name of the field being read (used for name-conversion look-ups).
    void OverrideRootTypeName(const char* typeName);
    // The stored node of the field being read.
    TypeTreeIterator GetActiveOldTypeTreeIterator() const;
    // Absolute position of the field being read.
    size_t GetCurrentBytePosition() const;

    template <typename T> void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template <typename T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = kNoTransferFlags)
    {
        ConversionFunction* converter = nullptr;
        const int result = BeginTransfer(name, typeName, &converter, false);
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // One value of the field being read, at its position, swapped for byte-swapped data.
    template <typename T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored flag is one byte; any byte but 0 reads as true.
            uint8_t byte = 0;
            ReadAt(GetCurrentBytePosition(), &byte, 1);
            data = byte != 0;
        }
        else
        {
            ReadAt(GetCurrentBytePosition(), &data, sizeof(T));
            if (ConvertEndianess())
                SwapEndianBytes(data);
        }
    }

    template <typename Container> void TransferArray(Container& data, uint32_t metaFlags = kNoTransferFlags);

    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t byteCount, void* data, uint32_t metaFlags = kNoTransferFlags);

    // Positions come from the stored tree; the alignment is in its flags.
    void Align() {}
    void EnableResourceImage(int kind)
    {
        m_Cache.SetActiveResourceImage(static_cast<ResourceImageGroupKind>(kind));
    }

    // The field operations the transfers above are made of.
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                      bool allowTypeConversion);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    // Advances a position over one stored field.
    void Walk(const TypeTreeIterator& node, size_t* bytePosition);

    // Bytes of the stored data at a position: zero-filled, with the corruption reported once,
    // when they do not lie inside the object's data.
    void ReadAt(size_t position, void* data, size_t size);

    // The fewest bytes a value of the stored node occupies (at least 1).
    static size_t MinimumStoredSize(const TypeTreeIterator& node);

private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        size_t bytePosition;
        int version;
        TypeTreeIterator cachedIterator;
        size_t cachedBytePosition;
    };
    struct ArrayPositionInfo
    {
        int32_t arrayIndex;
        size_t cachedBytePosition;
        int32_t cachedArrayIndex;
        size_t stackDepth; // the type-stack entry of the array this belongs to
    };

    // Bytes between a position and the end of the object's data (0 past it).
    size_t RemainingFrom(size_t position) const { return position < m_End ? m_End - position : 0; }
    bool CurrentIsArrayWithEntry() const
    {
        return !m_PositionInArray.empty() && m_PositionInArray.back().stackDepth == m_StackInfo.size() - 1;
    }
    template <typename Container> void TransferResourceImageArray(Container& data, int32_t count);

    CachedReader m_Cache;
    TypeTreeIterator m_OldBaseType;
    size_t m_BaseBytePosition;
    size_t m_End;
    dynamic_array<StackedInfo> m_StackInfo;
    dynamic_array<ArrayPositionInfo> m_PositionInArray;
    bool m_DidReadLastProperty;
    const AllowNameConversions* m_AllowNameConversions;
};

template <typename Container> void SafeBinaryRead::TransferArray(Container& data, uint32_t)
{
    typedef typename ContainerTraits<Container>::value_type Element;
    const bool imageActive = m_Cache.GetActiveResourceImage() != nullptr;
    int32_t count = static_cast<int32_t>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
    {
        if (imageActive)
            m_Cache.ClearActiveResourceImage();
        return;
    }
    const bool sizeRead = m_DidReadLastProperty;
    if (imageActive)
    {
        TransferResourceImageArray(data, count);
        EndArrayTransfer();
        return;
    }

    // The elements follow "size": a count they cannot fit in the data that remains is corrupt,
    // and nothing is allocated for it.
    if (sizeRead)
    {
        const TypeTreeIterator arrayNode = m_StackInfo.back().type;
        const TypeTreeIterator sizeNode = arrayNode.Children();
        const TypeTreeIterator elementNode = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        const size_t minimum = elementNode.IsNull() ? 1 : MinimumStoredSize(elementNode);
        const size_t remaining = RemainingFrom(m_StackInfo.back().bytePosition + 4);
        if (count < 0 || static_cast<uint64_t>(count) > remaining / minimum)
        {
            m_Cache.ReportOutOfBounds();
            ContainerTraits<Container>::Resize(data, 0, m_MemLabel);
            EndArrayTransfer();
            return;
        }
    }
    if (count < 0)
        count = 0;
    ContainerTraits<Container>::Resize(data, static_cast<size_t>(count), m_MemLabel);

    if (count != 0)
    {
        Element* elements = ContainerTraits<Container>::Data(data);
        const char* elementType = SerializeTraits<Element>::GetTypeString();
        // The type names of references differ between classes ("PPtr<Material>" stored,
        // "PPtr<Object>" asked): their elements read as the requested type.
        const bool allowConversion = std::strncmp(elementType, "PPtr<", 5) == 0;
        const int result = BeginTransfer("data", elementType, nullptr, allowConversion);
        if (result == kFastPathMatchesType)
        {
            StackedInfo& element = m_StackInfo.back();
            const size_t base = element.bytePosition;
            const size_t elementSize = static_cast<size_t>(element.type.GetNode().m_ByteSize);
            if constexpr (SerializeTraits<Element>::IsBasicType())
            {
                if (elementSize == sizeof(Element) && !ConvertEndianess())
                {
                    ReadAt(base, elements, static_cast<size_t>(count) * sizeof(Element));
                    m_PositionInArray.back().arrayIndex = count;
                    EndTransfer();
                    EndArrayTransfer();
                    return;
                }
            }
            for (int32_t i = 0; i < count; ++i)
            {
                StackedInfo& top = m_StackInfo.back();
                top.bytePosition = base + static_cast<size_t>(i) * elementSize;
                top.cachedIterator = top.type.Children();
                top.cachedBytePosition = top.bytePosition;
                SerializeTraits<Element>::Transfer(elements[i], *this);
                m_PositionInArray.back().arrayIndex = i + 1;
            }
            EndTransfer();
        }
        else
        {
            if (result != kNotFound)
                EndTransfer();
            m_PositionInArray.back().arrayIndex = 0;
            for (int32_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
        }
    }
    EndArrayTransfer();
}

template <typename Container> void SafeBinaryRead::TransferResourceImageArray(Container& data, int32_t count)
{
    // The stream holds the count and then the byte offset of the elements in the image.
    int32_t offset = 0;
    ReadAt(m_StackInfo.back().bytePosition + 4, &offset, sizeof(offset));
    if (ConvertEndianess())
        SwapEndianBytes(offset);
    ResourceImage* image = m_Cache.GetActiveResourceImage();
    m_Cache.ClearActiveResourceImage();
    AssignResourceImageArray(data, image, count, offset, m_Cache.GetCacher()->GetSourceName());
}
