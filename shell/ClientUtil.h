// Small services of the client shell that many panes and records share: the machine id and
// the lobby program's path from the lobby's system ini file, the wealth titles, splitting and
// trimming of texts, colours, bitmap tiling and the program's own wave resources. No Qt here;
// drawing the tiles and measuring text are left to the Qt side.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The lobby's system ini file "mqfo.ini" (section SYSTEM), as a GBK path. It lies in the folder
// named by the environment variable MQFO_DIR, else in the program's folder.
std::string GetSystemIniPath();

// Reads the Ethernet adapters' addresses back to back into the buffer; the count copied, or -1
// when the list cannot be read.
using EthernetAddressReader = std::function<int(std::span<uint8_t>)>;

// The machine id that request records carry, at most 31 characters, computed anew at every
// call: the hexadecimal form of the adapters' addresses when the machine has Ethernet
// adapters, else the UniqueID of mqfo.ini; an empty result is replaced by a new random id,
// which is written back to UniqueID.
std::string GetMachineId();
std::string GetMachineId(const EthernetAddressReader& readAddresses);

// The full path of the lobby program (ExePath of mqfo.ini, at most 259 characters), or "".
std::string GetLobbyExePath();

// The title of the wealth ladder for an amount of silver.
const std::string& GetWealthTitle(int32_t silver);

// Splits at '|' into at most maxCount fields. An empty text gives one empty field; a text with
// no data at all (a default string_view) gives none. When the maximum stops the split at a '|',
// rest is what follows it; otherwise rest is left without data (rest.data() == nullptr).
int SplitFields(std::string_view text, std::vector<std::string_view>& fields, int maxCount,
                std::string_view* rest = nullptr);

// Removes spaces (only the space character) at both ends.
std::string_view TrimSpaces(std::string_view text);
void TrimSpacesInPlace(std::string& text);

// "R G B" as three decimal numbers separated by blanks, as the colour 0x00BBGGRR; each part
// keeps its low 8 bits and a missing one is 0. An empty text gives the default.
uint32_t ParseColor(std::string_view text, uint32_t defaultColor);

// One piece of a tiled fill: copy the bitmap's (sourceX, sourceY, width, height) to
// (destX, destY).
struct TilePiece
{
    int destX = 0;
    int destY = 0;
    int sourceX = 0;
    int sourceY = 0;
    int width = 0;
    int height = 0;
};
// The pieces that tile the rectangle (left, top) to (right, bottom) with a bitmap so that tile
// edges fall on multiples of its size: the first row and column start inside the bitmap and the
// last ones are clipped. No pieces for an empty rectangle or a bitmap without size (the caller
// then fills with its colour).
std::vector<TilePiece> ComputeTiles(int left, int top, int right, int bottom, int bitmapWidth, int bitmapHeight);

std::string IntToString(int32_t value);

// Play-sound flags of the original platform that callers pass on.
constexpr uint32_t kSoundAsync = 0x0001;
constexpr uint32_t kSoundNoDefault = 0x0002;
constexpr uint32_t kSoundMemory = 0x0004;
constexpr uint32_t kSoundNoStop = 0x0010;

// Plays the program's sound resource with that id asynchronously, never interrupting a sound
// that is playing; false when there is no such resource or a sound still plays.
bool PlayResourceSound(int resourceId);
// The same with the caller's flags in place of asynchronous and no-stop: without no-stop a
// sound that is still playing is cut short for this one.
bool PlayResourceSoundFlags(int resourceId, uint32_t flags);
