#include "Runtime/Serialization/BuiltinTypeConversions.h"

#include <cstdint>
#include <cstring>

namespace
{
// Reads the stored value (swapped for byte-swapped data) and stores it converted to To.
template <typename From, typename To> bool ConvertValue(void* data, SafeBinaryRead& transfer)
{
    From stored;
    transfer.TransferBasicData(stored);
    const To converted = static_cast<To>(stored);
    std::memcpy(data, &converted, sizeof(To));
    return true;
}

// A stored "bool" is its byte as stored; a destination "bool" gets 1 for non-zero, else 0,
// from a stored bool too (any other byte in a bool is undefined to load).
template <typename From> bool ConvertToBool(void* data, SafeBinaryRead& transfer)
{
    From stored;
    transfer.TransferBasicData(stored);
    const uint8_t converted = stored != 0 ? 1 : 0;
    std::memcpy(data, &converted, 1);
    return true;
}
} // namespace

// The stored "bool" reads as its byte (uint8_t): widening fills zeros, and a UInt8 or SInt8
// destination gets the byte exactly as stored.
#define ZELVA_INTEGER_CONVERSIONS(NAME, TYPE)                                                                \
    {NAME, "UInt64", &ConvertValue<TYPE, uint64_t>}, {NAME, "SInt64", &ConvertValue<TYPE, int64_t>},         \
        {NAME, "int", &ConvertValue<TYPE, int32_t>}, {NAME, "unsigned int", &ConvertValue<TYPE, uint32_t>},  \
        {NAME, "UInt16", &ConvertValue<TYPE, uint16_t>}, {NAME, "SInt16", &ConvertValue<TYPE, int16_t>},     \
        {NAME, "UInt8", &ConvertValue<TYPE, uint8_t>}, {NAME, "SInt8", &ConvertValue<TYPE, int8_t>},         \
    {                                                                                                        \
        NAME, "bool", &ConvertToBool<TYPE>                                                                   \
    }

namespace
{
const BuiltinTypeConversion kConversions[kBuiltinTypeConversionCount] = {
    {"float", "double", &ConvertValue<float, double>},
    {"double", "float", &ConvertValue<double, float>},
    {"int", "float", &ConvertValue<int32_t, float>},
    ZELVA_INTEGER_CONVERSIONS("UInt64", uint64_t),
    ZELVA_INTEGER_CONVERSIONS("int", int32_t),
    ZELVA_INTEGER_CONVERSIONS("unsigned int", uint32_t),
    ZELVA_INTEGER_CONVERSIONS("UInt16", uint16_t),
    ZELVA_INTEGER_CONVERSIONS("SInt16", int16_t),
    ZELVA_INTEGER_CONVERSIONS("UInt8", uint8_t),
    ZELVA_INTEGER_CONVERSIONS("SInt8", int8_t),
    {"bool", "UInt64", &ConvertValue<uint8_t, uint64_t>},
    {"bool", "SInt64", &ConvertValue<uint8_t, int64_t>},
    {"bool", "int", &ConvertValue<uint8_t, int32_t>},
    {"bool", "unsigned int", &ConvertValue<uint8_t, uint32_t>},
    {"bool", "UInt16", &ConvertValue<uint8_t, uint16_t>},
    {"bool", "SInt16", &ConvertValue<uint8_t, int16_t>},
    {"bool", "UInt8", &ConvertValue<uint8_t, uint8_t>},
    {"bool", "SInt8", &ConvertValue<uint8_t, int8_t>},
    {"bool", "bool", &ConvertToBool<uint8_t>},
};
} // namespace
#undef ZELVA_INTEGER_CONVERSIONS

const BuiltinTypeConversion* GetBuiltinTypeConversions()
{
    return kConversions;
}

void RegisterBuiltinTypeConversions()
{
    for (const BuiltinTypeConversion& conversion : kConversions)
        SafeBinaryRead::RegisterConverter(conversion.storedType, conversion.expectedType,
                                          conversion.converter);
}
