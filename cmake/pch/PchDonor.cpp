// Compiles the shared precompiled header of the unity build's libraries (cmake/Precompiled.cmake).
