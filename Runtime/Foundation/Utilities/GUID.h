#pragma once
// The engine's 128-bit unique identifier: four 32-bit words. The text form writes each word's
// nibbles from the least significant up (0x12345678 gives 87654321).

#include <cstdint>
#include <string>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    // A new random identifier (version-4 and variant bits set); 0 on success, the system's
    // error code when no random bytes could be drawn (the words are then all zero).
    int Init();
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
};

// 32 characters, no terminator.
void GUIDToChars(const GUID& guid, char out[32]);
std::string GUIDToString(const GUID& guid);
