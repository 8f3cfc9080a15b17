#pragma once
// Runs a per-file handler over every file of an archive, feeding each file's data in chunks of
// 256 KiB and stopping early on cancellation or on the handler's word. Extract is the one use:
// it writes every file of an archive (or those a filter names) into an existing folder. Everything runs on
// the calling thread; the token may be cancelled from any thread and is polled around every handler call and
// every chunk read. Nothing is logged; the caller reports the result.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CancellationToken.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
class Archive;

class ArchiveProcessor
{
public:
    enum class Status : int32_t
    {
        Succeeded = 0,
        Failed = 1,
        Cancelled = 2,
    };

    // The status and its message (empty on success).
    using Result = std::pair<Status, nb::string>;

    // What a handler call asks for.
    enum class Action : int32_t
    {
        Continue = 0,  // go on with this file
        Skip = 1,      // drop the rest of this file, go to the next
        Interrupt = 2, // stop: cancelled
        Fail = 3,      // stop: failed
    };

    static constexpr uint32_t kBufferSize = 262144;

    class Task
    {
    public:
        virtual ~Task() = default;
        // Asked before a file is opened: false passes over it as Skip would.
        virtual bool Wants(const char* /*name*/) { return true; }
        virtual Action BeginFile(const std::shared_ptr<Archive>& archive, const char* name,
                                 const CancellationToken& token) = 0;
        virtual Action ProcessFileData(const std::shared_ptr<Archive>& archive, const char* name,
                                       const uint8_t* data, uint32_t count,
                                       const CancellationToken& token) = 0;
        virtual Action EndFile(const std::shared_ptr<Archive>& archive, const char* name,
                               const CancellationToken& token) = 0;
    };

    // Only the names that wanted accepts (every name without it).
    using NameFilter = std::function<bool(const char* name)>;

    // Writes each file to the destination joined with its name. A name whose path would not lie
    // inside the destination (absolute, with ':' or climbing out with "..") fails without
    // creating anything; sub-folders must already exist. Writing more than
    // UnpackLimits::maximumPackageSize bytes in all fails (logged) at the file that passes it.
    class ExtractTask : public Task
    {
    public:
        explicit ExtractTask(nb::string destination, NameFilter wanted = {});

        bool Wants(const char* name) override { return !m_Wanted || m_Wanted(name); }

        Action BeginFile(const std::shared_ptr<Archive>& archive, const char* name,
                         const CancellationToken& token) override;
        Action ProcessFileData(const std::shared_ptr<Archive>& archive, const char* name, const uint8_t* data,
                               uint32_t count, const CancellationToken& token) override;
        Action EndFile(const std::shared_ptr<Archive>& archive, const char* name,
                       const CancellationToken& token) override;

    private:
        nb::string m_Destination;
        NameFilter m_Wanted;
        std::shared_ptr<nbprv::IStream> m_Output; // the file being written; empty between files
        uint64_t m_Written = 0;
        uint64_t m_Limit;
    };

    // Copies every file of source (that wanted accepts) into the existing destination folder,
    // each streamed from the archive to its file.
    static Result Extract(const std::shared_ptr<Archive>& source, const nb::string& destination,
                          CancellationToken token, NameFilter wanted = {});
    // The per-file loop: (Cancelled, "Operation cancelled.") between steps, (Cancelled,
    // "Interrupted processing at file ...") or (Failed, "Failed to process file ...") when the
    // handler stops, (Failed, "Failed to open file ... from source archive.") for a listed
    // file that does not open, else (Succeeded, "").
    static Result Process(const std::shared_ptr<Archive>& source, Task& task, const CancellationToken& token);
    // The chunk loop of one file. A read of 0 bytes before the stream's end is a failed stream
    // (Fail), not the end of the file.
    static Action ProcessStream(const std::shared_ptr<Archive>& archive, const char* name, Task& task,
                                const std::shared_ptr<nbprv::IStream>& stream, std::vector<uint8_t>& buffer,
                                const CancellationToken& token);
};
} // namespace nbx
