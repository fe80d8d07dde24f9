// What a frame tells the host it changed: rows of moving cards give many small parts (their
// edges), and the parts are kept as such instead of folding into their bounds. Every device
// pixel the frame changed lies in one of them, they overlap only at the corners where two edges
// meet, and together they are a small share of their bounds; on devices larger and smaller than
// the logical picture.
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "engine/system/FrameStep.h"
#include "platform/Clock.h"
#include "tests/engine/support/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sizes
{
    int32_t logicalWidth, logicalHeight, width, height;
};

// Three rows of overlapping cards of near colours on a felt, each row of them moving together.
struct CardRows
{
    CardRows(const Sizes& size) : host(size.width, size.height)
    {
        engine.SetHost(&host);
        engine.ResetSettings();
        engine.SetLogicalSize(size.logicalWidth, size.logicalHeight, 1);
        engine.Init();
        engine.InitScreen(size.width, size.height);
        engine.Scene().GetScreen().SetBackgroundColour(0x206020, 0);
        for (int i = 0; i < 36; ++i)
            if (CEntity* card = engine.CreateNamedPlane(2, 20 + (i % 12) * 36, 30 + (i / 12) * 100, 50, 70,
                                                        0xF0F0F0 - uint32_t(i), "")) {
                card->SetZOrder(i + 1);
                card->Show();
                card->Refresh();
                cards.push_back(card->GetId());
            }
        Step();
    }
    ~CardRows() { engine.Cleanup(); }

    FrameStepResult Step()
    {
        clock.Advance(CEngineSystem::kDefaultFrameInterval);
        return RunFrameStep(engine.FrameParts());
    }

    std::vector<uint32_t> Shown() { return ShownPixels(engine); }

    platform::FakeClock clock;
    platform::ScopedClock scope{clock};
    CPaintRecordingHost host;
    CEngineSystem engine;
    std::vector<int32_t> cards;
};

// The pixels that differ between two pictures of the device, each of which must lie in one of
// the parts told; the count, or -1 at the first one that does not (with where it lies).
int64_t ChangedPixelsAllTold(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                             const Sizes& size, const std::vector<EngineHostRect>& parts, std::string& untold)
{
    int64_t changed = 0;
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
            const size_t at = size_t(y) * size_t(size.width) + size_t(x);
            if (after[at] == before[at])
                continue;
            ++changed;
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const EngineHostRect& part) { return part.Contains(x, y); })) {
                untold = std::to_string(x) + "," + std::to_string(y) + " changed and was not told";
                return -1;
            }
        }
    return changed;
}

int64_t OverlapPixels(const EngineHostRect& a, const EngineHostRect& b)
{
    const int64_t width = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const int64_t height = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    return width * height;
}

TEST(ChangedPartsTest, MovingCardRowsAreToldAsTheirEdgesNotTheirBounds)
{
    const Sizes sizes[] = {
        {480, 360, 960, 540}, {480, 360, 731, 413}, {480, 360, 400, 300}, {480, 360, 1440, 1080}};
    for (const Sizes& size : sizes) {
        CardRows table(size);
        std::vector<uint32_t> before = table.Shown();
        for (int step = 0; step < 6; ++step) {
            const int32_t dx = step % 2 == 0 ? 2 : -1;
            for (int32_t id : table.cards)
                if (CEntity* card = table.engine.GetEntity(id)) {
                    card->MoveBy(dx, 1);
                    card->Refresh();
                }
            const FrameStepResult frame = table.Step();
            ASSERT_TRUE(frame.drawn);
            const std::vector<uint32_t> after = table.Shown();
            ASSERT_EQ(after.size(), before.size());
            const std::vector<EngineHostRect>& parts = frame.changedParts;
            const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                      ", step " + std::to_string(step);
            ASSERT_GT(parts.size(), 8u) << where;
            int64_t partPixels = 0;
            int64_t overlapPixels = 0;
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_GT(parts[i].Width(), 0) << where;
                EXPECT_GT(parts[i].Height(), 0) << where;
                partPixels += int64_t(parts[i].Width()) * parts[i].Height();
                for (size_t j = i + 1; j < parts.size(); ++j)
                    overlapPixels += OverlapPixels(parts[i], parts[j]);
                EXPECT_GE(parts[i].left, frame.changed.left);
                EXPECT_GE(parts[i].top, frame.changed.top);
                EXPECT_LE(parts[i].right, frame.changed.right);
                EXPECT_LE(parts[i].bottom, frame.changed.bottom);
            }
            std::string untold;
            const int64_t changedPixels = ChangedPixelsAllTold(before, after, size, parts, untold);
            ASSERT_GE(changedPixels, 0) << where << ": " << untold;
            ASSERT_GT(changedPixels, 0) << where;
            // The edges of the cards, not the rows they lie in.
            const int64_t bounds = int64_t(frame.changed.Width()) * frame.changed.Height();
            EXPECT_LT(partPixels * 4, bounds) << where << ": " << partPixels << " of " << bounds;
            EXPECT_LT(partPixels, changedPixels * 4) << where;
            EXPECT_LT(overlapPixels * 20, partPixels)
                << where << ": " << overlapPixels << " pixels told twice";
            before = after;
        }
    }
}

// Hundreds of specks changed at once, scattered over the table: the parts stay within a number
// the host can go through, and still tell every pixel that changed.
TEST(ChangedPartsTest, ScatteredSpecksPastTheLimitAreJoinedAndStillToldEveryChange)
{
    const Sizes size{480, 360, 960, 540};
    CardRows table(size);
    std::mt19937 random(540);
    std::vector<int32_t> specks;
    for (int i = 0; i < 400; ++i)
        if (CEntity* speck = table.engine.CreateNamedPlane(4, int32_t(random() % 470),
                                                           int32_t(random() % 350), 3, 3, 0x101010, "")) {
            speck->Show();
            speck->Refresh();
            specks.push_back(speck->GetId());
        }
    table.Step();
    std::vector<uint32_t> before = table.Shown();
    const uint32_t colours[] = {0x20E0A0, 0xE02040, 0x4040F0};
    for (int step = 0; step < 3; ++step) {
        for (int32_t id : specks)
            if (CEntity* speck = table.engine.GetEntity(id)) {
                CPlaneEntity::SetPixel(*speck, 1, 1, colours[step]);
                speck->Refresh();
                speck->MarkForRedraw();
            }
        const FrameStepResult frame = table.Step();
        ASSERT_TRUE(frame.drawn);
        const std::vector<uint32_t> after = table.Shown();
        const std::vector<EngineHostRect>& parts = frame.changedParts;
        EXPECT_GT(parts.size(), 8u) << "step " << step;
        EXPECT_LE(parts.size(), 128u) << "step " << step;
        int64_t partPixels = 0;
        for (const EngineHostRect& part : parts)
            partPixels += int64_t(part.Width()) * part.Height();
        EXPECT_LT(partPixels * 2, int64_t(frame.changed.Width()) * frame.changed.Height()) << "step " << step;
        std::string untold;
        const int64_t changedPixels = ChangedPixelsAllTold(before, after, size, parts, untold);
        ASSERT_GE(changedPixels, 0) << "step " << step << ": " << untold;
        EXPECT_GT(changedPixels, 300) << "step " << step;
        before = after;
    }
}

} // namespace
