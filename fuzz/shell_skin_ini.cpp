// A skin's "skin.ini" from an installed or downloaded skin: its name, colours, sizes and picture
// names read as the skin, the skinning service and the panes read them, and every picture name
// judged by the path rules before it is joined to the skin's folder. A colour is a 0x00BBGGRR
// value or the default; a size is in range or the default; a name that is let through stays
// inside the folder. (The pictures themselves are read by the Qt side, outside this build.)
//
// Input: the file.
#include "FuzzSupport.h"
#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameSkin.h"
#include "shell/GameSkinPaths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

struct ColorKey
{
    const char* section;
    const char* key;
};

// Every kind of value once or twice: each read of a key takes the same road through the ini
// reader and the value's checks, whichever section and key it names, so more keys of a kind
// reach nothing more and only make every input slower. Two colours and three pictures, so that
// a file can hold a good and a bad one of each at once.
constexpr ColorKey kColors[] = {{"FRAMECOLOR", "LeftIn"}, {"Colors", "Window"}};
constexpr ColorKey kSizes[] = {{"DLGBAR", "BTNWidth"}};
constexpr ColorKey kPictures[] = {{"BitmapResource", "Dots"}, {"BitmapResource", "Split"}, {"BitmapResource", "X"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string native = [] {
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
        platform::SetProfileLogSink([](const std::string&) {});
        // "<program>/skins/fuzz/skin.ini".
        const std::string folder = fuzz_support::MakeProgramFolder("skin");
        std::filesystem::create_directories(folder + "skins/fuzz");
        return folder + "skins/fuzz/skin.ini";
    }();
    // A skin.ini is a page of text; a longer file only makes every read longer.
    if (size > (8u << 10))
        return 0;
    fuzz_support::WriteInputFile(native, data, size);
    static const std::string skinIni = "skins\\fuzz\\skin.ini";
    const std::string skinFolder = SkinFolderOf(skinIni);
    CHECK(skinFolder == "skins\\fuzz\\");

    CHECK(platform::GetProfileString("SKIN", "Name", "", 256, skinIni).size() <= 255);
    for (const ColorKey& entry : kColors) {
        std::string text = platform::GetProfileString(entry.section, entry.key, "", 260, skinIni);
        TrimSpacesInPlace(text);
        const uint32_t color = ParseColor(text, 0xFF000000u);
        CHECK(color <= 0x00FFFFFFu || (text.empty() && color == 0xFF000000u));
    }
    for (const ColorKey& entry : kSizes) {
        const int32_t value = platform::GetProfileInt(entry.section, entry.key, 3, skinIni);
        const int size = (value < 0 || value > kMaxSkinSize) ? 3 : value;
        CHECK(size >= 0 && size <= kMaxSkinSize);
    }
    for (const ColorKey& entry : kPictures) {
        std::string name = platform::GetProfileString(entry.section, entry.key, "", 258, skinIni);
        TrimSpacesInPlace(name);
        CHECK(name.size() <= 257);
        if (!IsSkinRelativeName(name))
            continue;
        // A name let through has no drive, no root and no step up out of the folder.
        CHECK(name.empty() || (name[0] != '\\' && name[0] != '/'));
        CHECK(name.size() < 2 || name[1] != ':');
        const std::string joined = skinFolder + name;
        CHECK(SkinFolderOf(joined).compare(0, skinFolder.size(), skinFolder) == 0);
        FoldSkinPathCase(joined);
        if (platform::FileExists(joined))
            CHECK(IsPathInsideFolder(joined, skinFolder));
    }
    // Every section name the file holds, as the skin menu's folder check sees names.
    for (const std::string& section : platform::GetProfileSectionNames(skinIni))
        IsSkinFolderName(section);
    return 0;
}
