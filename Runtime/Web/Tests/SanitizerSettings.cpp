// Under the leak checker: now and then, in a busy run, the TLS library behind libcurl reports a
// block of under a kilobyte that it allocated itself (the checker's stack ends inside the
// library, at its allocator) when the test program ends while a transfer's thread is still
// finishing. That block is the library's, and not reported.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libcrypto.so\n";
}
#endif
