// ppsenc: turns an image file (png, gif, bmp, jpg, tga, pcx, ico, wbmp) into a .pps picture or
// its palette into a .quad file, and describes .pps files.
#include "engine/core/EnginePath.h"
#include "engine/core/EngineText.h"
#include "engine/image/ImageLib.h"
#include "engine/image/PpsReader.h"
#include "tools/ppsenc/PpsEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage:\n"
                 "  ppsenc pps [--mode 1-6] [--rle|--zlib] [--frames N] [--delay MS[,MS...]]\n"
                 "             [--key 0xBBGGRR] [--palette-name NAME] [--trailer N] IMAGE OUT.pps\n"
                 "  ppsenc quad NAME IMAGE OUT.quad\n"
                 "  ppsenc info FILE.pps\n"
                 "Frames: the image's own frames, or --frames N cuts a vertical strip into N.\n");
    // Exit code 2 marks a wrong command line; failures while reading, decoding or writing give 1.
    return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Stream buffer iterators take the bytes raw, whereas formatted reading would skip whitespace
    // values. An empty file counts as read and gives an empty vector.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // one test covers both.
    return bool(out);
}

bool LoadImage(const std::string& path, uint32_t key, PictureInfo& picture)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        std::fprintf(stderr, "ppsenc: cannot read %s\n", path.c_str());
        return false;
    }
    std::string ext = GetFileExt(path);
    // The extension is handed to the decoder along with the bytes; in lower case, .PNG and .png
    // are treated alike.
    LowercaseAscii(ext);
    // Set before decoding, so that the decoder already finds the key in the picture.
    picture.key = key;
    if (!DecodePicture(bytes, ext, picture)) {
        std::fprintf(stderr, "ppsenc: %s is not a readable image\n", path.c_str());
        return false;
    }
    return true;
}

int Info(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return 1;
    // The header is read on its own first, so its fields can still be printed when the pixels
    // behind it fail to decode.
    PpsHeader header;
    if (!header.Read(bytes)) {
        std::fprintf(stderr, "ppsenc: %s is not a .pps file\n", path.c_str());
        return 1;
    }
    PictureInfo picture;
    uint32_t size = ReadPpsPicture(bytes, picture);
    std::printf("mode %d flags 0x%02X frames %d size %dx%d key 0x%06X decoded %u palette %d%s%s\n", header.mode,
                header.flags, header.frameCount, header.width, header.height, header.key, header.totalSize,
                header.paletteCount, picture.paletteName.empty() ? "" : " name ", picture.paletteName.c_str());
    for (size_t k = 0; k < picture.delays.size(); ++k)
        std::printf("frame %zu delay %d\n", k, picture.delays[k]);
    std::printf("%s\n", size ? "reads back" : "does not read back");
    // The exit code follows the full decode, which lets a script use info as a check of a file.
    return size ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    // A known command with the wrong number of arguments matches neither branch and ends in the
    // usage text below.
    if (command == "info" && argc == 3)
        return Info(argv[2]);
    if (command == "quad" && argc == 5) {
        PictureInfo picture;
        if (!LoadImage(argv[3], 0xFF00FF, picture))
            return 1;
        if (!picture.IsPalettised()) {
            std::fprintf(stderr, "ppsenc: %s has no palette\n", argv[3]);
            return 1;
        }
        // The span covers the whole palette buffer; paletteCount decides how many entries
        // EncodeQuad takes from it.
        auto bytes = ppsenc::EncodeQuad(argv[2], {picture.Palette(), kPaletteBytes}, picture.paletteCount);
        return WriteFile(argv[4], bytes) ? 0 : 1;
    }
    if (command != "pps")
        return Usage();

    int mode = 6, frames = 0;
    auto coding = ppsenc::ColourCoding::Best;
    uint32_t key = 0xFF00FF, trailer = 0;
    bool hasTrailer = false;
    std::vector<int32_t> delays;
    std::string paletteName;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the option's value by advancing the loop's own i, so the value is not parsed again
        // as an argument. At the end of the line it gives an empty string: a final --mode becomes
        // 0 and is refused below.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--mode")
            mode = std::atoi(next().c_str());
        else if (arg == "--rle")
            coding = ppsenc::ColourCoding::Rle;
        else if (arg == "--zlib")
            coding = ppsenc::ColourCoding::Zlib;
        else if (arg == "--frames")
            frames = std::atoi(next().c_str());
        else if (arg == "--key")
            key = uint32_t(std::strtoul(next().c_str(), nullptr, 0));
        else if (arg == "--trailer") {
            // Base 0 accepts decimal as well as 0x notation. The separate flag lets a trailer of 0
            // be told from none.
            trailer = uint32_t(std::strtoul(next().c_str(), nullptr, 0));
            hasTrailer = true;
        } else if (arg == "--palette-name")
            paletteName = next();
        else if (arg == "--delay") {
            std::vector<std::string> pieces;
            // Repeated --delay options add to one list rather than replacing it.
            SplitList(next(), pieces);
            for (const auto& piece : pieces)
                delays.push_back(ParseInt(piece));
        } else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            files.push_back(arg);
    }
    if (files.size() != 2 || mode < 1 || mode > 6)
        return Usage();

    PictureInfo picture;
    if (!LoadImage(files[0], key, picture))
        return 1;
    ppsenc::PpsPicture out;
    out.width = picture.width;
    // Only these flags carry over from the image. Those for delays, trailer and palette name are
    // set further down, together with the data they announce.
    out.flags = picture.flags & (PictureKeyed | PictureOwnPalette | PictureAlpha);
    out.key = picture.key;
    const int bpp = picture.BytesPerPixel();
    int count = picture.frameCount;
    int height = picture.height;
    if (frames > 0) {
        // Cutting works on the rows of all frames together: 96 rows with --frames 4 give frames of
        // 24 rows, while 5 is refused because a row would be left over.
        if (int(picture.FullHeight()) % frames != 0) {
            std::fprintf(stderr, "ppsenc: %u rows do not split into %d frames\n", picture.FullHeight(), frames);
            return 1;
        }
        height = int(picture.FullHeight()) / frames;
        count = frames;
    }
    out.height = uint16_t(height);
    const size_t frameBytes = size_t(picture.width) * size_t(height) * size_t(bpp);
    // Frames lie one after another in the pixel buffer, so frame k starts at k x frameBytes,
    // whether the image had it or the strip was cut.
    for (int k = 0; k < count; ++k)
        out.frames.emplace_back(picture.pixels.get() + size_t(k) * frameBytes,
                                picture.pixels.get() + size_t(k + 1) * frameBytes);
    if (picture.IsPalettised()) {
        out.palette.assign(picture.Palette(), picture.Palette() + size_t(picture.paletteCount) * 3);
        if (!paletteName.empty()) {
            // The own-palette flag gives way to the named one. The colours stay in out.palette
            // because EncodePps derives the stored entry count from them.
            out.flags = (out.flags & ~uint32_t(PictureOwnPalette)) | PictureNamedPalette;
            out.paletteName = paletteName;
        }
    }
    // Delays from the command line win over the image's, which are used only if they still match
    // the frame count, as they may not after --frames.
    if (!delays.empty() || picture.delays.size() == size_t(count)) {
        out.flags |= PictureDelays;
        out.delays = delays.empty() ? picture.delays : delays;
        // EncodePps demands one delay per frame, so the last is repeated or the surplus cut:
        // 80,120 for four frames becomes 80, 120, 120, 120.
        out.delays.resize(size_t(count), out.delays.empty() ? 100 : out.delays.back());
    }
    if (hasTrailer) {
        out.flags |= PictureTrailer;
        out.trailer = trailer;
    }
    auto bytes = ppsenc::EncodePps(out, mode, coding);
    // A written picture has at least its header, so an empty result can only mean that EncodePps
    // refused the input.
    if (bytes.empty()) {
        std::fprintf(stderr, "ppsenc: the picture cannot be written in mode %d\n", mode);
        return 1;
    }
    return WriteFile(files[1], bytes) ? 0 : 1;
}
