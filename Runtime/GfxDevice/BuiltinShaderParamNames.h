#pragma once
// Names of the built-in shader parameters that the graphics device keeps in fixed tables
// (vectors, matrices, texture environments), and the name-to-slot look-ups that property
// name interning uses. The tables are built by InitializeBuiltinParamNames at shader
// start-up and freed by CleanupBuiltinParamNames; look-ups fail while they are absent.

#include <atomic>

enum
{
    kBuiltinVectorParamCount = 116,
    kBuiltinMatrixParamCount = 17,
    kBuiltinTexEnvParamCount = 24
};

void InitializeBuiltinParamNames();
void CleanupBuiltinParamNames();

// True, with the slot stored in *slot when it is not null, when `name` (or one of its
// aliases) is a built-in parameter of the category. The match is exact and case-sensitive.
bool FindBuiltinVectorParam(const char* name, int* slot);
bool FindBuiltinMatrixParam(const char* name, int* slot);
bool FindBuiltinTexEnvParam(const char* name, int* slot);

// Whether the tables are built (look-ups find nothing while they are not).
bool BuiltinParamNamesReady();

// A built-in vector or matrix parameter named by a fixed text, for the calls made per object
// and per light: its slot is looked up at the first use that finds the tables and kept (a
// name's slot is fixed by the tables' order, so it stays right when they are built again).
// Finds nothing while the tables are absent, as the look-ups by text do.
class BuiltinParamName
{
public:
    enum Kind
    {
        kVector,
        kMatrix
    };
    constexpr BuiltinParamName(Kind kind, const char* name) : m_Kind(kind), m_Name(name) {}
    const char* GetName() const { return m_Name; }
    bool Find(int* slot) const
    {
        if (!BuiltinParamNamesReady())
            return false;
        int found = m_Slot.load(std::memory_order_relaxed);
        if (found < 0)
        {
            if (!(m_Kind == kVector ? FindBuiltinVectorParam(m_Name, &found) : FindBuiltinMatrixParam(m_Name, &found)))
                return false;
            m_Slot.store(found, std::memory_order_relaxed);
        }
        *slot = found;
        return true;
    }

private:
    Kind m_Kind;
    const char* m_Name;
    mutable std::atomic<int> m_Slot{-1};
};

// The unaliased name of a slot. The slot must be inside its table.
const char* GetBuiltinVectorParamName(int slot);
const char* GetBuiltinMatrixParamName(int slot);
const char* GetBuiltinTexEnvParamName(int slot);
