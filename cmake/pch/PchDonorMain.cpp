// Compiles the shared precompiled header of the batched build's test programs
// (cmake/Precompiled.cmake).
int main()
{
    return 0;
}
