// A card table running in a headless engine host on a fake clock: a program folder with a
// complete skin of small pictures, the card-game application with a hand-over, recording panes,
// and a stand-in server that records every request and answers with queued reply codes.
#pragma once

#include "../GameAppFakes.h"
#include "engine/scene/SceneMessage.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardTable.h"
#include "support/GameTestSupport.h"
#include "tests/engine/support/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace card_test {

struct SentRequest
{
    int32_t id = 0;
    std::vector<uint8_t> record;
    bool wait = false;

    int32_t Int(size_t offset) const;
};

// Every picture file the tables load or look up by name, with its frame count and size
// (UTF-8 names).
struct SkinPicture
{
    const char* file;
    int frames;
    int width;
    int height;
};
const std::vector<SkinPicture>& TableSkinPictures();

// A 2 x 2 RGBA PNG file.
std::vector<uint8_t> SmallPng();

// Writes the skin (pictures, cursors, palette) into <folder>/skins/Common.
void WriteTableSkin(const std::filesystem::path& folder);

class CCardTableFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Hands over (user 55, room 2, table 7, the chair given) and starts the engine at
    // width x height. StartGame runs as part of the launch.
    void Launch(int chair = 1, bool lookerOn = false, bool rejoining = false, int32_t width = 1024,
                int32_t height = 768);
    // Lets the engine run (Applies, delayed commands, frames) for ms milliseconds.
    void Run(uint32_t ms) { host->RunFor(ms); }
    // Sends a command to the table as the engine's queue would; the table's return value.
    int Command(int32_t id, MessageDataPtr data = {});
    // The drawn card's step as a continue leaves it, with no turn given since.
    MessageDataPtr AfterDraw(const std::vector<uint8_t>& record) const
    {
        return MakeMessageData(CCardTable::AfterDrawStep{record, table->TurnsGiven()});
    }
    // The snapshot image of the store's size; Load puts it into the store's game data as the
    // server's game-data reply does.
    CRecordImage SnapshotImage() const;
    void LoadSnapshot(const CRecordImage& image);
    // The requests sent since the last call, and forgets them.
    std::vector<SentRequest> TakeRequests();
    // A server that records each request and answers with the next queued reply code.
    CCardConnection::Exchange StandInServer();
    // The ids of the requests sent so far.
    std::vector<int32_t> RequestIds() const;

    std::filesystem::path folder;
    CTestCardApp app;
    CRecordingCardPanes panes;
    std::unique_ptr<CCardTable> table;
    std::unique_ptr<CHeadlessHost> host;
    // Reply codes for the next requests, in order; RC_OK when empty. A code of -1 makes the
    // request fail as a lost connection does.
    std::deque<int32_t> replyCodes;
    std::vector<SentRequest> requests;
    std::vector<std::string> fatalBoxes;
    // The audio device of the test: music and samples are recorded, nothing plays.
    CRecordingAudioBackend* audio = nullptr;

    // A variant's fixture makes its own table.
    virtual std::unique_ptr<CCardTable> MakeTable() { return std::make_unique<CCardTable>(); }
};

}  // namespace card_test
