// The shader system's start and graphics clean-up, the global time values shaders read, the
// error shader without a shader class, and the grab-pass temporaries the clean-up forgets.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <gtest/gtest.h>

#include <cmath>

// The parameter tables are built once in a process, and the clean-up takes them down: the test
// runs in a process of its own (its name says so).
TEST(ShaderSystemTest, StartsOnceAndItsGraphicsCleanupTakesTheParameterTablesDownInItsOwnProcess)
{
    InitializeShaderSystem();
    InitializeShaderSystem();
    EXPECT_TRUE(IsShaderSystemInitialized());
    EXPECT_TRUE(FindBuiltinVectorParam("_Time", nullptr));
    CleanupShaderSystemGraphics();
    EXPECT_FALSE(IsShaderSystemInitialized());
    EXPECT_FALSE(FindBuiltinVectorParam("_Time", nullptr));
}

TEST(ShaderSystemTest, TimeValuesFollowTheGivenTime)
{
    const float times[] = {0.0f, 1.0f, 8.0f, 100.5f};
    for (float t : times)
    {
        SetGlobalShaderTime(t);
        const GlobalShaderTimeValues& values = GetGlobalShaderTimeValues();
        EXPECT_FLOAT_EQ(values.time[0], t / 20.0f);
        EXPECT_FLOAT_EQ(values.time[1], t);
        EXPECT_FLOAT_EQ(values.time[2], t * 2.0f);
        EXPECT_FLOAT_EQ(values.time[3], t * 3.0f);
        EXPECT_FLOAT_EQ(values.sinTime[0], std::sin(t / 8.0f));
        EXPECT_FLOAT_EQ(values.sinTime[3], std::sin(t));
        EXPECT_FLOAT_EQ(values.cosTime[1], std::cos(t / 4.0f));
        EXPECT_FLOAT_EQ(values.cosTime[2], std::cos(t / 2.0f));
        EXPECT_FLOAT_EQ(values.deltaTime[0], 0.005f) << "without a time manager the delta is the clamp's floor";
    }
    // -1 asks the time manager; without one every value is that of time 0.
    SetGlobalShaderTime(-1.0f);
    EXPECT_FLOAT_EQ(GetGlobalShaderTimeValues().time[1], 0.0f);
    EXPECT_FLOAT_EQ(GetGlobalShaderTimeValues().cosTime[3], 1.0f);
}

TEST(ShaderSystemTest, NoErrorShaderWithoutAShaderClassAndGrabPassesAreForgotten)
{
    EXPECT_EQ(LoadErrorShader(), nullptr);
    int dummy = 0;
    AddGrabPassTexture(reinterpret_cast<Object*>(&dummy));
    AddGrabPassTexture(nullptr);
    EXPECT_EQ(GetGrabPassTextureCount(), 1);
    ClearGrabPassTextures();
    EXPECT_EQ(GetGrabPassTextureCount(), 0);
    Shader::ProcessPendingShaderPassRemovals();
}
