#include "Plugin/promo/Archives/ArchiveProcessor.h"

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/Archives/Archive.h"

namespace nbx
{
namespace
{
const char kCancelled[] = "Operation cancelled.";

ArchiveProcessor::Result Cancelled()
{
    return {ArchiveProcessor::Status::Cancelled, kCancelled};
}
} // namespace

ArchiveProcessor::Result ArchiveProcessor::Extract(const std::shared_ptr<Archive>& source,
                                                   const nb::string& destination, CancellationToken token,
                                                   NameFilter wanted)
{
    ExtractTask task(destination, std::move(wanted));
    return Process(source, task, token);
}

ArchiveProcessor::ExtractTask::ExtractTask(nb::string destination, NameFilter wanted)
    : m_Destination(std::move(destination)), m_Wanted(std::move(wanted)),
      m_Limit(UnpackLimits::Get().maximumPackageSize)
{
}

ArchiveProcessor::Result ArchiveProcessor::Process(const std::shared_ptr<Archive>& source, Task& task,
                                                   const CancellationToken& token)
{
    if (!source)
        return {Status::Failed, "Failed to open source archive."};
    std::vector<uint8_t> buffer(kBufferSize, 0);
    Action stop = Action::Continue;
    nb::string stoppedAt;

    const Archive::Iterator end;
    for (Archive::Iterator it = source->CreateIterator(); it != end; ++it)
    {
        if (token.IsCancelled())
            return Cancelled();
        const nb::string name = *it;
        if (!task.Wants(name.c_str()))
            continue;
        // Read once, front to back: a deflated entry inflates as it is copied, never whole.
        std::shared_ptr<nbprv::IStream> stream = source->OpenSequentialStream(name.c_str());
        if (!stream)
            return {Status::Failed,
                    nbprv::Util::Format("Failed to open file \"%s\" from source archive.", name.c_str())};
        if (token.IsCancelled())
            return Cancelled();

        Action action = task.BeginFile(source, name.c_str(), token);
        if (action == Action::Continue)
        {
            if (token.IsCancelled())
                return Cancelled();
            action = ProcessStream(source, name.c_str(), task, stream, buffer, token);
        }
        if (action == Action::Continue)
        {
            if (token.IsCancelled())
                return Cancelled();
            action = task.EndFile(source, name.c_str(), token);
        }
        if (action == Action::Continue)
        {
            if (token.IsCancelled())
                return Cancelled();
            continue;
        }
        if (action == Action::Skip)
            continue;
        stop = action;
        stoppedAt = name;
        break;
    }

    if (stop == Action::Interrupt)
        return {Status::Cancelled,
                nbprv::Util::Format("Interrupted processing at file \"%s\".", stoppedAt.c_str())};
    if (stop != Action::Continue)
        return {Status::Failed, nbprv::Util::Format("Failed to process file \"%s\".", stoppedAt.c_str())};
    return {Status::Succeeded, nb::string()};
}

ArchiveProcessor::Action ArchiveProcessor::ProcessStream(const std::shared_ptr<Archive>& archive,
                                                         const char* name, Task& task,
                                                         const std::shared_ptr<nbprv::IStream>& stream,
                                                         std::vector<uint8_t>& buffer,
                                                         const CancellationToken& token)
{
    for (;;)
    {
        if (stream->IsEOF())
            return Action::Continue;
        if (token.IsCancelled())
            return Action::Interrupt;
        const uint32_t read = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (read == 0)
            return stream->IsEOF() ? Action::Continue : Action::Fail;
        if (token.IsCancelled())
            return Action::Interrupt;
        const Action action = task.ProcessFileData(archive, name, buffer.data(), read, token);
        if (action != Action::Continue)
            return action;
        if (token.IsCancelled())
            return Action::Interrupt;
    }
}

ArchiveProcessor::Action ArchiveProcessor::ExtractTask::BeginFile(const std::shared_ptr<Archive>&,
                                                                  const char* name, const CancellationToken&)
{
    m_Output.reset();
    nb::string path;
    if (!Archive::CombineInside(m_Destination, name, path))
        return Action::Fail;
    m_Output = nbprv::FileStream::OpenWrite(path.c_str());
    return m_Output ? Action::Continue : Action::Fail;
}

ArchiveProcessor::Action ArchiveProcessor::ExtractTask::ProcessFileData(const std::shared_ptr<Archive>&,
                                                                        const char* name, const uint8_t* data,
                                                                        uint32_t count,
                                                                        const CancellationToken&)
{
    if (!m_Output)
        return Action::Fail;
    if (count > m_Limit - m_Written)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::ArchiveProcessor::ExtractTask::ProcessFileData", 0,
                        "ArchiveProcessor: Extraction stopped at \"%s\": more than the limit of %llu bytes "
                        "in all.",
                        name, static_cast<unsigned long long>(m_Limit));
        return Action::Fail;
    }
    m_Written += count;
    return m_Output->Write(data, count) == count ? Action::Continue : Action::Fail;
}

ArchiveProcessor::Action ArchiveProcessor::ExtractTask::EndFile(const std::shared_ptr<Archive>&, const char*,
                                                                const CancellationToken&)
{
    m_Output.reset();
    return Action::Continue;
}
} // namespace nbx
