// Compiles the shared precompiled header of the unity build's test programs
// (cmake/Precompiled.cmake).
int main()
{
    return 0;
}
