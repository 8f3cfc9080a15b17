#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/Files/FileSystem.h"

ResourceImage::ResourceImage(const std::string& path) : m_Data(nullptr), m_Size(0), m_Path(path) {}

ResourceImage::ResourceImage(const std::string& path, bool readWholeFile)
    : m_Data(nullptr), m_Size(0), m_Path(path)
{
    if (!readWholeFile)
        return;
    uint64_t length = GetFileLength(path.c_str());
    if (length == 0)
        return;
    m_Data =
        static_cast<uint8_t*>(malloc_internal(static_cast<size_t>(length), 16, kMemResource,
                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return;
    m_Size = static_cast<size_t>(length);
    if (!ReadFromFile(path.c_str(), m_Data, 0, length))
    {
        // An image that cannot be read is empty, so no array can take elements from it.
        free_alloc_internal(m_Data, kMemResource);
        m_Data = nullptr;
        m_Size = 0;
    }
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        free_alloc_internal(m_Data, kMemResource);
}
