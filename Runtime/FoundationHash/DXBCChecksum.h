#pragma once
// The checksum of a Direct3D 10/11 shader bytecode container (DXBC), over the container from
// its byte 20: the MD5 compression with the format's own final block. The back end writes it
// into containers it builds or changes; the in-memory device checks it on creation.

#include <cstddef>
#include <cstdint>

void ComputeDXBCChecksum(const std::uint8_t* data, std::size_t length, std::uint8_t checksum[16]);
