#include "Runtime/Network/CloudJobScheduler.h"

#include "Runtime/Foundation/Log/LogAssert.h"

void CloudJobScheduler::Start()
{
    if (m_Started)
        return;
    m_Queue = new JobQueue(1, -1, 3, "CloudJobScheduler::FileSystemJobQueue");
    m_Queue->SetThreadPriority(1);
    m_Started = true;
}

void CloudJobScheduler::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    m_Queue->Shutdown(JobQueue::kShutdownDrain);
    delete m_Queue;
    m_Queue = nullptr;
}

bool CloudJobScheduler::Schedule(JobFunc job, void* userData)
{
    if (m_Queue == nullptr)
    {
        job(userData);
        return true;
    }
    m_Queue->ScheduleJob(job, userData, m_Queue->GetAnyJobGroupID(), 0);
    return true;
}

namespace
{
void RunFunctionJob(void* userData)
{
    std::function<void()>* job = static_cast<std::function<void()>*>(userData);
    (*job)();
    delete job;
}
} // namespace

bool CloudJobScheduler::Schedule(std::function<void()> job)
{
    return Schedule(&RunFunctionJob, new std::function<void()>(std::move(job)));
}
