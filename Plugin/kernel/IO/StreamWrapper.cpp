#include "Plugin/kernel/IO/StreamWrapper.h"

namespace nbprv
{
bool BaseStreamWrapper::Initialize(const std::shared_ptr<IStream>& inner, bool allowRead, bool allowWrite,
                                   bool allowSeek)
{
    if (!inner)
        return false;
    m_Inner = inner;
    m_AllowRead = allowRead;
    m_AllowWrite = allowWrite;
    m_AllowSeek = allowSeek;
    return true;
}

const void* BaseStreamWrapper::GetBuffer()
{
    return m_Inner ? m_Inner->GetBuffer() : nullptr;
}

void BaseStreamWrapper::Close()
{
    if (m_Inner)
        m_Inner->Close();
}

uint32_t BaseStreamWrapper::Read(void* buffer, uint32_t count)
{
    return m_AllowRead && m_Inner ? m_Inner->Read(buffer, count) : 0;
}

uint32_t BaseStreamWrapper::Write(const void* buffer, uint32_t count)
{
    return m_AllowWrite && m_Inner ? m_Inner->Write(buffer, count) : 0;
}

int32_t BaseStreamWrapper::ReadByte()
{
    return m_AllowRead && m_Inner ? m_Inner->ReadByte() : -1;
}

uint32_t BaseStreamWrapper::WriteByte(uint8_t value)
{
    return m_AllowWrite && m_Inner ? m_Inner->WriteByte(value) : 0;
}

bool BaseStreamWrapper::Seek(int32_t offset, SeekOrigin origin)
{
    return m_AllowSeek && m_Inner && m_Inner->Seek(offset, origin);
}

uint32_t BaseStreamWrapper::GetPosition()
{
    return m_Inner ? m_Inner->GetPosition() : 0;
}

bool BaseStreamWrapper::CanRead()
{
    return m_AllowRead && m_Inner && m_Inner->CanRead();
}

bool BaseStreamWrapper::CanWrite()
{
    return m_AllowWrite && m_Inner && m_Inner->CanWrite();
}

bool BaseStreamWrapper::CanSeek()
{
    return m_AllowSeek && m_Inner && m_Inner->CanSeek();
}

bool BaseStreamWrapper::SetLength(uint32_t length)
{
    return m_Inner && m_Inner->SetLength(length);
}

uint32_t BaseStreamWrapper::GetLength()
{
    return m_Inner ? m_Inner->GetLength() : 0;
}

bool BaseStreamWrapper::HasLength()
{
    return m_Inner && m_Inner->HasLength();
}

bool BaseStreamWrapper::IsEOF()
{
    return m_Inner ? m_Inner->IsEOF() : true;
}

const char* BaseStreamWrapper::GetName()
{
    return m_Inner ? m_Inner->GetName() : "";
}

std::shared_ptr<StreamWrapper> StreamWrapper::Create(const std::shared_ptr<IStream>& inner, bool allowRead,
                                                     bool allowWrite, bool allowSeek)
{
    auto wrapper = std::make_shared<StreamWrapper>();
    if (!wrapper->Initialize(inner, allowRead, allowWrite, allowSeek))
        return {};
    return wrapper;
}
} // namespace nbprv
