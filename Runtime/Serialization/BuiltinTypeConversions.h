#pragma once
// Converters for the basic numeric field types: data written when a field was, say, "int"
// still loads into a field that is now "UInt64" or "float". Each converter reads one value of
// the stored type at the stored field's position (reversed for byte-swapped data), converts
// it and writes it to the field of the expected type.

#include "Runtime/Serialization/SafeBinaryRead.h"

struct BuiltinTypeConversion
{
    const char* storedType;
    const char* expectedType;
    ConversionFunction* converter;
};

enum
{
    kBuiltinTypeConversionCount = 75
};

// The built-in pairs in registration order.
const BuiltinTypeConversion* GetBuiltinTypeConversions();

// Registers every built-in pair with SafeBinaryRead::RegisterConverter, in table order.
void RegisterBuiltinTypeConversions();
