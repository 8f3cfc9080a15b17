/*
 * Decodes PNG and JPEG data from a pull-style source into a caller's pixel buffer through libpng
 * and libjpeg. Setting a source runs ReadHeader at once, which opens the library state and fills
 * m_Width and m_Height; the caller then sizes its buffer and calls ReadImage. Library errors leave
 * by longjmp to a setjmp in ReadHeader or ReadImage, which records the error and frees the state.
 * ReadImage also frees the state when it succeeds, so one source gives one image, and a second
 * ReadImage call ends in SetError.
 */
#include "Runtime/Textures/ImageDecoder.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// ---------------------------------------------------------------------------------------
// Sources

ImageDecoder::~ImageDecoder() = default;

// The reader and its function are stored first because ReadHeader already pulls bytes through
// them. The reader must stay valid until ReadImage is done, since the pixel data is fetched there.
void ImageDecoder::SetSource(void* reader, ReadFunction read)
{
    m_Reader = reader;
    m_Read = read;
    ReadHeader();
}

// Hands out at most what is left and returns the count: with 10 bytes left, a request for 16
// copies 10 and returns 10, and the next request returns 0.
size_t ImageDecoder::ReadMemory(void* reader, void* destination, size_t size)
{
    MemoryReader& memory = *static_cast<MemoryReader*>(reader);
    const size_t count = size < memory.left ? size : memory.left;
    if (count > 0)
        std::memcpy(destination, memory.current, count);
    memory.current += count;
    memory.left -= count;
    return count;
}

// The bytes are not copied, so the caller keeps them alive until ReadImage has returned. The
// cursor m_Memory is a member and its address becomes the reader, which ties the source to this
// decoder object.
void ImageDecoder::SetMemorySource(const void* data, size_t size)
{
    if (data == nullptr)
    {
        SetError();
        return;
    }
    m_Memory.current = static_cast<const uint8_t*>(data);
    m_Memory.left = size;
    SetSource(&m_Memory, &ReadMemory);
}

// ---------------------------------------------------------------------------------------
// PNG

namespace
{
// libpng's read callback: a short read is a library error, which jumps back to the
// decoder's frame (this frame holds nothing to destroy).
void PNGDecoderReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->ReadSource(data, length) != length)
        png_error(png, "Read Error");
}
} // namespace

PNGImageDecoder::~PNGImageDecoder()
{
    DestroyStructures();
}

// Can be called repeatedly: the pointers are cleared, so the destructor does nothing after a
// failure or a finished read has already freed the structures.
void PNGImageDecoder::DestroyStructures()
{
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PNGImageDecoder::ReadHeader()
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (m_Png == nullptr)
    {
        SetError();
        return;
    }
    m_Info = png_create_info_struct(m_Png);
    if (m_Info == nullptr)
    {
        SetError();
        DestroyStructures();
        return;
    }
    // Must stand before the first library call that can fail, because libpng reports errors by
    // jumping here. Both structures are members, so this branch can still reach and free them.
    if (setjmp(png_jmpbuf(m_Png)))
    {
        SetError();
        DestroyStructures();
        return;
    }
    png_set_read_fn(m_Png, this, &PNGDecoderReadCallback);
    png_read_info(m_Png, m_Info);
    m_Width = static_cast<int>(png_get_image_width(m_Png, m_Info));
    m_Height = static_cast<int>(png_get_image_height(m_Png, m_Info));
}

void PNGImageDecoder::ReadImage(uint8_t* destination, int rowBytes, bool flipVertically, int format)
{
    if (m_Error || m_Png == nullptr || destination == nullptr)
    {
        SetError();
        DestroyStructures();
        return;
    }
    // The row table lives in the decoder, not in this frame, which a library error leaves
    // through the jump buffer.
    m_RowPointers.assign(static_cast<size_t>(m_Height), nullptr);
    // Row i of the file goes to the address in entry i. With a height of 4 and flipping on, file
    // row 0 lands in memory row 3 and file row 3 in memory row 0.
    for (int i = 0; i < m_Height; ++i)
    {
        const int row = flipVertically ? m_Height - 1 - i : i;
        m_RowPointers[static_cast<size_t>(i)] =
            destination + static_cast<size_t>(row) * static_cast<size_t>(rowBytes);
    }
    // Sets the jump target anew: the one from ReadHeader belongs to a frame that has returned, and
    // jumping into it would be undefined.
    if (setjmp(png_jmpbuf(m_Png)))
    {
        SetError();
        DestroyStructures();
        return;
    }
    const png_byte colorType = png_get_color_type(m_Png, m_Info);
    // A tRNS chunk counts as alpha because it is expanded to an alpha channel below. Adding filler
    // is left to images without either, so each pixel ends up with four channels.
    const bool hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(m_Png, m_Info, PNG_INFO_tRNS);
    switch (format)
    {
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_AFTER);
        break;
    // Alpha comes first here: opaque filler is put before the colour, or an existing alpha is
    // moved from the back to the front.
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_BEFORE);
        else
            png_set_swap_alpha(m_Png);
        break;
    case kTexFormatBGRA32:
        png_set_bgr(m_Png);
        if (!hasAlpha)
            png_set_filler(m_Png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        SetError();
        DestroyStructures();
        return;
    }
    // Brings samples to one byte each: 16-bit channels are cut to 8, and 1, 2 or 4-bit pixels are
    // unpacked to whole bytes.
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    // Without strict checking, chunks read from here on are used even if their checksum does not
    // match, and no warning is given.
    if (!m_StrictChecksum)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(m_Png, m_Info) < 8)
        png_set_expand_gray_1_2_4_to_8(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    // Gamma is corrected only when the file states its own; other images keep their stored values.
    double fileGamma = 0.0;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    // Has to precede png_read_update_info, which fixes the transformations and makes
    // png_get_rowbytes report the size of the converted rows.
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    // The transformed rows must fit the destination's rows (four bytes per pixel).
    if (png_get_rowbytes(m_Png, m_Info) > static_cast<size_t>(rowBytes) ||
        static_cast<int64_t>(m_Width) * 4 > static_cast<int64_t>(rowBytes))
    {
        SetError();
        DestroyStructures();
        return;
    }
    // An interlaced image takes several passes, each adding pixels to the same rows, so the
    // destination must keep its contents between passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_RowPointers.data(), nullptr, static_cast<png_uint_32>(m_Height));
    png_read_end(m_Png, nullptr);
    DestroyStructures();
}

// ---------------------------------------------------------------------------------------
// JPEG

// The standard error manager followed by the jump buffer its fatal-error exit returns to.
struct JPEGDecoderErrorBlock
{
    // Must stay the first member: the callbacks receive a pointer to the manager and cast it back
    // to the whole block.
    jpeg_error_mgr manager;
    jmp_buf jump;
    void (*standardEmitMessage)(j_common_ptr, int);
};

namespace
{
const size_t kJPEGSourceBufferSize = 65536;

struct JPEGMemorySource
{
    // Must stay first as well, since info->src is cast back to this struct to reach the decoder
    // and the buffer.
    jpeg_source_mgr manager;
    ImageDecoder* decoder;
    // Room for the end-of-image marker behind a full read.
    JOCTET buffer[kJPEGSourceBufferSize + 2];
};

// The library does not expect this handler to return, so it prints the message and jumps to the
// setjmp of the running ReadHeader or ReadImage.
void JPEGDecoderErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    JPEGDecoderErrorBlock* block = reinterpret_cast<JPEGDecoderErrorBlock*>(info->err);
    longjmp(block->jump, 1);
}

// A progressive file may hold any number of scans, each of them a pass over the whole image,
// and may repeat a scan: the cost is the scans times the area, which no side limit caps.
// Beyond kJPEGMaxScans scans, or at a scan that repeats what earlier scans gave (a bogus
// progression, only a warning to the library), the image is refused.
void JPEGDecoderRefuse(j_common_ptr info, const char* reason)
{
    WarningString(Format("JPEG: the image is refused: %s", reason).c_str());
    longjmp(reinterpret_cast<JPEGDecoderErrorBlock*>(info->err)->jump, 1);
}

// Turns one warning, the bogus progression, into a refusal; other messages go on to the library's
// own handler, saved before this one replaced it.
void JPEGDecoderEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_BOGUS_PROGRESSION)
        JPEGDecoderRefuse(info, "a scan repeats what earlier scans gave");
    reinterpret_cast<JPEGDecoderErrorBlock*>(info->err)->standardEmitMessage(info, level);
}

// Called by the library while it works, including while it absorbs the scans of a progressive
// file. It raises the decoder's counter to the highest scan seen and refuses beyond the limit:
// scan kMaxScans still passes, the next one does not.
void JPEGDecoderProgress(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
    JPEGImageDecoder::ScanCounter* counter =
        static_cast<JPEGImageDecoder::ScanCounter*>(decompress->client_data);
    if (counter != nullptr && decompress->input_scan_number > *counter)
        *counter = decompress->input_scan_number;
    if (decompress->input_scan_number > JPEGImageDecoder::kMaxScans)
        JPEGDecoderRefuse(info, Format("it holds more than %d scans", JPEGImageDecoder::kMaxScans).c_str());
}

// Nothing to do at either end: ReadHeader has already set the buffer fields, and the buffer
// belongs to the library's memory pool.
void JPEGSourceInit(j_decompress_ptr) {}
void JPEGSourceTerminate(j_decompress_ptr) {}

// Refills the buffer from the reader; a source that ends early is ended with an
// end-of-image marker so that the library stops where the data stops.
boolean JPEGSourceFill(j_decompress_ptr info)
{
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
    size_t count = source->decoder->ReadSource(source->buffer, kJPEGSourceBufferSize);
    // Any short count is taken as the end of the data, so the source must fill whole blocks until
    // then. For 70000 bytes the first fill gives 65536 and the second 4464 plus the 2 marker
    // bytes; later fills give just the marker.
    if (count < kJPEGSourceBufferSize)
    {
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void JPEGSourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    size_t left = static_cast<size_t>(count);
    // Skipping 100 bytes with 30 buffered drops the 30, refills and advances 70 in the new block.
    // The loop ends even past the end of the data, because each fill supplies at least two bytes.
    while (left > source->bytes_in_buffer)
    {
        left -= source->bytes_in_buffer;
        (*source->fill_input_buffer)(info);
    }
    source->next_input_byte += left;
    source->bytes_in_buffer -= left;
}
} // namespace

// Allocated with calloc and released with free, so it must hold plain data only; no constructor or
// destructor runs. The zero fill makes created start as false.
struct JPEGDecodeState
{
    jpeg_decompress_struct decompress;
    JPEGDecoderErrorBlock error;
    jpeg_progress_mgr progress;
    bool created;
};

JPEGImageDecoder::~JPEGImageDecoder()
{
    DestroyState();
}

// Safe to repeat, as m_State is cleared. The library object is destroyed only if its creation
// completed, and that also frees the source struct in its permanent pool.
void JPEGImageDecoder::DestroyState()
{
    if (m_State == nullptr)
        return;
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->decompress);
    std::free(m_State);
    m_State = nullptr;
}

void JPEGImageDecoder::ReadHeader()
{
    m_State = static_cast<JPEGDecodeState*>(std::calloc(1, sizeof(JPEGDecodeState)));
    if (m_State == nullptr)
    {
        SetError();
        return;
    }
    JPEGDecodeState* state = m_State;
    // The error handlers and the jump target must be in place before jpeg_CreateDecompress, which
    // can itself fail through error_exit.
    state->decompress.err = jpeg_std_error(&state->error.manager);
    state->error.manager.error_exit = &JPEGDecoderErrorExit;
    state->error.standardEmitMessage = state->error.manager.emit_message;
    state->error.manager.emit_message = &JPEGDecoderEmitMessage;
    if (setjmp(state->error.jump))
    {
        SetError();
        DestroyState();
        return;
    }
    // This build's library version and structure size.
    jpeg_CreateDecompress(&state->decompress, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    state->created = true;
    // Set after creation because jpeg_CreateDecompress zeroes the structure apart from a few
    // fields such as err; a progress hook set earlier would be lost.
    state->progress.progress_monitor = &JPEGDecoderProgress;
    state->decompress.progress = &state->progress;
    state->decompress.client_data = &m_ScansRead;
    JPEGMemorySource* source = static_cast<JPEGMemorySource*>((*state->decompress.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&state->decompress), JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    source->decoder = this;
    source->manager.init_source = &JPEGSourceInit;
    source->manager.fill_input_buffer = &JPEGSourceFill;
    source->manager.skip_input_data = &JPEGSourceSkip;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JPEGSourceTerminate;
    source->manager.next_input_byte = nullptr;
    // An empty buffer makes the library call JPEGSourceFill on its first access.
    source->manager.bytes_in_buffer = 0;
    state->decompress.src = &source->manager;
    const int result = jpeg_read_header(&state->decompress, TRUE);
    if (result != JPEG_HEADER_OK || state->decompress.image_height == 0)
    {
        SetError();
        DestroyState();
        return;
    }
    m_Width = static_cast<int>(state->decompress.image_width);
    m_Height = static_cast<int>(state->decompress.image_height);
}

void JPEGImageDecoder::ReadImage(uint8_t* destination, int rowBytes, bool flipVertically, int format)
{
    if (m_Error || m_State == nullptr || destination == nullptr)
    {
        SetError();
        DestroyState();
        return;
    }
    JPEGDecodeState* state = m_State;
    J_COLOR_SPACE space;
    int bytesPerPixel = 4;
    switch (format)
    {
    case kTexFormatRGB24:
        space = JCS_RGB;
        bytesPerPixel = 3;
        break;
    // For the four-channel layouts the library writes an opaque alpha byte, as JPEG carries no
    // alpha.
    case kTexFormatRGBA32:
        space = JCS_EXT_RGBA;
        break;
    case kTexFormatARGB32:
        space = JCS_EXT_ARGB;
        break;
    case kTexFormatBGR24:
        space = JCS_EXT_BGR;
        bytesPerPixel = 3;
        break;
    case kTexFormatBGRA32:
        space = JCS_EXT_BGRA;
        break;
    default:
        SetError();
        DestroyState();
        return;
    }
    // A row must hold the pixels without padding: a width of 101 in RGB24 needs 303 bytes, so 304
    // passes and 300 is refused.
    if (static_cast<int64_t>(m_Width) * bytesPerPixel > static_cast<int64_t>(rowBytes))
    {
        SetError();
        DestroyState();
        return;
    }
    if (setjmp(state->error.jump))
    {
        SetError();
        DestroyState();
        return;
    }
    state->decompress.out_color_space = space;
    // The destination was sized from the header, so decoding stops unless the output has exactly
    // those dimensions. For a progressive file this call reads through the scans, and the scan
    // limit can jump out of it.
    if (!jpeg_start_decompress(&state->decompress) ||
        state->decompress.output_width != static_cast<JDIMENSION>(m_Width) ||
        state->decompress.output_height != static_cast<JDIMENSION>(m_Height))
    {
        SetError();
        DestroyState();
        return;
    }
    while (state->decompress.output_scanline < state->decompress.output_height)
    {
        const int line = static_cast<int>(state->decompress.output_scanline);
        const int row = flipVertically ? m_Height - 1 - line : line;
        JSAMPROW target = destination + static_cast<size_t>(row) * static_cast<size_t>(rowBytes);
        if (jpeg_read_scanlines(&state->decompress, &target, 1) == 0)
            break;
    }
    // If the loop broke off early, the library treats finishing with rows missing as a fatal
    // error, and control goes to the setjmp branch above.
    jpeg_finish_decompress(&state->decompress);
    DestroyState();
}
