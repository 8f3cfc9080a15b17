#pragma once
// Walks the local file headers of a zip archive from a stream (or a file back end) and
// describes each entry: its name, where its data starts and its sizes. Nothing is verified or
// decompressed here; the caller reads each entry's data through a range of the stream.
//
// Result codes: 0 an entry was read (out holds it) or the central directory was reached (out
// empty); -1 no memory for the entry or a short read of the name; -2 an unrecognised signature,
// or a local header that cannot give the end of its data (sizes only in a trailing data
// descriptor with a compressed method, or zip64 sizes); -3 a short read of the signature or the
// header, a failed seek, or a next header that would not lie after the current data.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IStream;
class FileInterface;

struct zip_entry_t
{
    uint32_t offset = 0; // position of the entry's first data byte
    uint32_t size = 0;   // uncompressed size from the local header
    nb::string name;     // the stored name's raw bytes
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t compressedSize = 0;
};

constexpr uint32_t kZipLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kZipCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZipDataDescriptorSignature = 0x08074b50;

// Reads the record at the stream's current position; a data descriptor there is skipped.
int ZipFirstEntry(std::shared_ptr<IStream> stream, std::shared_ptr<zip_entry_t>& out);
// Moves past current's data and reads the next record into current (emptied first).
int ZipNextEntry(std::shared_ptr<IStream> stream, std::shared_ptr<zip_entry_t>& current);
// The same over a file back end.
int ZipFirstEntry(std::shared_ptr<FileInterface> file, std::shared_ptr<zip_entry_t>& out);
int ZipNextEntry(std::shared_ptr<FileInterface> file, std::shared_ptr<zip_entry_t>& current);
} // namespace nbprv
