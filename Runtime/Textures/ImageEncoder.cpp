/*
 * Turns an image into PNG or JPEG bytes in a caller's vector, with an optional step that saves the
 * PNG to a file. Pixels in another format are first blitted into a temporary image, and the rows
 * then go to libpng or libjpeg one at a time. Both libraries hand their output back through
 * callbacks that append to the vector. Library errors return by long jump, so the outer functions
 * own every resource and the inner functions that call setjmp own none. After a failed encode the
 * vector is empty.
 */
#include "Runtime/Textures/ImageEncoder.h"

#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// The output array of the PNG writer: grows to the larger of the needed size and one and a
// half times its capacity.
void PNGEncoderWriteCallback(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the vector that WritePNGRowsWithLibrary gave to png_set_write_fn.
    std::vector<uint8_t>& bytes = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    const size_t needed = bytes.size() + length;
    if (needed > bytes.capacity())
    {
        // With 4000 bytes held, a capacity of 4096 and 200 more to add, needed is 4200 and grown
        // is 6144, so 6144 is reserved. For a chunk of 8192 bytes needed is 12192 and wins.
        const size_t grown = bytes.capacity() + bytes.capacity() / 2;
        bytes.reserve(needed > grown ? needed : grown);
    }
    bytes.insert(bytes.end(), data, data + length);
}

// Nothing to flush: the write callback has already put the bytes in the vector.
void PNGEncoderFlushCallback(png_structp) {}

// Writes the rows; the structures are made by the caller so that this frame, which a
// library error leaves through the jump buffer, holds nothing to destroy.
bool WritePNGRowsWithLibrary(png_structp png, png_infop info, const ImageReference& image, bool lastRowFirst,
                             std::vector<uint8_t>* bytes)
{
    // A libpng error in any later call lands here a second time with a nonzero value. The caller
    // still has both structures and destroys them on either outcome.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, bytes, &PNGEncoderWriteCallback, &PNGEncoderFlushCallback);
    png_set_compression_level(png, 1);
    const bool rgb = image.GetFormat() == kTexFormatRGB24;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()),
                 static_cast<png_uint_32>(image.GetHeight()), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int height = image.GetHeight();
    // With lastRowFirst and a height of 4 the rows go out as 3, 2, 1, 0.
    for (int i = 0; i < height; ++i)
        png_write_row(png, image.GetRowPtr(lastRowFirst ? height - 1 - i : i));
    png_write_end(png, info);
    return true;
}

// The image in `format`: the image itself, or a converted copy in `converted`.
const ImageReference* ImageInEncoderFormat(const ImageReference& image, int format, Image& converted)
{
    // The result may point to the caller's `converted`, so that object must outlive every use of
    // the pointer. The shortcut doesn't look at the pixel pointer; the encoders test it
    // themselves.
    if (image.GetFormat() == format)
        return &image;
    converted.ResizeStorage(image.GetWidth(), image.GetHeight(), format, true);
    if (converted.GetImageData() == nullptr)
        return nullptr;
    BlitImage(converted, image, 0);
    return &converted;
}

// The manager must stay the first member: the callbacks get only info->dest and cast it back to
// this struct.
struct JPEGEncoderDestination
{
    jpeg_destination_mgr manager;
    JOCTET* block;
    std::vector<uint8_t>* bytes;
};

const size_t kJPEGEncoderBlockSize = 65535;

// The same layout rule as for the destination: error_exit casts info->err back to this block to
// reach the jump buffer.
struct JPEGEncoderErrorBlock
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit doesn't return. The jump leads to the setjmp in
// CompressJPEGWithLibrary, which has to be active before any library call that can fail.
void JPEGEncoderErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JPEGEncoderErrorBlock*>(info->err)->jump, 1);
}

// Called from jpeg_start_compress; gives the library the whole block to fill.
void JPEGEncoderInit(j_compress_ptr info)
{
    JPEGEncoderDestination* destination = reinterpret_cast<JPEGEncoderDestination*>(info->dest);
    destination->manager.next_output_byte = destination->block;
    destination->manager.free_in_buffer = kJPEGEncoderBlockSize;
}

// libjpeg calls this when the block is full, so all 65535 bytes are taken and free_in_buffer isn't
// consulted. Returning TRUE says that the block was emptied and compression can go on.
boolean JPEGEncoderEmpty(j_compress_ptr info)
{
    JPEGEncoderDestination* destination = reinterpret_cast<JPEGEncoderDestination*>(info->dest);
    destination->bytes->insert(destination->bytes->end(), destination->block,
                               destination->block + kJPEGEncoderBlockSize);
    destination->manager.next_output_byte = destination->block;
    destination->manager.free_in_buffer = kJPEGEncoderBlockSize;
    return TRUE;
}

// Called from jpeg_finish_compress to deliver the partly filled last block. If 65000 bytes are
// still free, 535 are appended. An encode that fails earlier doesn't get here.
void JPEGEncoderTerminate(j_compress_ptr info)
{
    JPEGEncoderDestination* destination = reinterpret_cast<JPEGEncoderDestination*>(info->dest);
    const size_t used = kJPEGEncoderBlockSize - destination->manager.free_in_buffer;
    destination->bytes->insert(destination->bytes->end(), destination->block, destination->block + used);
    destination->manager.free_in_buffer = kJPEGEncoderBlockSize;
    destination->manager.next_output_byte = destination->block;
}

// Everything libjpeg keeps pointers to during a compression, in one heap block, so the addresses
// hold and the contents survive a long jump.
struct JPEGEncodeState
{
    jpeg_compress_struct compress;
    JPEGEncoderErrorBlock error;
    JPEGEncoderDestination destination;
};

// Compresses the RGB24 image; the state is the caller's, so that this frame holds nothing
// to destroy when a library error jumps back.
bool CompressJPEGWithLibrary(JPEGEncodeState* state, const ImageReference& image, int quality)
{
    if (setjmp(state->error.jump))
        return false;
    // The error manager must already be attached, because creation itself can raise an error.
    jpeg_CreateCompress(&state->compress, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    state->compress.dest = &state->destination.manager;
    state->compress.image_width = static_cast<JDIMENSION>(image.GetWidth());
    state->compress.image_height = static_cast<JDIMENSION>(image.GetHeight());
    state->compress.input_components = 3;
    state->compress.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input description has to be set before this
    // call and the quality after it.
    jpeg_set_defaults(&state->compress);
    jpeg_set_quality(&state->compress, quality, FALSE);
    jpeg_start_compress(&state->compress, TRUE);
    const int height = image.GetHeight();
    // jpeg_write_scanlines advances next_scanline, which drives the loop. For a height of 4,
    // scanline 0 takes row 3 and scanline 3 takes row 0.
    while (state->compress.next_scanline < state->compress.image_height)
    {
        JSAMPROW row = image.GetRowPtr(height - 1 - static_cast<int>(state->compress.next_scanline));
        if (jpeg_write_scanlines(&state->compress, &row, 1) == 0)
            return false;
    }
    jpeg_finish_compress(&state->compress);
    return true;
}
} // namespace

bool EncodePNGRows(const ImageReference& image, bool lastRowFirst, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int format = image.GetFormat();
    // No conversion happens here; callers with other formats go through ConvertImageToPNGBuffer.
    if ((format != kTexFormatRGB24 && format != kTexFormatRGBA32) || image.GetImageData() == nullptr)
        return false;
    bytes.reserve(4096);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        // No info structure exists yet, so only the write structure is destroyed.
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool written = WritePNGRowsWithLibrary(png, info, image, lastRowFirst, &bytes);
    png_destroy_write_struct(&png, &info);
    // An error halfway through leaves the start of a PNG in the vector; it is dropped so that no
    // caller sees a truncated file.
    if (!written)
        bytes.clear();
    return written && !bytes.empty();
}

bool ConvertImageToPNGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    // Declared before the encoding and kept to the end of the function, since `source` may point
    // into it.
    Image converted;
    const ImageReference* source = ImageInEncoderFormat(image, format, converted);
    if (source == nullptr)
        return false;
    return EncodePNGRows(*source, true, bytes);
}

bool ConvertImageToJPGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes, int quality)
{
    bytes.clear();
    Image converted;
    const ImageReference* source = ImageInEncoderFormat(image, kTexFormatRGB24, converted);
    if (source == nullptr || source->GetImageData() == nullptr)
        return false;
    // Zeroed memory matters for the cleanup: jpeg_destroy_compress skips a structure whose memory
    // manager is still null, as after an early failure.
    JPEGEncodeState* state = static_cast<JPEGEncodeState*>(std::calloc(1, sizeof(JPEGEncodeState)));
    JOCTET* block = static_cast<JOCTET*>(std::malloc(kJPEGEncoderBlockSize));
    bool compressed = false;
    if (state != nullptr && block != nullptr)
    {
        // jpeg_std_error fills in the whole manager, so error_exit is replaced after it; the
        // default one would end the process.
        state->compress.err = jpeg_std_error(&state->error.manager);
        state->error.manager.error_exit = &JPEGEncoderErrorExit;
        state->destination.block = block;
        state->destination.bytes = &bytes;
        state->destination.manager.init_destination = &JPEGEncoderInit;
        state->destination.manager.empty_output_buffer = &JPEGEncoderEmpty;
        state->destination.manager.term_destination = &JPEGEncoderTerminate;
        compressed = CompressJPEGWithLibrary(state, *source, quality);
        jpeg_destroy_compress(&state->compress);
    }
    // Either allocation may have failed; free accepts null, so both cases share this cleanup.
    std::free(block);
    std::free(state);
    if (!compressed)
        bytes.clear();
    return !bytes.empty();
}

bool SaveImageToPNGFile(const ImageReference& image, const char* path)
{
    std::vector<uint8_t> bytes;
    // The whole PNG is built in memory first, so a failed encode returns before the file is
    // touched.
    if (!ConvertImageToPNGBuffer(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
