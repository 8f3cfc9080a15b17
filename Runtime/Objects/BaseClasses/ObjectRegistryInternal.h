#pragma once
// The registry's containers, shared by the registry and the static set-up of the object
// model. Not for use outside BaseClasses.

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstring>
#include <map>
#include <vector>

// Bits packed into 32-bit words; bits beyond the size in the last word are kept clear.
struct BitArray
{
    std::vector<uint32_t> words;
    size_t bitCount = 0;

    void Resize(size_t bits, bool fill);
    void Set(size_t bit, bool value)
    {
        if (value)
            words[bit >> 5] |= 1u << (bit & 31);
        else
            words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool Test(size_t bit) const { return (words[bit >> 5] >> (bit & 31)) & 1u; }
};

// Name order: unsigned byte-wise, as strcmp.
struct ClassNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// One class's hooks (RegisterInitializeClassCallback).
struct ClassHooks
{
    ClassHookFunction registerClass;
    ClassHookFunction initClass;
    ClassHookFunction postInitClass;
    ClassHookFunction cleanupClass;
};

// Tests of the registry itself: the hook table as it is now (empty without one), and the table
// put back from such a copy (an empty copy: no table), so that a test that replaces hooks or
// frees the table leaves the process's start-up registrations behind it.
std::vector<ClassHooks> CopyClassHooks();
void RestoreClassHooks(const std::vector<ClassHooks>& hooks);

struct ObjectRegistryState
{
    std::map<ClassIDType, Object::RTTI> records;
    std::map<const char*, ClassIDType, ClassNameLess> names;
    BitArray derivedFrom;
    BitArray registeredClasses;
};

ObjectRegistryState& GetObjectRegistryState();
