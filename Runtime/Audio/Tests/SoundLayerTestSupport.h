#pragma once
// A started audio manager over the test output (44100 Hz, manual clock) with its sound
// layer, the audio classes with their real factories, and WAV files made in memory.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/Tests/AudioManagerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"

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
// sample size (little-endian).
inline std::vector<uint8_t> MakePCMWav(int channels, int rate, int bits, const std::vector<int32_t>& samples)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    auto put32 = [&](uint32_t v) { put(&v, 4); };
    auto put16 = [&](uint16_t v) { put(&v, 2); };
    const uint32_t bytes = uint32_t(bits / 8);
    const uint32_t dataSize = uint32_t(samples.size()) * bytes;
    put("RIFF", 4);
    put32(36 + dataSize);
    put("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate) * uint32_t(channels) * bytes);
    put16(uint16_t(uint32_t(channels) * bytes));
    put16(uint16_t(bits));
    put("data", 4);
    put32(dataSize);
    for (int32_t s : samples)
    {
        // 8-bit WAV data is unsigned.
        const int32_t stored = bits == 8 ? s + 128 : s;
        put(&stored, bytes);
    }
    return out;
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
} // namespace audiotest
