// The headless poker table of the poker table tests.
#include "PokerCardTableFixture.h"

#include "engine/resource/ResourceManager.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ReplyCodes.h"
#include "tests/engine/support/HeadlessHost.h"
#include "tools/ppsenc/PpsEncoder.h"

#include <algorithm>
#include <fstream>

namespace poker_test {

namespace {

struct ExtraPicture
{
    const char* file;
    int frames;
    int width;
    int height;
};

// What the poker table looks up by name beyond the long-card skin.
const ExtraPicture kExtraPictures[] = {
    {"Tessit.pps", 56, 71, 96},  {"大牌面.pps", 56, 80, 108}, {"71 144.pps", 4, 71, 144}, {"71 168.pps", 4, 71, 168},
    {"72 96.pps", 4, 72, 96},    {"96 96.pps", 4, 96, 96},     {"119 96.pps", 4, 119, 96}, {"143 96.pps", 4, 143, 96},
    {"167 96.pps", 4, 167, 96},  {"天走.pps", 1, 80, 80},      {"接地.pps", 1, 80, 80},    {"全红.pps", 1, 80, 80},
    {"全黑.pps", 1, 80, 80},     {"封顶.pps", 1, 80, 80},
};

void WritePps(const std::filesystem::path& path, const ExtraPicture& picture)
{
    ppsenc::PpsPicture pps;
    pps.width = uint16_t(picture.width);
    pps.height = uint16_t(picture.height);
    pps.flags = 0x01;
    pps.key = 0xFF00FF;
    // Each frame is filled with one byte value, 0x30 plus its index, at four bytes a pixel, so the
    // frames of a picture differ. A 71 by 96 frame takes 27264 bytes, and 56 frames run from 0x30
    // to 0x67.
    for (int frame = 0; frame < picture.frames; ++frame)
        pps.frames.emplace_back(size_t(picture.width) * size_t(picture.height) * 4, uint8_t(0x30 + frame));
    const std::vector<uint8_t> bytes = ppsenc::EncodePps(pps, 6);
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    // Binary mode keeps Windows from widening 0x0A bytes in the data.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

void WritePokerSkinExtras(const std::filesystem::path& folder)
{
    // An ofstream creates files but not directories, so skins/Common must already exist below
    // folder.
    const std::filesystem::path common = folder / "skins" / "Common";
    for (const ExtraPicture& picture : kExtraPictures)
        WritePps(common / std::filesystem::u8path(picture.file), picture);
}

// The offset counts bytes, so the second int of a record is at 4. The record itself is returned to
// let puts be chained.
CIntRecord& CIntRecord::Put(size_t offset, int32_t value)
{
    platform::ByteWriter(bytes).PutI32(offset, value);
    return *this;
}

void CPokerCardTableFixture::SetUp()
{
    CCardTableFixture::SetUp();
    WritePokerSkinExtras(folder);
    pokerApp.GetCardConnection().SetExchange(StandInServer());
    pokerApp.SetCardPanes(&panes);
}

void CPokerCardTableFixture::TearDown()
{
    // host is null when a test never launched. It was built on *table, so it goes first, and the
    // application drops its table pointer before the base fixture tears down.
    if (host)
        host->Destroy();
    host.reset();
    pokerApp.SetCardTable(nullptr);
    CCardTableFixture::TearDown();
}

// A failed ASSERT leaves only this function, and the calling test runs on unless it checks for the
// failure.
void CPokerCardTableFixture::LaunchPoker(int chair, bool lookerOn, bool rejoining, int32_t width, int32_t height)
{
    const std::string line = "1|127.0.0.1|2|3|0|55|7|" + std::to_string(chair) + "|" + (lookerOn ? "1" : "0") +
                             "|1|t|21382";
    ASSERT_TRUE(pokerApp.ParseHandOver(line));
    pokerApp.SetRejoining(rejoining);
    // Table and application must know each other before Launch, so that start-up already works
    // with the poker application.
    table->SetApp(&pokerApp);
    pokerApp.SetCardTable(table.get());
    host = std::make_unique<CHeadlessHost>(*table, width, height);
    ASSERT_TRUE(host->Launch());
    ASSERT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
}

std::vector<uint8_t> CPokerCardTableFixture::Snapshot(uint32_t status, int banker, int current) const
{
    // The record starts zero-filled, so a field that is not put below reads as 0.
    CIntRecord image(kPokerSnapshotSize);
    const GameRecordLayout& layout = PokerRecordLayout();
    image.Put(layout.roundNumber, 3).Put(layout.baseSilver, 20).Put(layout.baseScore, 10);
    image.Put(layout.bankerSeat, banker).Put(layout.currentSeat, current).Put(layout.status, int32_t(status));
    image.Put(layout.turnSeconds, 15);
    return image.bytes;
}

void CPokerCardTableFixture::LoadPokerSnapshot(std::span<const uint8_t> image)
{
    // The whole snapshot, as the game-data reply fills it.
    std::span<uint8_t> buffer = pokerApp.GetGameDataBuffer();
    // std::copy does not check its destination, so the sizes must agree first.
    ASSERT_EQ(buffer.size(), image.size());
    std::copy(image.begin(), image.end(), buffer.begin());
}

// A seat without a control gives -1, which cannot be taken for an empty hand.
int CPokerCardTableFixture::HandCount(int seat)
{
    CSeatControl* control = table->GetSeat(seat);
    return control ? control->CountHandCards() : -1;
}

void CPokerCardTableFixture::GiveHand(int seat, std::span<const int32_t> ids)
{
    CSeatControl* control = table->GetSeat(seat);
    ASSERT_NE(control, nullptr);
    for (int32_t id : ids) {
        CCardControl* card = table->TakeFreeCard();
        ASSERT_NE(card, nullptr);
        card->m_CardId = id;
        card->m_FaceUp = 1;
        control->TakeCardAt(*card, kCardInHand, 0, 0);
    }
    // One sort after the last card is enough, since the cards are added in the order of ids.
    control->Resort();
}

CCardControl* CPokerCardTableFixture::PutTableCard(int seat, int32_t id)
{
    CSeatControl* control = table->GetSeat(seat);
    CCardControl* card = table->TakeFreeCard();
    if (!control || !card)
        return nullptr;
    card->m_CardId = id;
    card->m_FaceUp = 1;
    control->TakeCardAt(*card, kCardOnTable, 0, 0);
    return card;
}

}  // namespace poker_test
