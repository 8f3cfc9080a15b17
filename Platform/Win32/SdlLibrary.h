#pragma once
// The window and input library, SDL2, is opened at run time rather than linked: a program
// built on this layer does not name it among the libraries the dynamic loader maps before
// main (SDL2 brings 43 of its own), so a player that needs SDL only for its audio output
// can load it on a thread of its own while the main thread starts the engine. The SDL
// functions the engine calls are defined here, each calling SDL's own through a table
// resolved once (SdlLibrary.cpp lists them; SDL's header checks every signature). A call
// before the load has ended waits for it, or makes it on the calling thread when none is
// under way; so the first SDL call of a windowed player loads it on the main thread. Only
// SDL_WasInit answers without a load when none has begun (nothing of SDL's can run then). When the
// library cannot be loaded every such call fails as SDL reports a failure (SDL_InitSubSystem
// gives -1, a window or a context is null) and SDL_GetError gives the reason. A program that
// links SDL2 itself (the tests do) reaches the same library through these definitions.
// Any thread may call.

namespace win32
{
// Loads SDL2 and resolves the table, or waits for the load under way; true when loaded.
bool LoadSdlLibrary();
// Why SDL2 could not be loaded, naming the library and the loader's reason ("" unless a load
// failed).
const char* SdlLibraryError();
} // namespace win32
