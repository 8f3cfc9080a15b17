#pragma once
// Runs a per-file handler over every file of an archive, feeding each file's data in chunks of
// 256 KiB and stopping early on cancellation or on the handler's word. Extract is the one use:
// it writes every file of an archive into an existing folder. Everything runs on the calling
// thread; the token may be cancelled from any thread and is polled around every handler call
// and every chunk read. Nothing is logged; the caller reports the result.
#include <cstdint>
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
        virtual Action BeginFile(const std::shared_ptr<Archive>& archive, const char* name,
                                 const CancellationToken& token) = 0;
        virtual Action ProcessFileData(const std::shared_ptr<Archive>& archive, const char* name,
                                       const uint8_t* data, uint32_t count,
                                       const CancellationToken& token) = 0;
        virtual Action EndFile(const std::shared_ptr<Archive>& archive, const char* name,
                               const CancellationToken& token) = 0;
    };

    // Writes each file to the destination joined with its name. A name whose path would not lie
    // inside the destination (absolute, with ':' or climbing out with "..") fails without
    // creating anything; sub-folders must already exist.
    class ExtractTask : public Task
    {
    public:
        explicit ExtractTask(nb::string destination) : m_Destination(std::move(destination)) {}

        Action BeginFile(const std::shared_ptr<Archive>& archive, const char* name,
                         const CancellationToken& token) override;
        Action ProcessFileData(const std::shared_ptr<Archive>& archive, const char* name, const uint8_t* data,
                               uint32_t count, const CancellationToken& token) override;
        Action EndFile(const std::shared_ptr<Archive>& archive, const char* name,
                       const CancellationToken& token) override;

    private:
        nb::string m_Destination;
        std::shared_ptr<nbprv::IStream> m_Output; // the file being written; empty between files
    };

    // Copies every file of source into the existing destination folder.
    static Result Extract(const std::shared_ptr<Archive>& source, const nb::string& destination,
                          CancellationToken token);
    // The per-file loop: (Cancelled, "Operation cancelled.") between steps, (Cancelled,
    // "Interrupted processing at file ...") or (Failed, "Failed to process file ...") when the
    // handler stops, (Failed, "Failed to open file ... from source archive.") for a listed
    // file that does not open, else (Succeeded, "").
    static Result Process(const std::shared_ptr<Archive>& source, Task& task, const CancellationToken& token);
    // The chunk loop of one file.
    static Action ProcessStream(const std::shared_ptr<Archive>& archive, const char* name, Task& task,
                                const std::shared_ptr<nbprv::IStream>& stream, std::vector<uint8_t>& buffer,
                                const CancellationToken& token);
};
} // namespace nbx
