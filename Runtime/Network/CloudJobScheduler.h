#pragma once
// The cloud services' background worker: one job-queue thread
// ("CloudJobScheduler::FileSystemJobQueue") that runs a handler's file work and upload
// follow-ups one at a time, in the order they were scheduled. Start and Stop run on the
// main thread; Schedule on any thread.

#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <functional>

class ICloudJobScheduler
{
public:
    virtual ~ICloudJobScheduler() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Schedule(JobFunc job, void* userData) = 0;
};

class CloudJobScheduler : public ICloudJobScheduler
{
public:
    ~CloudJobScheduler() override { Stop(); }

    // Once: the one-worker queue, its thread priority 1.
    void Start() override;
    // Once: lets the queued jobs finish, then destroys the queue.
    void Stop() override;
    // Runs the job on the worker; true. Before Start or after Stop the job runs at once on
    // the calling thread (the queue logs it) so that its clean-up is not lost.
    bool Schedule(JobFunc job, void* userData) override;
    // A function object as a job (copied to the heap, freed after it ran).
    bool Schedule(std::function<void()> job);
    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
    JobQueue* m_Queue = nullptr;
};
