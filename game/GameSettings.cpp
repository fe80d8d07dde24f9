// Section GAMESET of the program's ini file.
#include "game/GameSettings.h"

#include "platform/Profile.h"

namespace {

// Maps the settings struct to and from one ini section, one key per field. A read gives a complete
// struct even from an empty file, and a write puts back the four keys the program changes.
constexpr const char* kSection = "GAMESET";

}  // namespace

// Builds a fresh struct on every call and never fails, so a caller can't tell a missing key from a
// stored 0.
GameSettings ReadGameSettingsFrom(const std::string& iniPath)
{
    GameSettings settings;
    settings.SoundEffect = platform::GetProfileInt(kSection, "SoundEffect", 0, iniPath);
    settings.Music = platform::GetProfileInt(kSection, "Music", 0, iniPath);
    settings.MusicCount = platform::GetProfileInt(kSection, "MusicCount", 0, iniPath);
    settings.RejectKanPaiAsk = platform::GetProfileInt(kSection, "RejectKanPaiAsk", 0, iniPath);
    settings.SortMode = platform::GetProfileInt(kSection, "SortMode", 0, iniPath);
    return settings;
}

bool WriteGameSettingsTo(const GameSettings& settings, const std::string& iniPath)
{
    // MusicCount belongs to whoever installs the music; the program only reads it.
    bool written = platform::WriteProfileString(kSection, "SoundEffect", std::to_string(settings.SoundEffect), iniPath);
    // Non-short-circuit &= keeps going after a failure: every key is still attempted, and one
    // failed key makes the result false.
    written &= platform::WriteProfileString(kSection, "Music", std::to_string(settings.Music), iniPath);
    written &= platform::WriteProfileString(kSection, "RejectKanPaiAsk", std::to_string(settings.RejectKanPaiAsk),
                                            iniPath);
    written &= platform::WriteProfileString(kSection, "SortMode", std::to_string(settings.SortMode), iniPath);
    return written;
}
