#pragma once
// SpookyHash version 2, 128-bit form: the content hash of large data blocks. hash1 and hash2
// are the seeds on input and the two 64-bit halves of the result on output (the halves of a
// Hash128). Messages of 192 bytes or more take the long path (twelve state words, 96-byte
// blocks), shorter ones Short (four state words).

#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
};
