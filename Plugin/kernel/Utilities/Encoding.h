#pragma once
// Bytes to text and back, and small digests: upper-case hexadecimal, Base64 (standard alphabet,
// '=' padding, no line breaks), SHA-1, 32-bit FNV-1a, the compact 1-to-5-byte length prefix of
// the stream format, and byte-order swaps. Stateless and thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IStreamReader;
class IStreamWriter;

namespace Util
{
// Two digits per byte, high nibble first, "0123456789ABCDEF".
nb::string ToHexString(const void* data, size_t length);
nb::string ToHexString(const char* text);
nb::string ToHexString(const nb::string& data);
// length / 2 bytes; non-hex characters count as 0 and an odd last character is ignored.
nb::string FromHexString(const char* text, size_t length);
nb::string FromHexString(const char* text);
nb::string FromHexString(const nb::string& text);

nb::string ToBase64(const void* data, size_t length);
nb::string ToBase64(const char* text);
nb::string ToBase64(const nb::string& data);
// Decodes Base64; logs and returns nothing on a misplaced '=', a character outside the
// alphabet or a length that is not a multiple of four. Text after a valid padding is ignored.
std::vector<uint8_t> Base64Decode(const char* text, size_t length);
// The decoded bytes; empty when decoding failed.
nb::string FromBase64(const char* text, size_t length);
nb::string FromBase64(const char* text);
nb::string FromBase64(const nb::string& text);

// digest = SHA-1 of the bytes, the state words most significant byte first.
void Sha1(unsigned char digest[20], const void* data, unsigned int length);
// One SHA-1 compression step: mixes a 64-byte block into the five chaining words. Shared by the
// one-shot digest above and the incremental one.
void Sha1Block(uint32_t state[5], const unsigned char block[64]);

// 32-bit FNV-1a (offset basis 0x811C9DC5, prime 0x01000193).
uint32_t Fnv1aHash(const char* text);
uint32_t Fnv1aHash(const void* data, size_t length);

// The compact length prefix: 0xxxxxxx, 10xxxxxx +1, 110xxxxx +2, 1110xxxx +3 bytes, or 0xF0 and
// four value bytes; payload bits big-endian.
// Writes the shortest form, but at least minimumLength bytes (2 to 5); returns 1 to 5.
unsigned int EncodeMBSize(uint32_t value, unsigned char out[5], unsigned int minimumLength = 0);
// 1 + the number of leading one bits (at most five): 1-5 valid, 6 for 11111xxx.
unsigned int GetMBSizeLength(unsigned char firstByte);
// Decodes the form of the given length (1-5) from bytes; any other length gives value 0 and
// returns 0.
unsigned int DecodeMBSize(uint32_t& value, unsigned int length, const unsigned char* bytes);
// Takes the length from the first byte; bytes must hold that many. 11111xxx gives 0, 0.
unsigned int DecodeMBSize(uint32_t& value, const unsigned char* bytes);
// Writes the prefix through the writer's raw-bytes operation; returns its count.
unsigned int WriteMBSize(uint32_t value, const std::shared_ptr<IStreamWriter>& writer,
                         unsigned int minimumLength = 0);
// Reads a prefix; returns the bytes read. value is 0 unless the whole prefix arrived and is
// valid (an invalid first byte returns 0 after consuming it).
unsigned int ReadMBSize(uint32_t& value, const std::shared_ptr<IStreamReader>& reader);

// In-place byte reversal.
void SwapBytes(uint16_t& value);
void SwapBytes(int16_t& value);
void SwapBytes(uint32_t& value);
void SwapBytes(int32_t& value);
void SwapBytes(uint64_t& value);
void SwapBytes(int64_t& value);
bool IsLittleEndian();
} // namespace Util
} // namespace nbprv
