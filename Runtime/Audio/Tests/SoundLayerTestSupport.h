#pragma once
// A started audio manager over the test output (44100 Hz, manual clock) with its sound
// layer, the audio classes with their real factories, and WAV files made in memory.

#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/Tests/AudioManagerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace audiotest
{
template <class T> void EnsureAudioClass()
{
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()))
    {
        if (record->factory == nullptr)
        {
            record->factory = &T::PRODUCE;
            record->size = static_cast<int32_t>(sizeof(T));
        }
    }
    else
    {
        T::RegisterClass();
        Object::InitializeAllClasses();
    }
}

// A PCM WAV of the given shape whose samples are the given 32-bit values truncated to the
// sample size (little-endian; 8-bit data is stored unsigned, as WAV has it).
inline std::vector<uint8_t> MakePCMWav(int channels, int rate, int bits, const std::vector<int32_t>& samples)
{
    const size_t bytes = size_t(bits / 8);
    std::vector<uint8_t> data(samples.size() * bytes);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const int32_t stored = bits == 8 ? samples[i] + 128 : samples[i];
        std::memcpy(data.data() + i * bytes, &stored, bytes);
    }
    return AudioKit::MakePCMWavFile(channels, rate, bits, data.data(), data.size());
}

class SoundLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sound layer reports calls from other threads than the main one.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        PrepareAudioManagerTest();
        EnsureAudioClass<SampleClip>();
        EnsureAudioClass<AudioClip>();
        EnsureAudioClass<AudioBehaviour>();
        EnsureAudioClass<AudioListener>();
        EnsureAudioClass<AudioSource>();
        manager = NewAudioManager();
        manager->SetSampleRate(44100);
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(GetSoundManager(), nullptr);
        monotest::LoggedEntries().clear();
        AudioKit::SetCallLogEnabled(false);
    }
    void TearDown() override
    {
        AudioKit::SetCallLogEnabled(false);
        for (const std::string& path : files)
            std::remove(path.c_str());
        for (Object* object : objects)
            Object::DestroySingleObject(object);
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        DeleteAudioManager(manager);
        AudioKit::SetOutputFactory(nullptr);
    }

    // Writes the bytes into a temporary file; its region is the whole file.
    StreamedResource WriteResource(const std::vector<uint8_t>& bytes)
    {
        char path[] = "/tmp/zelva_sound_XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        files.push_back(path);
        StreamedResource resource;
        resource.m_Source = path;
        resource.m_Size = bytes.size();
        return resource;
    }

    // A 16-bit mono 44100 Hz sample of `frames` zero frames.
    StreamedResource SilentResource(int frames, int bits = 16, int channels = 1)
    {
        return WriteResource(
            MakePCMWav(channels, 44100, bits, std::vector<int32_t>(size_t(frames * channels), 0)));
    }

    SoundManager& Sounds() { return *GetSoundManager(); }
    std::vector<std::string> Errors() { return LoggedOfType(LogType_Error); }
    std::vector<std::string> Warnings() { return LoggedOfType(LogType_Warning); }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            manager->Update();
            Sounds().Update();
        }
    }

    AudioManager* manager = nullptr;
    std::vector<std::string> files;
    std::vector<Object*> objects;
};

// The same with the game-object classes; the scene objects a test adds to `gameObjects` are
// deactivated and destroyed with their components, and one more update runs, before the
// manager goes.
class SceneSoundLayerTest : public SoundLayerTest
{
protected:
    void SetUp() override
    {
        SoundLayerTest::SetUp();
        gotest::EnsureGameObjectClasses();
    }
    void TearDown() override
    {
        for (Zelva::GameObject* go : gameObjects)
        {
            go->Deactivate(Zelva::kNormalDeactivate);
            gotest::DestroyWithComponents(go);
        }
        Step();
        SoundLayerTest::TearDown();
    }

    std::vector<Zelva::GameObject*> gameObjects;
};
} // namespace audiotest
