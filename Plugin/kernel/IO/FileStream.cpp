#include "Plugin/kernel/IO/FileStream.h"

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace
{
class FileStreamImpl : public FileStream
{
public:
    bool Open(const char* path, FileMode mode, FileLocation location, FileImplementation implementation)
    {
        if (path == nullptr || !m_File.Open(path, mode, location, implementation))
            return false;
        m_Name = path;
        return true;
    }

    void Close() override
    {
        m_File.Close();
        m_Closed = true;
    }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        return m_Closed || buffer == nullptr ? 0 : m_File.Read(buffer, count);
    }
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        return m_Closed || buffer == nullptr ? 0 : m_File.Write(buffer, count);
    }
    int32_t ReadByte() override { return m_Closed ? -1 : m_File.ReadByte(); }
    // The file answers with the byte written or -1; the stream reports a count like every other
    // stream, so that writing the byte 0 is no failure and a failure is never a large count.
    uint32_t WriteByte(uint8_t value) override { return !m_Closed && m_File.WriteByte(value) != -1 ? 1 : 0; }
    bool Seek(int32_t offset, SeekOrigin origin) override
    {
        if (m_Closed ||
            (origin != SeekOrigin::Begin && origin != SeekOrigin::Current && origin != SeekOrigin::End))
            return false;
        return m_File.Seek(offset, static_cast<int32_t>(origin));
    }
    uint32_t GetPosition() override { return m_Closed ? 0 : m_File.Tell(); }
    bool CanRead() override
    {
        const FileMode mode = m_File.GetMode();
        return !m_Closed && (mode == FileMode::Read || mode == FileMode::ReadWrite);
    }
    bool CanWrite() override
    {
        const FileMode mode = m_File.GetMode();
        return !m_Closed &&
               (mode == FileMode::Write || mode == FileMode::ReadWrite || mode == FileMode::Append);
    }
    bool CanSeek() override { return true; }
    bool SetLength(uint32_t length) override { return !m_Closed && m_File.SetLength(length); }
    uint32_t GetLength() override { return m_Closed ? 0 : m_File.GetLength(); }
    bool HasLength() override { return true; }
    const char* GetName() override { return m_Name.c_str(); }

private:
    nb::string m_Name;
    File m_File;
    bool m_Closed = false;
};
} // namespace

std::shared_ptr<FileStream> FileStream::Create(const char* path, FileMode mode, FileLocation location,
                                               FileImplementation implementation)
{
    auto stream = std::make_shared<FileStreamImpl>();
    if (!stream->Open(path, mode, location, implementation))
        return {};
    return stream;
}

std::shared_ptr<FileStream> FileStream::OpenRead(const char* path, FileLocation location,
                                                 FileImplementation implementation)
{
    return Create(path, FileMode::Read, location, implementation);
}

std::shared_ptr<FileStream> FileStream::OpenWrite(const char* path, FileLocation location,
                                                  FileImplementation implementation)
{
    return Create(path, FileMode::Write, location, implementation);
}
} // namespace nbprv
