#pragma once
// Names of the built-in shader parameters that the graphics device keeps in fixed tables
// (vectors, matrices, texture environments), and the name-to-slot look-ups that property
// name interning uses. The tables are built by InitializeBuiltinParamNames at shader
// start-up and freed by CleanupBuiltinParamNames; look-ups fail while they are absent.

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

// The unaliased name of a slot. The slot must be inside its table.
const char* GetBuiltinVectorParamName(int slot);
const char* GetBuiltinMatrixParamName(int slot);
const char* GetBuiltinTexEnvParamName(int slot);
