// assetgen: draws, sounds and writes every file of a program's folder that the manifest lists
// for it (pictures, palette, cursors, icons, sounds, music, skin files), the same bytes on every
// run. Files whose bytes are unchanged are not rewritten, so a rebuild touches nothing.
//
//   assetgen --manifest assets/manifest.txt --program yorv --out DIR [--stamp FILE]
//   assetgen --manifest assets/manifest.txt --check     (parse and draw everything, write nothing)
//   assetgen --manifest assets/manifest.txt --program yorv --preview DIR   (a PNG sheet per picture)
#include "tools/assetgen/Formats.h"
#include "tools/assetgen/Looks.h"
#include "tools/assetgen/Manifest.h"
#include "tools/assetgen/Sounds.h"
#include "tools/ppsenc/PpsEncoder.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// The shared palette "pal": index 0 the colour key, a 6 x 6 x 6 colour cube, then greys.
std::vector<uint8_t> StandardPalette()
{
    // The loop order fixes the numbering: colour (r, g, b) of the cube sits at 1 + 36r + 6g + b,
    // so full red (5, 0, 0) is index 181. The steps of 51 run from 0 to 255.
    std::vector<uint8_t> colours = {kKey.r, kKey.g, kKey.b};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours.insert(colours.end(), {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    while (colours.size() < 256 * 3) {
        // The cube ends at index 216, which leaves 39 greys for 217 to 255. Index 217 gives 0, 236
        // gives 19 * 255 / 38 = 127 and 255 gives 255.
        const auto grey = uint8_t((colours.size() / 3 - 217) * 255 / 38);
        colours.insert(colours.end(), {grey, grey, grey});
    }
    return colours;
}

// Compares against indices 1 to 255 by squared RGB distance. Index 0 is left out because it marks
// transparency, and a drawn pixel matched to it would vanish. On a tie the lower index wins, so
// black becomes 1 and not the grey at 217.
uint8_t NearestIndex(const std::vector<uint8_t>& palette, Rgb colour)
{
    // The starting distance only has to exceed the largest possible one, 3 * 255 * 255 = 195075.
    int best = 1, bestDistance = 1 << 30;
    for (int i = 1; i < 256; ++i) {
        const int dr = palette[size_t(i) * 3] - colour.r, dg = palette[size_t(i) * 3 + 1] - colour.g,
                  db = palette[size_t(i) * 3 + 2] - colour.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8_t(best);
}

// Fills a picture in one of two forms, indices on the shared palette or the frames' own pixels,
// and sets the flag bits to match. The caller must pass at least one frame, which MakeFile checks
// first.
bool MakePps(const ManifestEntry& entry, const DrawnPicture& drawn, Bytes& out, std::string& error)
{
    ppsenc::PpsPicture picture;
    // The picture holds one width and height for all its frames, taken from the first.
    picture.width = uint16_t(drawn.frames[0].Width());
    picture.height = uint16_t(drawn.frames[0].Height());
    picture.flags = 0x01;
    picture.key = 0xFF00FF;
    const std::string paletteName = entry.Text("palette");
    if (!paletteName.empty()) {
        // An index names either the key or a solid colour, so partial transparency has no place in
        // this form.
        if (drawn.alpha) {
            error = "a picture on a shared palette has no alpha channel";
            return false;
        }
        // Palettised on the shared palette: index 0 is the key.
        picture.flags |= 0x02;
        picture.key = 0;
        picture.paletteName = paletteName;
        picture.palette = StandardPalette();
        for (const Canvas& frame : drawn.frames) {
            // One index a pixel, row by row from the top. An alpha of 0 becomes the key, and any
            // other alpha, even 1, counts as solid.
            std::vector<uint8_t> indices;
            indices.reserve(size_t(frame.Width()) * size_t(frame.Height()));
            for (int y = 0; y < frame.Height(); ++y)
                for (int x = 0; x < frame.Width(); ++x)
                    indices.push_back(frame.Alpha(x, y) ? NearestIndex(picture.palette, frame.Get(x, y)) : 0);
            picture.frames.push_back(std::move(indices));
        }
    } else {
        if (drawn.alpha)
            picture.flags |= 0x08;
        for (const Canvas& frame : drawn.frames)
            picture.frames.push_back(frame.Pixels());
    }
    // The delay flag and the delay list are set together, so a still picture carries neither.
    if (!drawn.delays.empty()) {
        picture.flags |= 0x10;
        picture.delays.assign(drawn.delays.begin(), drawn.delays.end());
    }
    out = ppsenc::EncodePps(picture, 6);
    if (out.empty()) {
        error = "the picture could not be encoded";
        return false;
    }
    return true;
}

// Binary mode keeps line ends as they are, which the byte comparison in WriteIfChanged relies on.
// An empty file counts as read; when the file cannot be opened, text is left alone.
bool ReadWhole(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The bytes of one entry.
bool MakeFile(const ManifestEntry& entry, const fs::path& manifestDir, Bytes& out, std::string& error)
{
    // The sound and palette extensions are tested before the look, so for those files "setting"
    // and "copy" have no effect here.
    const std::string extension = entry.Extension();
    if (extension == ".wav" || extension == ".mid" || extension == ".mp3")
        return MakeSound(entry, out, error);
    if (extension == ".quad") {
        const std::vector<uint8_t> colours = StandardPalette();
        out = ppsenc::EncodeQuad(entry.Text("name", "pal"), colours, 256);
        return !out.empty();
    }
    // Succeeds with no bytes, as the work is done later by ApplySetting. The value may be empty
    // but must be given, hence Has, while an empty section or key is refused.
    if (entry.look == "setting") {
        // One key of the program's own ini file, written in place (see ApplySetting).
        if (entry.Text("section").empty() || entry.Text("key").empty() || !entry.Has("value")) {
            error = "a setting needs section, key and value";
            return false;
        }
        return true;
    }
    if (entry.look == "copy") {
        // A text file kept beside the manifest (skin descriptions).
        const std::string source = entry.Text("from");
        std::string text;
        // The tests run left to right, so the file is opened only once the name has passed. Any
        // ".." is refused, even inside a name such as "a..b.txt".
        if (source.empty() || source.find("..") != std::string::npos || !ReadWhole(manifestDir / fs::u8path(source), text)) {
            error = "cannot read '" + source + "'";
            return false;
        }
        // Ini files are read as GBK like every text of the program; the copy in the tree is UTF-8.
        if (entry.Extension() == ".ini")
            text = platform::Utf8ToGbk(text);
        out.assign(text.begin(), text.end());
        return true;
    }
    // What is left is a picture. The extension picks only the writer, so an unknown one is noticed
    // after the drawing is done.
    DrawnPicture drawn;
    if (!DrawLook(entry, drawn, error))
        return false;
    if (drawn.frames.empty()) {
        error = "the look drew nothing";
        return false;
    }
    if (extension == ".pps")
        return MakePps(entry, drawn, out, error);
    // These four formats hold a single picture here and take the first frame; .pps and .ani take
    // them all.
    if (extension == ".png")
        out = EncodePng(drawn.frames[0]);
    else if (extension == ".bmp")
        out = EncodeBmp(drawn.frames[0]);
    else if (extension == ".ico")
        out = EncodeIcon(drawn.frames[0], false);
    else if (extension == ".cur")
        out = EncodeIcon(drawn.frames[0], true, drawn.hotSpots.size() >= 2 ? drawn.hotSpots[0] : 0,
                         drawn.hotSpots.size() >= 2 ? drawn.hotSpots[1] : 0);
    else if (extension == ".ani") {
        std::vector<AniFrame> frames;
        for (size_t i = 0; i < drawn.frames.size(); ++i) {
            // Hot spots lie in one flat list as x, y pairs, so frame 2 reads entries 4 and 5. A
            // frame without a full pair gets 0, 0.
            const int hotX = i * 2 + 1 < drawn.hotSpots.size() ? drawn.hotSpots[i * 2] : 0;
            const int hotY = i * 2 + 1 < drawn.hotSpots.size() ? drawn.hotSpots[i * 2 + 1] : 0;
            frames.push_back({drawn.frames[i], hotX, hotY});
        }
        const int delay = entry.Int("delay", 250);
        // ANI files count time in sixtieths of a second: 250 ms gives 250 * 60 / 1000 = 15. A
        // delay of 10 ms would round down to 0 and is raised to 1.
        out = EncodeAni(frames, std::max(1, delay * 60 / 1000));
    } else {
        error = "no writer for '" + extension + "'";
        return false;
    }
    return true;
}

// The return value tells whether the file now holds the bytes, and written whether it had to be
// touched. An equal file keeps its time stamp, so build steps depending on it stay up to date.
bool WriteIfChanged(const fs::path& path, const Bytes& bytes, bool& written)
{
    written = false;
    std::string existing;
    // The sizes must be compared first, since std::equal reads as many bytes from existing as
    // there are in bytes.
    if (ReadWhole(path, existing) && existing.size() == bytes.size() &&
        std::equal(bytes.begin(), bytes.end(), existing.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }))
        return true;
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    // The bytes go to a neighbouring file that is then renamed over the target, so a run broken
    // off halfway does not leave a half-written target. Being in the same folder keeps the rename
    // within one file system.
    const fs::path temporary = path.string() + ".part";
    {
        // The inner block closes the stream before the rename, which flushes it; Windows would
        // also refuse to rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    // Replaces an existing target. This call overwrites the code from create_directories, so a
    // folder that could not be made shows up earlier, when the stream fails to open.
    fs::rename(temporary, path, code);
    written = !code;
    return !code;
}

// Sheets of up to 16 frames side by side on a grey ground, to look at what was drawn.
int WritePreviews(const std::string& manifestPath, const std::string& program, const std::string& folder)
{
    std::string text, error;
    std::vector<ManifestEntry> entries;
    if (!ReadWhole(manifestPath, text) || !ParseManifest(text, entries, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    int index = 0;
    for (const ManifestEntry& entry : entries) {
        DrawnPicture drawn;
        // Entries that DrawLook refuses are passed over without a message, and index counts only
        // the sheets made.
        if ((!program.empty() && !entry.IsFor(program)) || !DrawLook(entry, drawn, error))
            continue;
        // Every frame, sixteen a row, so that a whole deck can be looked through on one sheet.
        const size_t perRow = 16;
        const size_t shown = std::min<size_t>(drawn.frames.size(), 256);
        // The row count is rounded up: 20 frames give 16 columns and (20 + 15) / 16 = 2 rows.
        const size_t columns = std::min(shown, perRow), rows = (shown + perRow - 1) / perRow;
        const int w = drawn.frames[0].Width(), h = drawn.frames[0].Height();
        // Each cell has a 4 pixel gap before it, plus one closing gap: 16 frames of 32 pixels need
        // 16 * 36 + 4 = 580.
        Canvas sheet(int(columns) * (w + 4) + 4, int(rows) * (h + 4) + 4);
        sheet.Fill(Rgb::Hex(0x808080));
        for (size_t i = 0; i < shown; ++i)
            sheet.Paste(drawn.frames[i], 4 + int(i % perRow) * (w + 4), 4 + int(i / perRow) * (h + 4));
        bool written = false;
        WriteIfChanged(fs::path(folder) / (std::to_string(++index) + ".png"), EncodePng(sheet), written);
        // The sheets are named by number, so this printed list is what ties a sheet to its path.
        std::printf("%d %s\n", index, entry.path.c_str());
    }
    return 0;
}

// A key of an ini file the program also writes (its settings): only that key is set, every other
// line of the file is kept, so a rebuild never takes a player's settings away.
bool ApplySetting(const ManifestEntry& entry, const fs::path& target, bool& written)
{
    written = false;
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    const std::string file = platform::Utf8ToGbk(target.string());
    const std::string section = platform::Utf8ToGbk(entry.Text("section"));
    const std::string key = platform::Utf8ToGbk(entry.Text("key"));
    // Converted like the section and key, so that the comparison below is made in the encoding the
    // file uses.
    const std::string value = platform::Utf8ToGbk(entry.Text("value"));
    // The default "\x01" stands for a missing key. With an empty default, a missing key would look
    // equal to an empty value and would not be written.
    if (fs::exists(target) && platform::GetProfileString(section, key, "\x01", 1024, file) == value)
        return true;
    written = platform::WriteProfileString(section, key, value, file);
    return written;
}

// Returns 2 for a wrong command line, apart from the 1 that main returns when the work itself
// fails.
int Usage()
{
    std::fprintf(stderr,
                 "usage: assetgen --manifest FILE --program yorv|zemb --out DIR [--stamp FILE]\n"
                 "       assetgen --manifest FILE --check\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string manifestPath, program, outDir, stamp, preview;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after an option and moves i past it, so the loop does not read the value
        // as an option. It fails when the option is the last word.
        auto next = [&](std::string& value) {
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--manifest")
            ok = next(manifestPath);
        else if (arg == "--program")
            ok = next(program);
        else if (arg == "--out")
            ok = next(outDir);
        else if (arg == "--stamp")
            ok = next(stamp);
        else if (arg == "--preview")
            ok = next(preview);
        else if (arg == "--check")
            check = true;
        else
            ok = false;
        if (!ok)
            return Usage();
    }
    // Handled before the required options are checked, as previews need no --out, and without
    // --program they cover every entry.
    if (!preview.empty())
        return WritePreviews(manifestPath, program, preview);
    if (manifestPath.empty() || (!check && (program.empty() || outDir.empty())))
        return Usage();

    std::string text;
    if (!ReadWhole(manifestPath, text)) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    std::vector<ManifestEntry> entries;
    std::string error;
    if (!ParseManifest(text, entries, error)) {
        std::fprintf(stderr, "assetgen: %s: %s\n", manifestPath.c_str(), error.c_str());
        return 1;
    }
    // The sources of "copy" entries are found from the manifest's own folder, so the result does
    // not depend on the working directory.
    const fs::path manifestDir = fs::path(manifestPath).parent_path();
    int made = 0, rewritten = 0;
    for (const ManifestEntry& entry : entries) {
        // With --check the entries of all programs are made, even if --program is given.
        if (!check && !entry.IsFor(program))
            continue;
        Bytes bytes;
        // The first failure ends the run; files written before it stay in place.
        if (!MakeFile(entry, manifestDir, bytes, error)) {
            std::fprintf(stderr, "assetgen: %s:%d: %s: %s\n", manifestPath.c_str(), entry.line, entry.path.c_str(), error.c_str());
            return 1;
        }
        ++made;
        if (check)
            continue;
        bool written = false;
        const fs::path target = fs::path(outDir) / fs::u8path(entry.path);
        // Must come before WriteIfChanged: a setting has no bytes, and writing them would replace
        // the whole ini file with an empty one.
        if (entry.look == "setting") {
            if (!ApplySetting(entry, target, written)) {
                std::fprintf(stderr, "assetgen: cannot write %s\n", target.string().c_str());
                return 1;
            }
            rewritten += written ? 1 : 0;
            continue;
        }
        if (!WriteIfChanged(target, bytes, written)) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", target.string().c_str());
            return 1;
        }
        rewritten += written ? 1 : 0;
    }
    // Reached only when every entry succeeded, and written on each run even if no file changed, so
    // a build can compare its time with the inputs.
    if (!stamp.empty()) {
        std::ofstream out(stamp, std::ios::trunc);
        out << made << " files\n";
    }
    std::printf("assetgen: %s: %d files, %d written\n", check ? "check" : program.c_str(), made, rewritten);
    return 0;
}
