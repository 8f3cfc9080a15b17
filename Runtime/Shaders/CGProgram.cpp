/*
 * Hands the class registry a callback that registers CGProgram, while static objects are being
 * constructed; the object itself adds no behaviour to TextAsset.
 */
#include "Runtime/Shaders/CGProgram.h"

namespace
{
void RegisterCGProgramClassHook()
{
    CGProgram::RegisterClass();
}

struct CGProgramClassHooks
{
    CGProgramClassHooks()
    {
        RegisterInitializeClassCallback(CGProgram::GetClassIDStatic(), &RegisterCGProgramClassHook, nullptr,
                                        nullptr, nullptr);
    }
} s_CGProgramClassHooks;
} // namespace

CGProgram::CGProgram(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}

CGProgram::~CGProgram() = default;
