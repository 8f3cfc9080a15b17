#pragma once
// What the benchmarks over animation objects share: the engine start-up of the object system
// with the classes an animated game object is made of, and the interleaved ratio run.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <vector>

// The memory manager, the object system, and the classes of clips, motions, game objects and
// transforms. A benchmark registers its own further classes after this, then calls
// RunAnimationRatioBenchmarks.
inline void StartAnimationBenchmarkClasses()
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Object::StaticInitialize();
    CreateLogOnceSet();
    RegisterAnimationClasses();
    Zelva::GameObject::RegisterClass();
    Zelva::Component::RegisterClass();
    Transform::RegisterClass();
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
}

// Initialises the registered classes, installs the ignoring log handler, runs the benchmarks
// interleaved and prints the ratio of `ours` to `baseline` (function names with their "BM_").
inline int RunAnimationRatioBenchmarks(int argc, char** argv, const char* ours, const char* baseline)
{
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    ignoredlog::Install();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio(ours, baseline);
    benchmark::Shutdown();
    return 0;
}
