#pragma once
// The binding tables of the audio module's script API: table 1 (the settings, clips, listener,
// sources, reverb zones, filters and microphone), the mixer's, the snapshot's and the group's
// (tables 2 to 4), and the movie texture's. The web camera texture's table lives in the player
// with the camera kit: the player's start-up installs it here, and it registers between the
// mixer tables and the movie table. Main thread.

#include <vector>

struct BindingTable;

// Tables 1 to 4 in registration order.
const std::vector<const BindingTable*>& GetAudioBindingTables();
const BindingTable& GetMovieTextureBindingTable();
// The web camera texture's table (null: none).
void SetWebCamTextureBindingTable(const BindingTable* table);
// Registers tables 1 to 4, the web camera table and the movie table with the runtime (nothing
// without a loaded runtime).
void RegisterAudioBindings();

// The script value of a clip's load state: 1 and 2 (loading) give 1, 3 (loaded) 2, 4 (failed)
// 3, anything else 0.
int ScriptLoadState(int loadState);
