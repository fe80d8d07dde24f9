// The framework's pushed notifications from the server: a run of notifications of every id the
// base dispatcher knows (and some it does not) against one table, with recording panes, frame
// and lobby link. Each notification's data sits in a block of its exact size, so a read past
// what was received is caught. After each one the records must still be consistent.
//
// Input: notifications one after another (at most 48), each a selector byte, a 16-bit
// little-endian length and that many data bytes (cut to what is left).
#include "FuzzSupport.h"
#include "comm/ZrlLog.h"
#include "engine/core/EngineLog.h"
#include "shell/GameConnectionRecords.h"
#include "shell/GameNotifyHandler.h"
#include "tests/shell/SessionFixtures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

using namespace session_test;

namespace {

constexpr int32_t kIds[] = {NTF_CALL_PLAYER,   NTF_CHAT,   NTF_PLAYER_LEFT,    NTF_LOOKER_LEFT,
                            NTF_LOBBY_FORWARD, NTF_SCORES, NTF_OUT_OF_SILVER,  NTF_OUT_OF_SCORE,
                            NTF_SCORE_OVER_LIMIT};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

// What a shown chat line may hold: no control characters, so no line can be forged.
void CheckChatText(const std::string& text)
{
    CHECK(text.size() <= 3 * kChatTextMaxBytes);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        CHECK(b >= 0x20 && b != 0x7F);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
        SetEngineLogDiscard(true);
        return true;
    }();
    (void)quiet;

    // The table is the same for every input; only the application that holds it is new.
    static const auto bytes = [] {
        TableDataBuilder table;
        table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
        table.seated.push_back(MakePlayer(55, 1, 0, "me"));
        table.lookerOns.push_back(MakePlayer(66, 0, 1, "watcher"));
        table.lookerOns.push_back(MakePlayer(77, 0, 1, "other"));
        return table.Build();
    }();
    CTestGameApp app;
    if (!app.ParseHandOver("1|host|2|3|0|55|7|1|0"))
        return 0;
    if (!app.SetTableData(bytes))
        std::abort();
    CRecordingFrame frame;
    CRecordingLobby lobby;
    app.SetMainFrame(&frame);
    app.SetLobbyChannel(&lobby);
    CGameNotifyHandler handler(app);

    // Each handler holds no more than the table's four players and the chat; a few dozen
    // notifications reach every state a longer run does.
    constexpr int kMaxNotifications = 48;
    size_t at = 0;
    for (int count = 0; count < kMaxNotifications && at < size; ++count) {
        const uint8_t selector = data[at++];
        const size_t length = fuzz_support::TakePieceLength(data, size, at);
        // An exact-size heap block: the sanitizer sees any read past its end.
        auto block = std::make_unique<uint8_t[]>(length ? length : 1);
        std::copy(data + at, data + at + length, block.get());
        at += length;
        const std::span<const uint8_t> record(block.get(), length);

        const size_t chats = frame.chat.chats.size();
        if (selector < 0xF0) {
            CHECK(handler.Dispatch(kIds[selector % kIdCount], record));
        } else {
            // Ids of the games, unknown to the base dispatcher.
            CHECK(!handler.Dispatch(int32_t(400000 + selector), record));
        }

        for (size_t i = chats; i < frame.chat.chats.size(); ++i)
            CheckChatText(frame.chat.chats[i].text);
        // Scores and leavers never move a seated player off the chair; a leaving notice may
        // clear the record (the user is then unknown).
        CHECK(app.GetChairOf(44) == 0 || app.GetChairOf(44) == -1);
        CHECK(app.GetChairOf(55) == 1 || app.GetChairOf(55) == -1);
        CHECK(app.GetSeatedCount() == 2);
        for (const PlayerInfo& player : {*app.GetSeated(0), *app.GetSeated(1)})
            CHECK(player.LevelName().size() <= 15);
    }
    // The names and portraits the panes show, read once from the state the run left.
    for (int32_t chair = -2; chair <= kMaxSeated + 1; ++chair)
        CHECK(app.GetPlayerDisplayName(chair).size() <= 32 + 16 + 2);
    for (int32_t userId : {0, 44, 55, 66, 77, 88})
        app.GetPortraitOf(userId);
    return 0;
}
