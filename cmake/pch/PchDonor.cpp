// Compiles the shared precompiled header of the batched build's libraries (cmake/Precompiled.cmake).
