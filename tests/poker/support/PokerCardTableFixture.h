// A poker table in a headless engine host: the card-table fixture's skin, server stand-in and
// panes, with the poker deck's application (its store, records and protocol) in place of the
// long-card one, and the extra pictures the poker table looks up by name.
#pragma once

#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "tests/game/support/CardTableFixture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace poker_test {

class CTestPokerApp : public CPokerCardGameApp
{
public:
    int ShowGameMessageBox(const std::string& text, int, int) override
    {
        messages.push_back(text);
        return kAnswerOk;
    }
    std::string GetMachineId() override { return "001122334455"; }
    std::vector<std::string> messages;

protected:
    bool PlaySoundResource(int32_t, uint32_t) override { return true; }
    void PauseBeforeRetry(uint32_t) override {}
};

// Writes the pictures the poker table looks up by name beyond the long-card skin into
// <folder>/skins/Common.
void WritePokerSkinExtras(const std::filesystem::path& folder);

// Little-endian record of 32-bit ints, written at byte offsets.
struct CIntRecord
{
    explicit CIntRecord(size_t size) : bytes(size, 0) {}
    CIntRecord& Put(size_t offset, int32_t value);
    std::vector<uint8_t> bytes;
};

class CPokerCardTableFixture : public card_test::CCardTableFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CPokerCardTable>(); }
    // As the card-table fixture's Launch, for the poker application.
    void LaunchPoker(int chair = 1, bool lookerOn = false, bool rejoining = false, int32_t width = 1024,
                     int32_t height = 768);
    CPokerCardTable& Poker() { return static_cast<CPokerCardTable&>(*table); }
    // A snapshot of the poker size with the fields the table reads.
    std::vector<uint8_t> Snapshot(uint32_t status, int banker, int current) const;
    void LoadPokerSnapshot(std::span<const uint8_t> image);
    // The cards in the hands of a seat.
    int HandCount(int seat);
    // Gives a seat hand cards with these ids (face up), taken from the pile.
    void GiveHand(int seat, std::span<const int32_t> ids);
    // Puts a card of the pile on the table as the seat's table card.
    CCardControl* PutTableCard(int seat, int32_t id);

    CTestPokerApp pokerApp;
};

}  // namespace poker_test
