// Pictures are decoded once and held once: a folder registered after some of its pictures were
// loaded leaves those as they are, and a picture the resource manager replaces is freed, at
// once or, while an image still shows it, when that image lets go of it.
#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ImageEntity.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A one-frame raw 32-bit .pps picture of one colour (0x00BBGGRR).
std::vector<uint8_t> MakePps(uint16_t width, uint16_t height, uint32_t colour)
{
    const uint32_t decoded = uint32_t(width) * height * 4;
    std::vector<uint8_t> file(32 + 20 + decoded, 0);
    platform::ByteWriter out(file.data(), file.size());
    out.PutBytes(0, "pps", 3);
    out.PutU8(3, 1);
    out.PutU32(4, 0x01);
    out.PutU16(8, 1);
    out.PutU16(10, width);
    out.PutU16(12, height);
    out.PutU32(16, 0xFF00FF);
    out.PutU32(20, decoded);
    out.PutU32(32 + 8, decoded);
    out.PutU32(32 + 16, decoded);
    for (uint32_t pixel = 0; pixel < uint32_t(width) * height; ++pixel) {
        const size_t at = 32 + 20 + size_t(pixel) * 4;
        out.PutU8(at, uint8_t(colour >> 16));
        out.PutU8(at + 1, uint8_t(colour >> 8));
        out.PutU8(at + 2, uint8_t(colour));
    }
    return file;
}

class PicturesLoadedOnceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        folder = std::filesystem::temp_directory_path() / ("pictures_once_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "pics");
        platform::SetProgramDir(folder.string() + "/");
        // Red 0xAA, 0xBB and 0xCC, so that each file's pixels tell which it is.
        for (const auto& [name, colour] : {std::pair{"a", 0xAAu}, std::pair{"b", 0xBBu}, std::pair{"c", 0xCCu}}) {
            const std::vector<uint8_t> bytes = MakePps(4, 3, colour);
            std::ofstream(folder / "pics" / (std::string(name) + ".pps"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        CResourceManager::Instance().SetFailureHandlers([this](const std::string&) { ++failures; }, [](int) {});
        liveBefore = CResourceManager::LivePictureCount();
        decodedBefore = CResourceManager::DecodedPictureCount();
    }
    void TearDown() override
    {
        scene.reset();
        CResourceManager::Instance().ReleaseAll();
        CResourceManager::Instance().SetFailureHandlers(nullptr, nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(folder);
        SetEngineLogSink(nullptr);
    }
    int Live() const { return CResourceManager::LivePictureCount() - liveBefore; }
    int Decoded() const { return CResourceManager::DecodedPictureCount() - decodedBefore; }

    std::filesystem::path folder;
    std::unique_ptr<CScene> scene;
    int failures = 0;
    int liveBefore = 0;
    int decodedBefore = 0;
};

TEST_F(PicturesLoadedOnceTest, PicturesLoadedOnce_AFolderAfterItsLoadedPicturesDecodesEachOnce)
{
    CResourceManager& resources = CResourceManager::Instance();
    CEngineModule::SetResourceDir("pics");
    const int32_t a = CEngineModule::LoadPicture("a.pps", true, "", 0xFF00FF, 1);
    ASSERT_NE(a, 0);
    const PictureInfo* first = resources.GetPicture(a);
    ASSERT_NE(first, nullptr);
    CEngineModule::LoadPictureFolder("pics", false);
    // a kept its pixels; b and c decode when first asked for.
    EXPECT_EQ(resources.GetPicture(a), first);
    ASSERT_NE(resources.GetPictureByName("b"), nullptr);
    ASSERT_NE(resources.GetPictureByName("c"), nullptr);
    EXPECT_EQ(Decoded(), 3);
    EXPECT_EQ(Live(), 3);
    EXPECT_EQ(resources.HeldPictureCount(), 3);
    // Asking again decodes nothing.
    CEngineModule::LoadPictureFolder("pics", true);
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(resources.GetPictureByName(name), nullptr);
    EXPECT_EQ(Decoded(), 3);
    EXPECT_EQ(Live(), 3);
    EXPECT_EQ(failures, 0);
}

TEST_F(PicturesLoadedOnceTest, PicturesLoadedOnce_AReplacedPictureIsFreedOnceNothingShowsIt)
{
    CResourceManager& resources = CResourceManager::Instance();
    CEngineModule::SetResourceDir("pics");
    // Another file under a's key replaces it: the old pixels go at once.
    ASSERT_NE(CEngineModule::LoadPicture("a.pps", true, "", 0xFF00FF, 1), 0);
    const int32_t id = CEngineModule::LoadPicture("b.pps", true, "a", 0xFF00FF, 1);
    ASSERT_NE(id, 0);
    EXPECT_EQ(Decoded(), 2);
    EXPECT_EQ(Live(), 1);

    // While an image shows the picture, a replacement leaves its pixels whole for it...
    scene = std::make_unique<CScene>();
    CEntity* entity = scene->CreateEntity(CImageEntity::kTypeCode, "", 0, 0, 4, 3, 0.0, 1, true, 1.0);
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(CImageEntity::SetImage(*entity, id, 0, 0, 4, 3, 0xFF00FF, &resources));
    ASSERT_NE(CEngineModule::LoadPicture("c.pps", true, "a", 0xFF00FF, 1), 0);
    EXPECT_EQ(Live(), 2);
    const CImageRecord* record = CImageEntity::Record(*entity);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->picture, nullptr);
    EXPECT_EQ(record->picture->width, 4);
    EXPECT_EQ(record->picture->pixels[2], 0xBB);  // B, G, R, A: still b's pixels, not c's
    // ...and frees them when the image goes.
    scene.reset();
    EXPECT_EQ(Live(), 1);
    resources.ReleaseAll();
    EXPECT_EQ(Live(), 0);
}

}  // namespace
