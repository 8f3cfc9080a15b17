#pragma once
// Progressive JPEG files made by the tests: a gray card written with a scan script of the
// test's choosing, and the same file with its last scan repeated, the shapes of a file whose
// cost is its scans times its area.

// jpeglib.h needs the C library's types first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace jpegtest
{
// A width x height gray card written with `scans` (empty: the library's simple progression).
inline std::vector<uint8_t> ProgressiveGray(int width, int height, const std::vector<jpeg_scan_info>& scans)
{
    jpeg_compress_struct compress;
    jpeg_error_mgr error;
    compress.err = jpeg_std_error(&error);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = JDIMENSION(width);
    compress.image_height = JDIMENSION(height);
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 90, TRUE);
    if (scans.empty())
        jpeg_simple_progression(&compress);
    else
    {
        compress.scan_info = scans.data();
        compress.num_scans = int(scans.size());
    }
    jpeg_start_compress(&compress, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width));
    while (compress.next_scanline < compress.image_height)
    {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = JSAMPLE((x * 7 + int(compress.next_scanline) * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A proper progression of 2 + 2 x 63 = 128 scans: the DC in two steps, then each AC
// coefficient alone, first its high bits and then its last bit.
inline std::vector<jpeg_scan_info> ManyStepScans()
{
    std::vector<jpeg_scan_info> scans;
    auto add = [&scans](int ss, int se, int ah, int al)
    {
        jpeg_scan_info scan = {};
        scan.comps_in_scan = 1;
        scan.component_index[0] = 0;
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        scans.push_back(scan);
    };
    add(0, 0, 0, 1);
    for (int k = 1; k < 64; ++k)
        add(k, k, 0, 1);
    add(0, 0, 1, 0);
    for (int k = 1; k < 64; ++k)
        add(k, k, 1, 0);
    return scans;
}

// The file with its last scan (from its start-of-scan marker to the end-of-image marker)
// written `repeats` more times.
inline std::vector<uint8_t> RepeatLastScan(const std::vector<uint8_t>& file, int repeats)
{
    size_t last = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            last = i;
    const size_t end = file.size() - 2; // the end-of-image marker
    std::vector<uint8_t> out(file.begin(), file.begin() + long(end));
    for (int i = 0; i < repeats; ++i)
        out.insert(out.end(), file.begin() + long(last), file.begin() + long(end));
    out.insert(out.end(), file.begin() + long(end), file.end());
    return out;
}
} // namespace jpegtest
