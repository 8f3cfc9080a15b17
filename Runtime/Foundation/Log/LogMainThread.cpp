#include "Runtime/Foundation/Log/LogMainThread.h"

#include <sys/syscall.h>
#include <unistd.h>

bool LogIsMainThread()
{
    // The process's initial thread has the process ID as its thread ID.
    return syscall(SYS_gettid) == getpid();
}
