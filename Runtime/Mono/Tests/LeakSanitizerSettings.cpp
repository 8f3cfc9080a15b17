// Under the leak checker: the managed runtime keeps its own allocations until the process
// ends (the tests start it and never shut it down), so its allocations are not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif
