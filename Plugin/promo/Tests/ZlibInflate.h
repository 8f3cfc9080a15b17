#pragma once
// Inflates a zlib stream with the system's zlib, independent of the library's own code, so
// the tests check the bodies the library sends against the format itself. "<not zlib>" for
// data that does not inflate (within 1 MiB).

#include <zlib.h>

#include <string>

namespace nbtest
{
inline std::string InflateZlib(const std::string& compressed)
{
    std::string out(1 << 20, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK)
        return "<not zlib>";
    out.resize(size);
    return out;
}
} // namespace nbtest
