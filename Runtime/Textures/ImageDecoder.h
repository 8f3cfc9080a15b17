#pragma once
// Decoders of PNG and JPEG files into pixel rows. A decoder reads the header as soon as it
// gets its source (width and height are known then) and decodes the pixels into a
// destination of the caller's format on request. Any failure, including library errors,
// leaves the decoder in the error state with a size of 0 x 0; the libraries' errors
// return through jump buffers, so the decoding frames hold no objects with destructors.

#include <cstddef>
#include <cstdint>
#include <vector>

struct png_struct_def;
struct png_info_def;
struct JPEGDecodeState;

class ImageDecoder
{
public:
    // Copies at most `size` bytes into `destination`; returns the count copied.
    typedef size_t (*ReadFunction)(void* reader, void* destination, size_t size);

    ImageDecoder() = default;
    virtual ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Keeps the reader and its read function, then reads the header.
    virtual void SetSource(void* reader, ReadFunction read);
    virtual void ReadHeader() = 0;
    // Decodes into rows of `rowBytes` bytes; with flipVertically the file's first row is
    // the destination's last. Nothing happens once the decoder is in the error state.
    virtual void ReadImage(uint8_t* destination, int rowBytes, bool flipVertically, int format) = 0;

    // Reads from `size` bytes at `data` (which the caller keeps alive while decoding); a
    // null pointer puts the decoder in the error state.
    void SetMemorySource(const void* data, size_t size);

    bool HasError() const { return m_Error; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    // The read function over the source, for the library callbacks.
    size_t ReadSource(void* destination, size_t size)
    {
        return m_Read != nullptr ? m_Read(m_Reader, destination, size) : 0;
    }

protected:
    // The error state: no size.
    void SetError()
    {
        m_Error = true;
        m_Width = 0;
        m_Height = 0;
    }

    bool m_Error = false;
    int m_Width = 0;
    int m_Height = 0;

private:
    struct MemoryReader
    {
        const uint8_t* current = nullptr;
        size_t left = 0;
    };
    static size_t ReadMemory(void* reader, void* destination, size_t size);

    void* m_Reader = nullptr;
    ReadFunction m_Read = nullptr;
    MemoryReader m_Memory;
};

class PNGImageDecoder : public ImageDecoder
{
public:
    ~PNGImageDecoder() override;
    void ReadHeader() override;
    // RGBA32, ARGB32 and BGRA32 (an opaque alpha is added when the file has none); any
    // other format is an error.
    void ReadImage(uint8_t* destination, int rowBytes, bool flipVertically, int format) override;
    // Whether chunks with bad checksums fail the decoding (by default their data is used).
    void SetStrictChecksum(bool strict) { m_StrictChecksum = strict; }

private:
    void DestroyStructures();

    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    bool m_StrictChecksum = false;
    std::vector<uint8_t*> m_RowPointers;
};

class JPEGImageDecoder : public ImageDecoder
{
public:
    ~JPEGImageDecoder() override;
    void ReadHeader() override;
    // RGB24, RGBA32, ARGB32, BGR24 and BGRA32; any other format is an error. A file that
    // ends early decodes as far as its data goes.
    void ReadImage(uint8_t* destination, int rowBytes, bool flipVertically, int format) override;

    // The most scans a file may hold; past it, or at a scan that repeats what earlier scans
    // gave, the file is an error.
    static constexpr int kMaxScans = 100;
    using ScanCounter = int;
    // The scans the library began reading (the last one counted may be the refused one).
    int GetScansRead() const { return m_ScansRead; }

private:
    void DestroyState();

    JPEGDecodeState* m_State = nullptr;
    ScanCounter m_ScansRead = 0;
};
