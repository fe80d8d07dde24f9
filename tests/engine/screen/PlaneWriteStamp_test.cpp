// A plane's write stamp: every way of writing its canvas takes a new one, reading keeps it, and
// no two canvases ever show the same, so that a caller may take an unchanged stamp for unchanged
// pixels without keeping a copy of them.
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks that a plane's write stamp can stand in for a comparison of its pixels. The fixture is
// the registry of its own entities: MakePlane builds a plane under a new id, and the tests read
// the stamp from that plane's record. The first test runs a table of writing calls on fresh
// planes, then a row of reads and settings on one plane; the second makes and destroys planes in
// turn. Both gather stamps in a set, where a failed insert means the stamp was seen before.
class PlaneWriteStampTest : public ::testing::Test, public CEntityRegistry
{
protected:
    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    // Ids count up and are not given again after an erase, so m_NextId is the id of the plane made
    // last. The reference stays good while more planes are made, since a std::map does not move
    // its elements.
    CEntity& MakePlane(int32_t width = 24, int32_t height = 16)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(CPlaneEntity::kTypeCode);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("plane", 20, 20, width, height, 0.0, 10, true, 1.0);
        EXPECT_TRUE(CPlaneEntity::Create(entity, width, height, 0, 0x808080));
        return entity;
    }

    static std::vector<uint32_t> PixelsOf(const CEntity& plane)
    {
        // The const overload of Pixels has to be picked here: the other one hands out writable
        // pixels and is itself listed among the writes below, so calling it would change the stamp
        // this helper must leave alone.
        const std::span<const uint32_t> pixels = std::as_const(*CPlaneEntity::Record(plane)).Pixels();
        return {pixels.begin(), pixels.end()};
    }

    CResourceManager m_Resources;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
};

TEST_F(PlaneWriteStampTest, PlaneWriteStamp_EveryWriteTakesANewStampAndReadsKeepIt)
{
    const int32_t picture = RegisterTestPicture(m_Resources, "stamp", 8, 8, 1,
                                                [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16 + y); });
    using Operation = std::function<void(CEntity&)>;
    // Each entry runs on a plane of its own, 24 by 16 and created with 0x808080. The replacing
    // calls look for that colour, and the resize asks for a size other than the plane's, so that
    // there is something to write.
    const std::vector<std::pair<std::string, Operation>> writes = {
        {"Pixels", [](CEntity& plane) { CPlaneEntity::Record(plane)->Pixels()[3] = 0xFF010203u; }},
        {"Clear", [](CEntity& plane) { CPlaneEntity::Clear(plane); }},
        {"SetBackgroundColour", [](CEntity& plane) { CPlaneEntity::SetBackgroundColour(plane, 0x00FF00); }},
        {"SetPixel", [](CEntity& plane) { CPlaneEntity::SetPixel(plane, 2, 2, 0x123456); }},
        {"DrawBorder", [](CEntity& plane) { CPlaneEntity::DrawBorder(plane, 0xFFFFFF); }},
        {"ReplaceColour", [](CEntity& plane) { CPlaneEntity::ReplaceColour(plane, 0x808080, 0x0000FF); }},
        {"ReplaceColours",
         [](CEntity& plane) {
             const uint32_t from[] = {0x808080, 0x111111};
             CPlaneEntity::ReplaceColours(plane, from, 0x0000FF);
         }},
        {"MakeKeyTransparent", [](CEntity& plane) { CPlaneEntity::MakeKeyTransparent(plane); }},
        {"DrawImage",
         [&](CEntity& plane) {
             CPlaneEntity::DrawImage(plane, 1, 1, picture, 0, 0, 8, 8, 8, 8, 0.0, 1.0, 0xFF00FF, &m_Resources);
         }},
        {"DrawImageTurned",
         [&](CEntity& plane) {
             CPlaneEntity::DrawImage(plane, 1, 1, picture, 0, 0, 8, 8, 8, 8, 30.0, 1.0, 0xFF00FF, &m_Resources);
         }},
        {"DrawText", [](CEntity& plane) { CPlaneEntity::DrawText(plane, 1, 1, "ab"); }},
        {"ResizeCanvas", [](CEntity& plane) { CPlaneEntity::ResizeCanvas(plane, 30, 12); }},
        {"FitCanvasToText", [](CEntity& plane) { CPlaneEntity::FitCanvasToText(plane, "abc"); }},
    };
    // Holds the stamps of all the planes, before and after their write. The planes stay alive in
    // m_Entities throughout, so this also compares stamps of canvases that exist side by side.
    std::set<uint64_t> seen;
    for (const auto& [name, write] : writes) {
        CEntity& plane = MakePlane();
        const uint64_t before = CPlaneEntity::Record(plane)->WriteStamp();
        EXPECT_TRUE(seen.insert(before).second) << name;
        write(plane);
        const uint64_t after = CPlaneEntity::Record(plane)->WriteStamp();
        EXPECT_NE(after, before) << name;
        EXPECT_TRUE(seen.insert(after).second) << name;
    }

    // Reads, and settings that change no pixel, leave the stamp.
    CEntity& plane = MakePlane();
    CPlaneRecord* record = CPlaneEntity::Record(plane);
    const uint64_t stamp = record->WriteStamp();
    // Read after the stamp was taken, so that PixelsOf is itself one of the reads under test.
    const std::vector<uint32_t> pixels = PixelsOf(plane);
    DrawnCanvas canvas;
    EXPECT_TRUE(record->GetCanvas(canvas));
    (void)record->IsPixelHit(3, 3);
    int32_t width = 0, height = 0;
    EXPECT_TRUE(record->GetDrawnSize(width, height));
    CPlaneEntity::SetTextColour(plane, 0x00FFFF);
    CPlaneEntity::SetFont(plane, 12, 700, "x");
    CPlaneEntity::SetColourKey(plane, 0x010101);
    // Resizing to the size the canvas already has must not count as a write, unlike the resize to
    // 30 by 12 in the table.
    CPlaneEntity::ResizeCanvas(plane, record->Width(), record->Height());
    EXPECT_EQ(record->WriteStamp(), stamp);
    EXPECT_EQ(PixelsOf(plane), pixels);
}

TEST_F(PlaneWriteStampTest, PlaneWriteStamp_ACanvasMadeWhereAnotherWasNeverShowsItsStamp)
{
    std::set<uint64_t> seen;
    for (int round = 0; round < 50; ++round) {
        // One entity's plane made again and again: the record and canvas are often given the
        // place the last ones had, and the write counts of the old and the new are alike.
        CEntity& plane = MakePlane(16, 8);
        // Rounds write 0, 1, 2, 0, 1, 2 and so on times, so a stamp that only counted the writes
        // of its own canvas would repeat by the fourth round.
        for (int write = 0; write < round % 3; ++write)
            CPlaneEntity::SetPixel(plane, write, 0, 0x010203);
        EXPECT_TRUE(seen.insert(CPlaneEntity::Record(plane)->WriteStamp()).second) << round;
        // Destroys the plane just made, which frees its memory for the next round. It has to come
        // last, as the reference above points into the map.
        m_Entities.erase(m_NextId);
    }
}

}  // namespace
