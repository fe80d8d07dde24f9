// The client shell's shared helpers: ids and paths from the lobby's system ini file, wealth
// titles, text fields, colours, tiles and wave resources.
#include "shell/ClientUtil.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlUtil.h"
#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackend.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"

#include <array>
#include <cstdlib>

namespace {

constexpr size_t kMachineIdBuffer = 32;  // the 32-byte id fields of the request records
constexpr size_t kExePathBuffer = 260;
constexpr size_t kAddressBuffer = 128;

// The number at the start of text as the C library reads it: blanks, a sign, digits; 0 when
// there are none. Wraps like a 32-bit int.
int32_t LeadingNumber(std::string_view text)
{
    // " -12x" gives -12: blanks and tabs are skipped, one sign is taken, and the first character
    // that is not a digit ends the number.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    // The sign is applied in unsigned arithmetic, where wrapping is defined, so "-2147483648"
    // comes out right and "4294967297" gives 1.
    return int32_t(negative ? 0u - value : value);
}

}  // namespace

std::string GetSystemIniPath()
{
    std::string folder;
    // The variable is read again at each call, and one that is set but empty counts as not set.
    if (const char* configured = std::getenv("MQFO_DIR"); configured && *configured) {
        folder = platform::Utf8ToGbk(configured);
        // Either kind of slash is accepted at the end, and one is added only when both are absent.
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
    } else {
        folder = platform::ProgramDirGbk();
    }
    return folder + "mqfo.ini";
}

std::string GetMachineId() { return GetMachineId(GetEthernetMacs); }

std::string GetMachineId(const EthernetAddressReader& readAddresses)
{
    std::array<uint8_t, kAddressBuffer> addresses{};
    // A missing reader counts as a list that cannot be read. That and a count of 0 both lead to
    // the stored UniqueID.
    const int count = readAddresses ? readAddresses(addresses) : -1;
    std::string id;
    const std::string iniPath = GetSystemIniPath();
    if (count > 0) {
        // The whole zero-filled buffer is converted, not just the part the reader filled, so the
        // same addresses in the same order give the same id. The cut to 31 characters leaves one
        // byte of the 32-byte field free.
        AppendHexBytes(addresses.data(), addresses.size(), id);
        id.resize(kMachineIdBuffer - 1);
    } else {
        id = platform::GetProfileString("SYSTEM", "UniqueID", "", kMachineIdBuffer, iniPath);
    }
    // Trimming before the test makes a stored id of nothing but spaces count as empty, so it is
    // replaced.
    TrimSpacesInPlace(id);
    if (id.empty()) {
        MakeRandomHexId(id);
        // A failed write is only logged and the caller still gets its id, but with nothing stored
        // a later call makes a different one.
        if (!platform::WriteProfileString("SYSTEM", "UniqueID", id, iniPath))
            ZrlLogWrite("the new machine id could not be written to mqfo.ini");
    }
    return id;
}

std::string GetLobbyExePath()
{
    return platform::GetProfileString("SYSTEM", "ExePath", "", kExePathBuffer, GetSystemIniPath());
}

const std::string& GetWealthTitle(int32_t silver)
{
    // From 100 on each threshold is twice the one before.
    static const std::array<std::string, 19> ladder = {
        GBK_TEXT("临时工"), GBK_TEXT("合同工"),   GBK_TEXT("正式工"),   GBK_TEXT("副主管"),     GBK_TEXT("主管"),
        GBK_TEXT("副经理"), GBK_TEXT("经理"),     GBK_TEXT("副总经理"), GBK_TEXT("总经理"),     GBK_TEXT("副总裁"),
        GBK_TEXT("总裁"),   GBK_TEXT("董事"),     GBK_TEXT("副董事长"), GBK_TEXT("董事长"),     GBK_TEXT("富豪"),
        GBK_TEXT("大富豪"), GBK_TEXT("超级富豪"), GBK_TEXT("超级大富豪"), GBK_TEXT("世界首富")};
    if (silver < 0)
        return GBK_TEXT("负债");
    if (silver < 100)
        return GBK_TEXT("待业");
    // Step 0 covers 100 to 199. For 500 the thresholds 200 and 400 are passed and 800 is not, so
    // step 2 is returned. The order of the table is therefore the rule itself.
    size_t step = 0;
    int64_t threshold = 200;
    // The first test stops at the last title, which holds for every amount from 26214400 up.
    while (step + 1 < ladder.size() && silver >= threshold) {
        ++step;
        threshold *= 2;
    }
    return ladder[step];
}

// The fields and rest are views into text, so they are valid only as long as its characters are.
int SplitFields(std::string_view text, std::vector<std::string_view>& fields, int maxCount, std::string_view* rest)
{
    fields.clear();
    if (rest)
        *rest = std::string_view();
    // Only a view without data is turned away here; an empty text that has data goes on and gives
    // one empty field.
    if (text.data() == nullptr || maxCount <= 0)
        return 0;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        const size_t end = bar == std::string_view::npos ? text.size() : bar;
        fields.push_back(text.substr(start, end - start));
        if (bar == std::string_view::npos)
            break;
        // Reached only when a '|' was found, so rest has data exactly when the maximum cut the
        // split short. With a maximum of 2, "a|b|c" leaves "c" and "a|b|" leaves an empty rest
        // with data, while "a|b" leaves rest without data.
        if (int(fields.size()) >= maxCount) {
            if (rest)
                *rest = text.substr(bar + 1);
            break;
        }
        start = bar + 1;
    }
    return int(fields.size());
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

void TrimSpacesInPlace(std::string& text)
{
    const std::string_view trimmed = TrimSpaces(text);
    // The view points into text itself, so a separate string is built before text is overwritten.
    text = std::string(trimmed);
}

uint32_t ParseColor(std::string_view text, uint32_t defaultColor)
{
    if (text.empty())
        return defaultColor;
    // Parts that are not found keep these zeros: "255 128" gives 255 + 256 * 128 = 33023.
    uint32_t parts[3] = {0, 0, 0};
    size_t position = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            // The next part starts after the blank that ends this one.
            while (position < text.size() && text[position] == ' ')
                ++position;
            // Finds the blank behind the part just read. Several blanks in a row do no harm, since
            // LeadingNumber skips those that are left.
            const size_t blank = text.find(' ', position);
            if (blank == std::string_view::npos)
                break;
            position = blank + 1;
        }
        // Out-of-range numbers wrap and are not clamped: 256 becomes 0 and -1 becomes 255.
        parts[part] = uint32_t(LeadingNumber(text.substr(position))) & 0xFF;
    }
    return parts[0] + 256u * parts[1] + 65536u * parts[2];
}

std::vector<TilePiece> ComputeTiles(int left, int top, int right, int bottom, int bitmapWidth, int bitmapHeight)
{
    std::vector<TilePiece> pieces;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || right <= left || bottom <= top)
        return pieces;
    // The % operator keeps the sign of the value, which would put the first tile to the right of a
    // negative edge. With left -3 and a width of 8 this gives 5, so the first tile starts at -8.
    auto floorMod = [](int value, int divisor) {
        const int remainder = value % divisor;
        return remainder < 0 ? remainder + divisor : remainder;
    };
    // 64-bit positions let the loops step past the far edge without overflow, even close to the
    // largest int.
    const int64_t firstX = int64_t(left) - floorMod(left, bitmapWidth);
    const int64_t firstY = int64_t(top) - floorMod(top, bitmapHeight);
    for (int64_t y = firstY; y < bottom; y += bitmapHeight) {
        const int64_t pieceTop = y < top ? top : y;
        const int64_t pieceBottom = y + bitmapHeight > bottom ? bottom : y + bitmapHeight;
        // From 10 to 30 with a width of 16, the tile at 0 gives 6 pixels from source column 10 and
        // the tile at 16 gives 14 from column 0; together they fill the 20 exactly.
        for (int64_t x = firstX; x < right; x += bitmapWidth) {
            const int64_t pieceLeft = x < left ? left : x;
            const int64_t pieceRight = x + bitmapWidth > right ? right : x + bitmapWidth;
            TilePiece piece;
            piece.destX = int(pieceLeft);
            piece.destY = int(pieceTop);
            piece.sourceX = int(pieceLeft - x);
            piece.sourceY = int(pieceTop - y);
            piece.width = int(pieceRight - pieceLeft);
            piece.height = int(pieceBottom - pieceTop);
            pieces.push_back(piece);
        }
    }
    return pieces;
}

std::string IntToString(int32_t value) { return std::to_string(value); }

bool PlayResourceSound(int resourceId) { return PlayResourceSoundFlags(resourceId, kSoundAsync | kSoundNoStop); }

bool PlayResourceSoundFlags(int resourceId, uint32_t flags)
{
    // The system player here always plays asynchronously from memory; of the caller's flags
    // only the one that spares a playing sound changes anything: without it the new sound
    // cuts the old one short.
    const std::optional<std::string> bytes = CResourceManager::Instance().FindProgramResource(resourceId, "sound");
    // An empty resource is treated like a missing one.
    if (!bytes || bytes->empty()) {
        ZrlLogPrintf("sound resource %d not found", resourceId);
        return false;
    }
    // Stopping comes after the lookup, so a request for a missing resource does not cut off the
    // sound that is playing.
    if ((flags & kSoundNoStop) == 0)
        AudioBackend().StopSystemSound();
    return AudioBackend().PlaySystemSoundData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}
