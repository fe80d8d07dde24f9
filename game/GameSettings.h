// The player's game settings, kept in section GAMESET of the program's ini file: read once at
// start, changed in memory by the table and the settings dialog, written back once at exit.
#pragma once

#include <cstdint>
#include <string>

struct GameSettings
{
    int32_t SoundEffect = 0;      // 1: sound effects on
    int32_t Music = 0;            // set once background music has been started
    int32_t MusicCount = 0;       // background music files to choose from; never written
    int32_t RejectKanPaiAsk = 0;  // 1: a looker-on's request to see my cards is ignored
    int32_t SortMode = 0;         // the hand's sort mode

    bool operator==(const GameSettings&) const = default;
};

// Missing file or keys give 0.
GameSettings ReadGameSettingsFrom(const std::string& iniPath);
// Writes every setting but MusicCount as decimal text; false when a key could not be written.
bool WriteGameSettingsTo(const GameSettings& settings, const std::string& iniPath);
