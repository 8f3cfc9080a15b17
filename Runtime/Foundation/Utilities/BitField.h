#pragma once
// A 32-bit mask field (layer masks). Version 2 of its data; version-1 data with bit 0x20
// set also selects the upper 16 bits.

#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;

    BitField() = default;
    explicit BitField(uint32_t bits) : m_Bits(bits) {}

    static const char* GetTypeString() { return "BitField"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "unsigned int", 0x400001u);
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20u) != 0)
            m_Bits |= 0xFFFF0000u;
    }
};
