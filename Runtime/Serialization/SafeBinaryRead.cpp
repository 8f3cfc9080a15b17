#include "Runtime/Serialization/SafeBinaryRead.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <algorithm>
#include <vector>

namespace
{
// Positions that walking pushes past the data end up here: far beyond any data, yet far
// from overflowing when more is added.
constexpr size_t kPositionPastEnd = SIZE_MAX / 4;

size_t AddToPosition(size_t position, uint64_t amount)
{
    if (position >= kPositionPastEnd || amount >= kPositionPastEnd - position)
        return kPositionPastEnd;
    return position + static_cast<size_t>(amount);
}

bool HasFixedSize(const TypeTreeNode& node)
{
    return node.m_ByteSize != -1 &&
           (node.m_MetaFlag & (kTypeTreeAlignAfterMetaFlag | kTypeTreeAnyChildAlignsMetaFlag)) == 0;
}

char* CopyName(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(
        malloc_internal(length, 16, kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

typedef std::map<std::pair<std::string, std::string>, ConversionFunction*> ConverterTable;
ConverterTable* s_Converters = nullptr;
} // namespace

// ---------------------------------------------------------------------------------------------
// Name conversions

AllowNameConversions::AllowNameConversions(bool ownsNames) : m_OwnsNames(ownsNames) {}

AllowNameConversions::~AllowNameConversions()
{
    Clear();
}

void AllowNameConversions::Clear()
{
    if (m_OwnsNames)
        for (auto& entry : m_Table)
            for (const char* name : entry.second)
                free_alloc_internal(const_cast<char*>(name), kMemSerialization);
    m_Table.clear();
}

void AllowNameConversions::Register(const char* typeName, const char* oldName, const char* newName)
{
    OldNames& names = m_Table[std::make_pair(std::string(typeName), std::string(newName))];
    if (!m_OwnsNames)
    {
        names.insert(oldName);
        return;
    }
    char* copy = CopyName(oldName);
    if (copy == nullptr)
        return;
    if (!names.insert(copy).second)
        free_alloc_internal(copy, kMemSerialization);
}

const AllowNameConversions::OldNames* AllowNameConversions::Find(const char* typeName,
                                                                 const char* newName) const
{
    if (m_Table.empty() || typeName == nullptr)
        return nullptr;
    auto found = m_Table.find(std::make_pair(std::string(typeName), std::string(newName)));
    return found != m_Table.end() ? &found->second : nullptr;
}

bool AllowNameConversions::Allows(const char* typeName, const char* newName, const char* oldName) const
{
    const OldNames* names = Find(typeName, newName);
    return names != nullptr && names->count(oldName) != 0;
}

AllowNameConversions& GetAllowNameConversions()
{
    static AllowNameConversions* table = new AllowNameConversions(true);
    return *table;
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    GetAllowNameConversions().Register(typeName, oldName, newName);
}

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName)
{
    table.Register(typeName, oldName, newName);
}

void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName)
{
    const ClassIDType classID = Object::StringToClassID(typeName);
    std::vector<ClassIDType> derived;
    if (classID >= 0)
        Object::FindAllDerivedClasses(classID, derived, false);
    if (std::find(derived.begin(), derived.end(), classID) == derived.end())
        RegisterAllowNameConversion(typeName, oldName, newName);
    for (ClassIDType id : derived)
    {
        const char* name = Object::ClassIDToString(id);
        if (name != nullptr)
            RegisterAllowNameConversion(name, oldName, newName);
    }
}

// ---------------------------------------------------------------------------------------------
// Converters

void SafeBinaryRead::RegisterConverter(const char* oldType, const char* newType,
                                       ConversionFunction* converter)
{
    if (s_Converters == nullptr)
        s_Converters = new ConverterTable();
    (*s_Converters)[std::make_pair(std::string(oldType), std::string(newType))] = converter;
}

ConversionFunction* SafeBinaryRead::FindConverter(const char* oldType, const char* newType)
{
    if (s_Converters == nullptr || s_Converters->empty())
        return nullptr;
    auto found = s_Converters->find(std::make_pair(std::string(oldType), std::string(newType)));
    return found != s_Converters->end() ? found->second : nullptr;
}

void SafeBinaryRead::CleanupConverterTable()
{
    if (s_Converters != nullptr)
        s_Converters->clear();
}

// ---------------------------------------------------------------------------------------------
// Reader

SafeBinaryRead::SafeBinaryRead()
    : m_BaseBytePosition(0), m_End(0), m_StackInfo(kMemTempAlloc), m_PositionInArray(kMemTempAlloc),
      m_DidReadLastProperty(false), m_AllowNameConversions(nullptr)
{
    m_StackInfo.reserve(64);
    m_PositionInArray.reserve(64);
}

SafeBinaryRead::~SafeBinaryRead() = default;

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& oldBase, size_t bytePosition, size_t byteSize,
                                   uint32_t flags, MemLabelId label)
{
    m_OldBaseType = oldBase;
    m_BaseBytePosition = bytePosition;
    m_End = AddToPosition(bytePosition, byteSize);
    m_Flags = flags;
    m_MemLabel = label;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_DidReadLastProperty = false;
    m_AllowNameConversions = nullptr;
    return m_Cache;
}

void SafeBinaryRead::Init(SafeBinaryRead& other)
{
    const size_t position = other.GetCurrentBytePosition();
    const size_t size = other.m_End > position ? other.m_End - position : 0;
    Init(other.GetActiveOldTypeTreeIterator(), position, size, other.m_Flags, other.m_MemLabel);
    m_UserData = other.m_UserData;
    m_Cache.StartReading(*other.m_Cache.GetCacher(), position, size);
    m_AllowNameConversions = other.m_AllowNameConversions;
}

void SafeBinaryRead::ReadAt(size_t position, void* data, size_t size)
{
    if (m_Cache.GetCacher() == nullptr || !m_Cache.CheckRange(position, size))
    {
        std::memset(data, 0, size);
        return;
    }
    m_Cache.SetPosition(position);
    m_Cache.Read(data, size);
}

size_t SafeBinaryRead::GetCurrentBytePosition() const
{
    return m_StackInfo.empty() ? m_BaseBytePosition : m_StackInfo.back().bytePosition;
}

TypeTreeIterator SafeBinaryRead::GetActiveOldTypeTreeIterator() const
{
    return m_StackInfo.empty() ? m_OldBaseType : m_StackInfo.back().type;
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    if (!m_StackInfo.empty())
        m_StackInfo.back().currentTypeName = typeName;
}

void SafeBinaryRead::SetVersion(int version)
{
    if (!m_StackInfo.empty())
        m_StackInfo.back().version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    if (m_StackInfo.empty())
        return true;
    return m_StackInfo.back().type.GetNode().m_Version == m_StackInfo.back().version;
}

bool SafeBinaryRead::IsOldVersion(int version) const
{
    return !m_StackInfo.empty() && m_StackInfo.back().type.GetNode().m_Version == version;
}

bool SafeBinaryRead::IsVersionSmallerOrEqual(int version) const
{
    return !m_StackInfo.empty() && m_StackInfo.back().type.GetNode().m_Version <= version;
}

size_t SafeBinaryRead::MinimumStoredSize(const TypeTreeIterator& node)
{
    // A fixed byte size is what the value occupies before alignment; an array holds at least
    // its count; a composite at least its children.
    const TypeTreeNode& n = node.GetNode();
    uint64_t size = 0;
    if (n.m_ByteSize >= 0)
        size = static_cast<uint32_t>(n.m_ByteSize);
    else if (n.m_IsArray)
        size = 4;
    else
        for (TypeTreeIterator child = node.Children(); !child.IsNull() && size < kPositionPastEnd;
             child = child.Next())
            size += MinimumStoredSize(child);
    return size == 0 ? 1 : static_cast<size_t>(std::min<uint64_t>(size, kPositionPastEnd));
}

void SafeBinaryRead::Walk(const TypeTreeIterator& node, size_t* bytePosition)
{
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kTypeTreeAnyChildAlignsMetaFlag) == 0)
    {
        // A negative size other than -1 is corrupt: it sends the position past the data.
        *bytePosition =
            n.m_ByteSize >= 0 ? AddToPosition(*bytePosition, uint32_t(n.m_ByteSize)) : kPositionPastEnd;
    }
    else if (n.m_IsArray)
    {
        int32_t count = 0;
        ReadAt(*bytePosition, &count, sizeof(count));
        if (ConvertEndianess())
            SwapEndianBytes(count);
        *bytePosition = AddToPosition(*bytePosition, 4);
        const TypeTreeIterator size = node.Children();
        const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.Next();
        if (count < 0)
            *bytePosition = kPositionPastEnd;
        else if (!element.IsNull() && count > 0)
        {
            const TypeTreeNode& e = element.GetNode();
            if (!HasFixedSize(e))
            {
                // Each element takes at least one byte: more elements than bytes left is
                // corrupt, and walking them one by one would only spin.
                if (static_cast<uint64_t>(count) > RemainingFrom(*bytePosition) / MinimumStoredSize(element))
                {
                    m_Cache.ReportOutOfBounds();
                    *bytePosition = kPositionPastEnd;
                }
                else
                {
                    for (int32_t i = 0; i < count && *bytePosition < kPositionPastEnd; ++i)
                        Walk(element, bytePosition);
                }
            }
            else
                *bytePosition = e.m_ByteSize >= 0
                                    ? AddToPosition(*bytePosition, uint64_t(count) * uint32_t(e.m_ByteSize))
                                    : kPositionPastEnd;
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            Walk(child, bytePosition);
    }
    if ((n.m_MetaFlag & kTypeTreeAlignAfterMetaFlag) && *bytePosition < kPositionPastEnd)
        *bytePosition = (*bytePosition + 3) & ~size_t(3);
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                                  bool allowTypeConversion)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_StackInfo.empty())
    {
        if (m_OldBaseType.IsNull())
            return kNotFound;
        if (std::strcmp(name, m_OldBaseType.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name ()");
        StackedInfo root;
        root.type = m_OldBaseType;
        root.currentTypeName = typeName;
        root.bytePosition = m_BaseBytePosition;
        root.version = 1;
        root.cachedIterator = m_OldBaseType.Children();
        root.cachedBytePosition = m_BaseBytePosition;
        m_StackInfo.push_back(root);
        return kMatchesType;
    }

    StackedInfo& parent = m_StackInfo.back();
    // First pass: onwards from the child found last, names only.
    TypeTreeIterator child = parent.cachedIterator;
    size_t childPosition = parent.cachedBytePosition;
    while (!child.IsNull() && std::strcmp(child.Name(), name) != 0)
    {
        Walk(child, &childPosition);
        child = child.Next();
    }
    if (child.IsNull())
    {
        // Second pass: from the first child, with the registered old names.
        const AllowNameConversions::OldNames* local =
            m_AllowNameConversions != nullptr ? m_AllowNameConversions->Find(parent.currentTypeName, name)
                                              : nullptr;
        const AllowNameConversions::OldNames* global =
            ::GetAllowNameConversions().Find(parent.currentTypeName, name);
        child = parent.type.Children();
        childPosition = parent.bytePosition;
        while (!child.IsNull())
        {
            const char* childName = child.Name();
            if (std::strcmp(childName, name) == 0 || (local != nullptr && local->count(childName) != 0) ||
                (global != nullptr && global->count(childName) != 0))
                break;
            Walk(child, &childPosition);
            child = child.Next();
        }
        if (child.IsNull())
            return kNotFound;
    }
    parent.cachedIterator = child;
    parent.cachedBytePosition = childPosition;

    size_t position = childPosition;
    if (parent.type.GetNode().m_IsArray && child != parent.type.Children() && CurrentIsArrayWithEntry())
    {
        ArrayPositionInfo& array = m_PositionInArray.back();
        const int32_t element = array.arrayIndex;
        const TypeTreeNode& node = child.GetNode();
        if (!HasFixedSize(node))
        {
            size_t walked = childPosition;
            int32_t from = 0;
            if (element >= array.cachedArrayIndex)
            {
                walked = array.cachedBytePosition;
                from = array.cachedArrayIndex;
            }
            for (int32_t i = from; i < element && walked < kPositionPastEnd; ++i)
                Walk(child, &walked);
            array.cachedBytePosition = walked;
            array.cachedArrayIndex = element;
            position = walked;
        }
        else
            position = AddToPosition(childPosition, uint64_t(uint32_t(element)) * uint32_t(node.m_ByteSize));
        ++array.arrayIndex;
    }

    StackedInfo entry;
    entry.type = child;
    entry.currentTypeName = typeName;
    entry.bytePosition = position;
    entry.version = 1;
    entry.cachedIterator = child.Children();
    entry.cachedBytePosition = position;
    m_StackInfo.push_back(entry);

    if (!allowTypeConversion && std::strcmp(child.Type(), typeName) != 0)
    {
        if (converter != nullptr)
            *converter = FindConverter(child.Type(), typeName);
        return kNeedConversion;
    }
    return HasFixedSize(child.GetNode()) ? kFastPathMatchesType : kMatchesType;
}

void SafeBinaryRead::EndTransfer()
{
    if (!m_StackInfo.empty())
        m_StackInfo.pop_back();
    m_DidReadLastProperty = true;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    Transfer(size, "size");
    ArrayPositionInfo info;
    info.arrayIndex = 0;
    info.cachedBytePosition = static_cast<size_t>(-1);
    info.cachedArrayIndex = INT_MAX;
    info.stackDepth = m_StackInfo.size() - 1;
    m_PositionInArray.push_back(info);
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_PositionInArray.empty())
        m_PositionInArray.pop_back();
    EndTransfer();
}

void SafeBinaryRead::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *byteCount = 0;
        return;
    }
    // The bytes follow "size"; a count larger than the data left reads as 0.
    const size_t dataPosition = AddToPosition(m_StackInfo.back().bytePosition, 4);
    if (count < 0 || static_cast<uint64_t>(count) > RemainingFrom(dataPosition))
    {
        m_Cache.ReportOutOfBounds();
        count = 0;
    }
    *byteCount = static_cast<uint32_t>(count);
    m_PositionInArray.pop_back();
    m_StackInfo.pop_back();
    m_DidReadLastProperty = true;
    if (m_Cache.GetCacher() != nullptr && dataPosition <= m_End && !m_Cache.IsOutOfBounds())
        m_Cache.SetPosition(dataPosition);
}

void SafeBinaryRead::TransferTypelessData(uint32_t byteCount, void* data, uint32_t)
{
    if (byteCount == 0 || data == nullptr || m_Cache.GetCacher() == nullptr)
        return;
    m_Cache.Read(data, byteCount);
}
