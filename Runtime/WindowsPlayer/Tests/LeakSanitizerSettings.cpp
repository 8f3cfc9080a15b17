// Under the leak checker: the managed runtime that the start-up tests load keeps its own
// allocations until the process ends, so its allocations are not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif
