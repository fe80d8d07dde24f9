// What the lobby hands the game: the copy-data records (table data, a looker-on who joined, a
// player who left, a player's details, and kinds the game does not take) through the
// application's decipher and accept paths, handled the way the frame handles them; and the
// hand-over line with the restart line rebuilt from it. The records and lookups must stay
// consistent whatever arrives.
//
// Input: steps one after another (at most 16), each an operation byte, a 16-bit little-endian
// length and that many bytes (cut to what is left). Operation bits 0-1: 0 a hand-over line, 1 the bytes as
// received (enciphered by the lobby), 2 the bytes as the lobby meant them (enciphered here under
// the lobby key first); bits 2-4 choose the copy-data kind.
#include "FuzzSupport.h"
#include "comm/AesCipher.h"
#include "comm/ZrlLog.h"
#include "engine/core/EngineLog.h"
#include "platform/FileSystem.h"
#include "shell/GameRecords.h"
#include "shell/HandOver.h"
#include "tests/shell/SessionFixtures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace session_test;

namespace {

constexpr uint32_t kKinds[] = {COPYDATA_TABLE_DATA,  COPYDATA_LOOKER_JOINED, COPYDATA_PLAYER_LEFT,
                               COPYDATA_PLAYER_DETAIL, COPYDATA_GAME_EXIT,   COPYDATA_GAME_DROPPED,
                               3,                     0xFFFFFFFFu};

FUZZ_CHECKS void CheckHandOverLine(std::string_view line)
{
    std::vector<std::string_view> fields = SplitHandOverFields(line);
    CHECK(!fields.empty() && fields.size() <= size_t(kHandOverMaxFields));
    for (std::string_view field : fields) {
        ParseHandOverNumber(field);
        std::string clean = SanitizeHandOverText(field);
        CHECK(clean.size() <= field.size());
        CHECK(clean.find('|') == std::string::npos && clean.find('"') == std::string::npos);
    }
    HandOverArgs args;
    if (!ParseHandOverLine(line, 22382, args))
        return;
    CHECK(args.serverHost.size() <= 31 && args.windowTitle.size() <= 127);
    CHECK(args.rejoining == 0 && args.serverPort != 0);
    // The restart line gives back what it was built from, field for field.
    HandOverArgs back;
    CHECK(ParseHandOverLine(BuildRestartLine(args), 22382, back));
    CHECK(back.gameId == args.gameId && back.roomId == args.roomId && back.lobbyWindow == args.lobbyWindow);
    CHECK(back.restartValue == args.restartValue && back.myUserId == args.myUserId);
    CHECK(back.tableNo == args.tableNo && back.chair == args.chair && back.lookerOn == 0);
    CHECK(back.serverPort == args.serverPort);
    CHECK(back.serverHost == SanitizeHandOverText(args.serverHost));
    CHECK(back.windowTitle == SanitizeHandOverText(args.windowTitle));
}

// The frame's handling of a deciphered lobby record.
void HandleCopyData(CTestGameApp& app, uint32_t kind, std::span<const uint8_t> plain, int& entered)
{
    switch (kind) {
    case COPYDATA_TABLE_DATA:
        if (app.AcceptTableData(plain))
            ++entered;
        break;
    case COPYDATA_LOOKER_JOINED: {
        PlayerInfo player;
        if (player.Assign(plain) && !player.IsFree()) {
            int slot = app.AddLookerOn(player);
            CHECK(slot >= -1 && slot < kMaxLookerOns);
            if (slot >= 0)
                CHECK(app.GetLookerOnSlot(slot)->UserId() == player.UserId());
        }
        break;
    }
    case COPYDATA_PLAYER_LEFT: {
        PlayerLeftInfo info;
        if (PlayerLeftInfo::Decode(plain, info))
            app.GetPlayerDisplayName(info.chair);
        break;
    }
    case COPYDATA_PLAYER_DETAIL: {
        PlayerInfo player;
        if (player.Assign(plain))
            CHECK(player.DisplayName().size() <= 31 + 15 + 2);
        break;
    }
    default:
        break;
    }
}

// What must hold after every step.
FUZZ_CHECKS void CheckTable(CTestGameApp& app)
{
    CHECK(app.GetSeatedCount() >= 0 && app.GetSeatedCount() <= kMaxSeated);
    // Accepted table data always holds my own record in my place.
    if (app.HasEnteredTable()) {
        const PlayerInfo* me = app.FindPlayer(app.GetMyUserId());
        CHECK(me != nullptr);
        CHECK(me->Chair() == app.GetMyChair());
    }
}

// Every lookup the panes and the exit report make, over every slot: run once on the state the
// steps left, since they cost a scan of all the records each.
FUZZ_CHECKS void CheckRecords(CTestGameApp& app)
{
    CheckTable(app);
    for (int32_t chair = -1; chair <= kMaxSeated; ++chair) {
        CHECK(app.GetPlayerName(chair).size() <= 31);
        CHECK(app.GetPlayerDisplayName(chair).size() <= 31 + 15 + 2);
        if (const PlayerInfo* seated = app.GetSeated(chair)) {
            int32_t id = seated->UserId();
            app.IsFriend(id);
            app.IsUnwelcome(id);
            app.IsKnown(id);
            app.IsHighlighted(id);
            app.IsWatcher(id);
            app.GetPortraitOf(id);
            CHECK(app.GetUserDisplayName(id).size() <= 31 + 15 + 2);
        }
    }
    for (int slot = -1; slot <= kMaxLookerOns; ++slot)
        if (PlayerInfo* looker = app.GetLookerOnSlot(slot))
            CHECK(app.GetUserName(looker->UserId()).size() <= 31);
    CHECK(app.GetRoomName().size() <= 63 && app.GetAreaName().size() <= 63);
    app.IsLeaveForbidden();
    app.GetPlayerCount();
    app.GetRoomWord292();
    app.GetRoomWord316();
    app.BuildExitReport(0x4242).Encode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
        SetEngineLogDiscard(true);
        std::error_code ignored;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ignored) / "fuzz_shell_lobby_data";
        std::filesystem::create_directories(dir, ignored);
        platform::SetProgramDir(dir.string() + "/");
        return true;
    }();
    (void)quiet;

    CTestGameApp app;
    if (!app.ParseHandOver("1|host|2|3|0|55|7|1|0"))
        return 0;
    CAesCipher cipher;
    if (!cipher.SetKey(app.GetLobbyDataKey().data(), 128))
        return 0;
    int entered = 0;

    // Every record kind, in and out of order, fits in a few steps; more only repeat the checks.
    constexpr int kMaxSteps = 16;
    size_t at = 0;
    for (int step = 0; step < kMaxSteps && at < size; ++step) {
        const uint8_t operation = data[at++];
        const size_t length = fuzz_support::TakePieceLength(data, size, at);
        const uint8_t* bytes = data + at;
        at += length;
        const uint32_t kind = kKinds[(operation >> 2) & 7];
        // What the code under test gets lies in blocks of exactly its size, kept for the run.
        static fuzz_support::CExactBlock receivedBlock;
        static fuzz_support::CExactBlock plainBlock;

        switch (operation & 3) {
        case 0:
        case 3: {
            const std::span<const uint8_t> line = receivedBlock.Fill(bytes, length, length);
            CheckHandOverLine(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
            break;
        }
        case 1: {
            std::vector<uint8_t> plain;
            std::span<const uint8_t> received = receivedBlock.Fill(bytes, length, length);
            if (app.DecipherLobbyData(received, plain)) {
                CHECK(plain.size() == length / 16 * 16);
                HandleCopyData(app, kind, plainBlock.Fill(plain), entered);
            } else {
                CHECK(length < 16);
            }
            break;
        }
        case 2: {
            // Enciphered as the lobby does, then taken as received: the whole blocks come back.
            std::vector<uint8_t> sent(CAesCipher::EcbOutputLength(length));
            size_t sentLength = 0;
            CHECK(cipher.EncryptEcb(bytes, length, sent.data(), sentLength));
            CHECK(sentLength <= sent.size());
            sent.resize(sentLength);
            std::vector<uint8_t> plain;
            std::span<const uint8_t> received = receivedBlock.Fill(sent);
            if (!app.DecipherLobbyData(received, plain))
                break;
            CHECK(plain.size() >= length / 16 * 16);
            CHECK(std::equal(bytes, bytes + length / 16 * 16, plain.begin()));
            HandleCopyData(app, kind, plainBlock.Fill(plain), entered);
            break;
        }
        }
        // The game is entered once a visit, however many blocks are accepted.
        CHECK(entered <= 1);
        CHECK(app.HasEnteredTable() == (entered == 1));
        CheckTable(app);
    }
    CheckRecords(app);
    return 0;
}
