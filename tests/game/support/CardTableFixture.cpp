// The headless card table of the table tests.
#include "CardTableFixture.h"

#include "engine/resource/ResourceManager.h"
#include "game/GameStateStore.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ReplyCodes.h"
#include "tools/ppsenc/PpsEncoder.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace card_test {

// The offset counts bytes from the start of the recorded request, so tests can check a field
// without a view for it.
int32_t SentRequest::Int(size_t offset) const
{
    return platform::ByteReader(record.data(), record.size()).I32(offset);
}

const std::vector<SkinPicture>& TableSkinPictures()
{
    // Built once, on the first call, and shared by all later ones. Each entry keeps only a pointer
    // to its file name, so the names have to outlive the list.
    static const std::vector<SkinPicture> pictures = [] {
        std::vector<SkinPicture> list;
        for (const CCardTable::TablePicture& picture : CCardTable::Pictures())
            list.push_back({picture.file, 1, 40, 30});
        // Pictures looked up by name need their own frame counts and sizes. Upright and sideways
        // card sets swap their sides, 32 x 126 against 126 x 32, with the same 84 frames.
        const SkinPicture byName[] = {
            {"长牌.pps", 84, 32, 126},        {"长牌左.pps", 84, 126, 32},   {"长牌右.pps", 84, 126, 32},
            {"长牌大.pps", 84, 40, 150},      {"牌背面.pps", 4, 32, 126},    {"大牌面左.pps", 84, 126, 40},
            {"主牌体.pps", 1, 32, 126},       {"姓名板.pps", 1, 200, 50},    {"大光晕.pps", 1, 60, 140},
            {"指针.pps", 4, 20, 20},          {"抓牌.pps", 1, 40, 40},       {"截图.pps", 4, 60, 30},
            {"排序.pps", 4, 60, 30},          {"偷.pps", 4, 45, 45},         {"过.pps", 4, 45, 45},
            {"吃.pps", 4, 45, 45},            {"碰.pps", 4, 45, 45},         {"杠.pps", 4, 45, 45},
            {"漂.pps", 4, 45, 45},            {"不漂.pps", 4, 45, 45},       {"报.pps", 4, 45, 45},
            {"基础分基础银数字.pps", 10, 12, 20}, {"TessitLOGO.pps", 1, 440, 277}, {"茶杯.pps", 4, 30, 30},
            {"断线.pps", 4, 30, 30},          {"报标记.pps", 1, 30, 30},     {"漂标记.pps", 1, 30, 30},
            {"自摸.pps", 1, 120, 80},         {"胡效果.pps", 1, 120, 80},    {"结算报.pps", 1, 30, 30},
            {"结算漂.pps", 1, 30, 30},        {"32 126.pps", 4, 32, 126},    {"64 126.pps", 4, 64, 126},
            {"96 126.pps", 4, 96, 126},       {"148 126.pps", 4, 148, 126},  {"180 126.pps", 4, 180, 126},
            {"174 32.pps", 4, 174, 32},       {"192 32.pps", 4, 192, 32},    {"请等待庄家出牌.pps", 1, 200, 30},
            {"请选择要偷的牌.pps", 1, 200, 30}, {"请出牌.pps", 1, 200, 30},  {"请等待其他玩家偷牌.pps", 1, 200, 30},
            {"结算数字.pps", 10, 22, 25},
        };
        // These go after the table's own pictures. If a file is in both lists, WriteTableSkin
        // writes it twice and the later entry, with the size given here, is what stays on disk.
        list.insert(list.end(), std::begin(byName), std::end(byName));
        // The result box has its real size: its rows and cells are laid out inside it.
        for (SkinPicture& picture : list)
            if (std::string_view(picture.file) == "结算框.pps")
                picture = {picture.file, 1, 400, 580};
        return list;
    }();
    return pictures;
}

namespace {

// Each frame is one byte value repeated over four bytes a pixel: frame 0 is all 0x20, frame 1 all
// 0x21, so the frames of a picture can be told apart.
std::vector<uint8_t> Pps(const SkinPicture& picture)
{
    ppsenc::PpsPicture pps;
    pps.width = uint16_t(picture.width);
    pps.height = uint16_t(picture.height);
    pps.flags = 0x01;
    pps.key = 0xFF00FF;
    for (int frame = 0; frame < picture.frames; ++frame)
        pps.frames.emplace_back(size_t(picture.width) * size_t(picture.height) * 4, uint8_t(0x20 + frame));
    return ppsenc::EncodePps(pps, 6);
}

// Writes a PNG chunk: big-endian data length, four type letters, data, checksum. The length leaves
// out the type, while the checksum covers type and data but not the length, so an empty IEND has
// length 0 and a checksum over its four letters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    auto be32 = [&out](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    };
    be32(uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

}  // namespace

// A 2 x 2 RGBA picture.
std::vector<uint8_t> SmallPng()
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Width 2 and height 2 as four-byte numbers, then 8 bits a channel, colour type 6 (RGBA), and
    // no interlacing.
    PutChunk(out, "IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0});
    std::vector<uint8_t> raw;
    for (int row = 0; row < 2; ++row) {
        // Each PNG row starts with a filter byte, 0 meaning unfiltered, before its 2 x 4 pixel
        // bytes. The two rows make 18 bytes in all.
        raw.push_back(0);
        for (int i = 0; i < 8; ++i)
            raw.push_back(0x80);
    }
    // compressBound gives the worst-case size for the buffer; compress then sets size to what it
    // really used, and the resize cuts off the unused tail before it can get into the chunk.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

void WriteTableSkin(const std::filesystem::path& folder)
{
    const std::filesystem::path common = folder / "skins" / "Common";
    std::filesystem::create_directories(common);
    for (const SkinPicture& picture : TableSkinPictures()) {
        const std::string file = picture.file;
        // The names are UTF-8, so u8path is needed for them to become the right path whatever the
        // platform's narrow encoding. The ending alone decides between a PNG and an encoded
        // picture.
        WriteFile(common / std::filesystem::u8path(file), file.ends_with(".png") ? SmallPng() : Pps(picture));
    }
    std::vector<uint8_t> colours(256 * 3, 0x11);
    WriteFile(common / "pal.quad", ppsenc::EncodeQuad("pal", colours, 256));
}

void CCardTableFixture::SetUp()
{
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the name, so whatever is left in the folder is removed first.
    folder = std::filesystem::temp_directory_path() / ("cardtablefx_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    WriteTableSkin(folder);
    std::filesystem::create_directories(folder / "temp");
    platform::SetProgramDir(folder.string());
    auto backend = std::make_unique<CRecordingAudioBackend>();
    // The plain pointer is taken before ownership moves away, so that tests can still look at what
    // was recorded. TearDown clears it before the backend is replaced.
    audio = backend.get();
    SetAudioBackend(std::move(backend));
    CResourceManager& resources = CResourceManager::Instance();
    // The resource manager is shared by all tests in the process, so pictures and ids from an
    // earlier one are dropped before this table loads its own.
    resources.ReleaseAll();
    resources.ResetIds();
    // This handler holds the fixture's this pointer, so TearDown has to replace it before the
    // fixture goes away.
    resources.SetFailureHandlers([this](const std::string& text) { fatalBoxes.push_back(text); }, [](int) {});
    app.GetCardConnection().SetExchange(StandInServer());
    app.SetCardPanes(&panes);
    // Called here rather than in a constructor, so that a derived fixture's override is the one
    // that runs.
    table = MakeTable();
}

CCardConnection::Exchange CCardTableFixture::StandInServer()
{
    return [this](int32_t id, std::span<const uint8_t> record, GameReply& reply, bool wait) {
        // The request is recorded before its reply is chosen, so one that is made to fail still
        // shows up in requests. The bytes are copied because the span does not own them.
        requests.push_back({id, std::vector<uint8_t>(record.begin(), record.end()), wait});
        int32_t code = RC_OK;
        if (!replyCodes.empty()) {
            code = replyCodes.front();
            replyCodes.pop_front();
        }
        // Any negative code counts as a lost connection, not just -1: the caller gets false and
        // RC_SEND_FAILED. Other codes come back as a completed exchange with no reply data.
        if (code < 0) {
            reply.code = RC_SEND_FAILED;
            return false;
        }
        reply.code = code;
        reply.data.clear();
        return true;
    };
}

void CCardTableFixture::TearDown()
{
    // The host was built on a reference to the table, so it goes first, then the app's pointer to
    // the table, and only then the table. A test that never launched has no host.
    if (host)
        host->Destroy();
    host.reset();
    app.SetCardTable(nullptr);
    table.reset();
    CResourceManager& resources = CResourceManager::Instance();
    resources.ReleaseAll();
    resources.ResetIds();
    resources.SetFailureHandlers([](const std::string&) {}, [](int) {});
    audio = nullptr;
    SetAudioBackend(nullptr);
    platform::SetProgramDir("");
    std::filesystem::remove_all(folder);
}

void CCardTableFixture::Launch(int chair, bool lookerOn, bool rejoining, int32_t width, int32_t height)
{
    // The chair and the looker-on mark are the eighth and ninth fields; chair 1 as a player gives
    // "1|0" there.
    const std::string line = "1|127.0.0.1|2|3|0|55|7|" + std::to_string(chair) + "|" + (lookerOn ? "1" : "0") +
                             "|1|t|22382";
    ASSERT_TRUE(app.ParseHandOver(line));
    // Set after the hand-over is parsed and before the host launches, because the game starts
    // during the launch.
    app.SetRejoining(rejoining);
    table->SetApp(&app);
    app.SetCardTable(table.get());
    host = std::make_unique<CHeadlessHost>(*table, width, height);
    ASSERT_TRUE(host->Launch());
    // A launch can succeed and still have reported a missing resource through the failure handler,
    // so the collected texts have to be empty too. The first one is converted from GBK to be
    // readable in the test log.
    ASSERT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
}

int CCardTableFixture::Command(int32_t id, MessageDataPtr data)
{
    // The message goes straight to the table's handler, so its effect and return value are there
    // at once, without running the clock.
    SceneMessage message;
    message.id = id;
    message.data = std::move(data);
    message.target = 0;
    return table->OnCommand(std::move(message));
}

CRecordImage CCardTableFixture::SnapshotImage() const
{
    // The cast is needed because this method is const and the game state is reached through a
    // non-const app; only the snapshot's size is read.
    return CRecordImage(const_cast<CTestCardApp&>(app).GetGameState()->GetSnapshot().size());
}

void CCardTableFixture::LoadSnapshot(const CRecordImage& image)
{
    // The whole game data as the server's game-data reply leaves it in the store.
    std::span<uint8_t> buffer = app.GetGameState()->GetGameDataBuffer();
    // The copy below does not check the buffer's end, so an image of another size must stop here.
    ASSERT_EQ(image.bytes.size(), buffer.size());
    std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin());
}

std::vector<SentRequest> CCardTableFixture::TakeRequests()
{
    std::vector<SentRequest> taken;
    // Swapping with an empty list hands over the records and clears the fixture's list in one
    // step, so RequestIds afterwards starts from nothing.
    taken.swap(requests);
    return taken;
}

std::vector<int32_t> CCardTableFixture::RequestIds() const
{
    std::vector<int32_t> ids;
    for (const SentRequest& request : requests)
        ids.push_back(request.id);
    return ids;
}

}  // namespace card_test
