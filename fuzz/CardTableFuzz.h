// The server's game notifications through the real dispatcher and the real card table of one deck,
// running in the headless engine host of the table tests on their skin of small pictures. The
// skin is written and the table launched once; every input starts from the table reset of a new
// game with an empty store and the seats handed over again, with nothing left running from the
// input before. After the notifications the engine runs on its fake clock, so the animations,
// delayed commands and frames the handlers queued run too. Each notification's data sits in a
// block of its exact size, so a read past what was received is caught.
//
// Input: notifications one after another (at most 32), each a selector byte, a 16-bit
// little-endian length and that many data bytes (cut to what is left). The selector's low six bits
// pick the id; bit 6 lets the engine run a frame's time (31 ms) after it, twice an input at most;
// bit 7 pads the data with zeros to 3000 bytes, so that short inputs reach the round records
// (round start, game data, round result with its seat results), which are far longer than an
// input usually is.
#pragma once

#include "FuzzSupport.h"
#include "comm/ZrlLog.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardNotifyHandler.h"
#include "game/CardTable.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "shell/GameConnectionRecords.h"
#include "shell/ReplyCodes.h"
#include "tests/engine/support/HeadlessHost.h"
#include "tests/game/GameAppFakes.h"
#include "tests/game/support/CardTableFixture.h"
#include "tests/shell/SessionFixtures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace card_table_fuzz {

// The game's ids, the framework's, and some nobody knows.
constexpr int32_t kIds[] = {
    NTF_PLAYER_READY, NTF_ROUND_START,    NTF_ROUND_END,     NTF_LOOK_CARD_ASK, NTF_LOOK_CARD_PERMISSION,
    NTF_CARD_PLAYED,  NTF_HAND_REFRESH,   NTF_CARD_DRAWN,    NTF_PASSED,        NTF_PENG,
    NTF_CHI,          NTF_GANG,           NTF_GANG_EXPOSED,  NTF_RELAY,         NTF_EXIT_REQUEST,
    NTF_EXIT_ANSWER,  NTF_STEAL_RESULT,   NTF_PIAO_CHOSEN,   NTF_BAO_RESULT,    NTF_CONTINUE,
    NTF_DRAWN_PASSED, NTF_CALL_PLAYER,    NTF_CHAT,          NTF_LOOKER_LEFT,   NTF_LOBBY_FORWARD,
    NTF_SCORES,       NTF_OUT_OF_SILVER,  NTF_OUT_OF_SCORE,  NTF_SCORE_OVER_LIMIT, NTF_PLAYER_LEFT,
    200000,           400015,             -1};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];
constexpr int kMaxNotifications = 32;
constexpr int kMaxFrames = 2;
constexpr size_t kPaddedSize = 3000;
// After the notifications: three steps of 30 ms, then up to 7.5 s in steps of 250 ms while
// anything is still running.
constexpr int kSettleSteps = 3;
constexpr uint32_t kSettleStepMs = 30;
constexpr int kDrainSteps = 30;
constexpr uint32_t kDrainStepMs = 250;

// The program folder with the skin, made once per process and removed at its end.
inline void PrepareSkin(void (*writeExtras)(const std::filesystem::path&))
{
    const std::filesystem::path folder = fuzz_support::MakeProgramFolder("cardtable");
    card_test::WriteTableSkin(folder);
    if (writeExtras)
        writeExtras(folder);
    std::filesystem::create_directories(folder / "temp");
    ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
    SetEngineLogDiscard(true);
    SetAudioBackend(std::make_unique<CRecordingAudioBackend>());
    // A picture of the skin that cannot be loaded is a broken fixture, not a finding.
    CResourceManager::Instance().SetFailureHandlers(
        [](const std::string&) {
            std::fprintf(stderr, "the fuzz skin is incomplete\n");
            std::abort();
        },
        [](int) {});
}

// The table data of every input: four players and a looker-on.
inline const std::vector<uint8_t>& TableData()
{
    static const std::vector<uint8_t> bytes = [] {
        session_test::TableDataBuilder builder;
        builder.seated.push_back(session_test::MakePlayer(44, 0, 0, "bob"));
        builder.seated.push_back(session_test::MakePlayer(55, 1, 0, "me"));
        builder.seated.push_back(session_test::MakePlayer(66, 2, 0, "carol"));
        builder.seated.push_back(session_test::MakePlayer(77, 3, 0, "dave"));
        builder.lookerOns.push_back(session_test::MakePlayer(88, 1, 1, "watcher"));
        return builder.Build();
    }();
    return bytes;
}

// One application with its table launched in a host, made on the first input and kept: a launch
// loads the whole skin and paints the screen, which costs a thousand times what an input does.
// Each input starts from an idle table: the table reset of a new game, an empty store, the seats
// handed over again and fresh panes.
template <typename App, typename Table>
class CTableFixture
{
public:
    explicit CTableFixture(const char* handOver)
    {
        // Every request is accepted, as a server that agrees with everything would.
        m_App.GetCardConnection().SetExchange([](int32_t, std::span<const uint8_t>, GameReply& reply, bool) {
            reply.code = RC_OK;
            reply.data.clear();
            return true;
        });
        m_App.SetCardPanes(&m_Panes);
        // The block has its storage from the start, so that an empty notification's data is an
        // empty span of a real block, as it was with a heap block of its own, never a null pointer.
        m_Block.Take(kPaddedSize);
        m_Block.Take(0);
        if (!m_App.ParseHandOver(handOver) || !m_App.SetTableData(TableData()))
            std::abort();
        m_Table.SetApp(&m_App);
        m_App.SetCardTable(&m_Table);
        if (!m_Host.Launch())
            std::abort();
        m_IdleTimers = m_Host.RunningTimerIds();
        ReturnToIdle();
    }
    ~CTableFixture()
    {
        m_Host.Destroy();
        m_App.SetCardTable(nullptr);
    }

    void Run(const uint8_t* data, size_t size)
    {
        SeedRandomFrom(data, size);
        const int framesBefore = m_Host.FramesDrawn();
        // A frame draws the whole table; two show what a notification drew over the one before.
        int framesLeft = kMaxFrames;
        size_t at = 0;
        for (int count = 0; count < kMaxNotifications && at < size; ++count) {
            const uint8_t selector = data[at++];
            const size_t length = fuzz_support::TakePieceLength(data, size, at);
            const size_t blockSize = (selector & 0x80) ? std::max(length, kPaddedSize) : length;
            // A block of the exact size: the sanitizer sees any read past its end, and, as the
            // block is poisoned again after the dispatch, any read of it kept past the dispatch.
            const std::span<const uint8_t> block = m_Block.Fill(data + at, length, blockSize);
            at += length;
            m_App.GetNotifyHandler()->Dispatch(kIds[(selector & 0x3F) % kIdCount], block);
            m_Block.Take(0);
            if ((selector & 0x40) && framesLeft > 0) {
                --framesLeft;
                m_Host.RunFor(31);
            }
        }
        // What the handlers queued: messages, delayed commands and a few steps of the animations,
        // without drawing; a frame of the whole table costs more than all the rest of an input,
        // and an input asks for one with bit 6. While anything is still running, the clock goes
        // on in larger steps, so that the delayed commands of this input run in this input.
        for (int step = 0; step < kSettleSteps + kDrainSteps; ++step) {
            const bool settling = step < kSettleSteps;
            if (!settling && !m_Table.Scene().IsBusy())
                break;
            m_Host.Clock().Advance(settling ? kSettleStepMs : kDrainStepMs);
            m_Table.ProcessMessages();
            if (m_Table.Scene().IsBusy())
                m_Table.Scene().UpdateApplies();
        }
        m_Table.ProcessMessages();
        for (int seat = 0; seat < 4; ++seat)
            CHECK(m_Table.GetSeat(seat) != nullptr);
        ReturnToIdle();
        // The layers keep the areas to draw again until a frame draws them, and most inputs ask
        // for none: every few such inputs the screen is drawn here (the clock stands), so that
        // the list stays short.
        if (m_Host.FramesDrawn() != framesBefore)
            m_InputsWithoutFrame = 0;
        else if (++m_InputsWithoutFrame >= kInputsPerFrame) {
            m_Table.RenderFrame();
            m_InputsWithoutFrame = 0;
        }
    }

private:
    // Back to the idle table every input starts from, at the end of the input that left it, so
    // that what an input made is gone before the next one (libFuzzer counts an input that
    // allocated more than it freed as a possible leak and runs it again). The timers the input
    // started stop (the turn clock's tick would go on firing in every input after it); the
    // entities a round made for itself go, as at a new game; every Apply and delayed command
    // still running is dropped (a looping one never ends), so that nothing an input started runs
    // in the next one; then the table reset of a new game with an empty store, the seats handed
    // over again, fresh panes and no chat, and no notification left waiting.
    void ReturnToIdle()
    {
        for (int64_t id : m_Host.RunningTimerIds())
            if (std::find(m_IdleTimers.begin(), m_IdleTimers.end(), id) == m_IdleTimers.end())
                m_Host.StopTimer(id);
        CScene& scene = m_Table.Scene();
        m_Table.DestroyTransientEntities();
        scene.UpdateApplies();
        scene.CancelAllApplies(kEveryApplyLevel, kCancelDropMessage);
        scene.UpdateApplies();
        m_Table.ProcessMessages();
        m_Panes = card_test::CRecordingCardPanes();
        m_App.messages.clear();
        m_Host.ForgetChatLines();
        m_App.GetGameState()->Clear();
        if (!m_App.SetTableData(TableData()))
            std::abort();
        m_Table.ResetTable();
        // Notifications an input left waiting behind a table's gate belong to that input.
        if constexpr (requires(Table& table) { table.ForgetWaitingNotifications(); })
            m_Table.ForgetWaitingNotifications();
    }

    // The table's chances (the C library's generator) and the engine's particles (the random
    // source) draw from a seed made of the input, so that an input runs the same way every time
    // and whatever ran before it; the system's source would also cost a system call per value.
    // Harness work, kept out of the coverage like the checks.
    FUZZ_CHECKS void SeedRandomFrom(const uint8_t* data, size_t size)
    {
        uint64_t seed = 14695981039346656037ull;  // FNV-1a
        for (size_t i = 0; i < size; ++i)
            seed = (seed ^ data[i]) * 1099511628211ull;
        m_Random = platform::FakeRandom(seed);
        std::srand(unsigned(seed ^ (seed >> 32)));
    }

    fuzz_support::CExactBlock m_Block;
    static constexpr uint32_t kEveryApplyLevel = 0xFFFFFFFF;
    static constexpr int kInputsPerFrame = 16;
    int m_InputsWithoutFrame = 0;
    // The host's timers of the idle table (the frame and hover ticks).
    std::vector<int64_t> m_IdleTimers;
    platform::FakeRandom m_Random;
    platform::ScopedRandomSource m_RandomScope{m_Random};
    App m_App;
    card_test::CRecordingCardPanes m_Panes;
    Table m_Table;
    // A small window: the engine draws its screen and stretches it to this.
    CHeadlessHost m_Host{m_Table, 320, 240};
};

}  // namespace card_table_fuzz
