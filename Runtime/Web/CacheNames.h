#pragma once
// Names of the download cache: the SHA-1 text digest that names cache folders (and the
// device identifier).

#include <cstddef>
#include <string>

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits, through the digest
// calls of the window layer (a verify-only context of the full RSA provider). On a failure
// it prints "GenerateHash: failed to ..., err=%x" with the last error to the console and
// returns an empty text.
std::string GenerateHash(const unsigned char* data, size_t length);
