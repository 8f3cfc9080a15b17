#pragma once
// Runs test jobs at the same moment, each in a thread of its own or in a forked process of its
// own, for tests of stores that several writers share. A job returns the number of problems it
// saw (0 when all went well); it must not use the test framework's assertions, which a forked
// process could not report.

#include <atomic>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zelva_test
{
enum class JobsIn
{
    kThreads,
    kProcesses,
};

inline const char* JobsInName(JobsIn where)
{
    return where == JobsIn::kThreads ? "threads" : "processes";
}

// Returns each job's problem count in order. A process that could not be started, was killed
// or ended abnormally counts as at least one problem.
inline std::vector<int> RunJobsAtOnce(JobsIn where, const std::vector<std::function<int()>>& jobs)
{
    std::vector<int> problems(jobs.size(), 0);
    if (where == JobsIn::kThreads)
    {
        std::atomic<bool> start{false};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back(
                [&, i]
                {
                    while (!start.load())
                        std::this_thread::yield();
                    problems[i] = jobs[i]();
                });
        start.store(true);
        for (std::thread& thread : threads)
            thread.join();
        return problems;
    }
    // The children wait for the end of a pipe that the parent closes once all of them exist.
    int gate[2];
    if (::pipe(gate) != 0)
        return std::vector<int>(jobs.size(), 1);
    std::vector<pid_t> children(jobs.size(), -1);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        children[i] = ::fork();
        if (children[i] == 0)
        {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0)
            {
            }
            const int count = jobs[i]();
            ::_exit(count > 100 ? 100 : count);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        int status = 0;
        if (children[i] < 0 || ::waitpid(children[i], &status, 0) != children[i] || !WIFEXITED(status))
            problems[i] = 1;
        else
            problems[i] = WEXITSTATUS(status);
    }
    return problems;
}
} // namespace zelva_test
