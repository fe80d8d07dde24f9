// The screen asks a drawable, not its kind, whether it is a canvas and whether that canvas is one
// colour: a plane says so while only fills have written it.
#include "engine/image/PictureInfo.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace {

const CDrawableRecord* RecordOf(const CEntity& entity)
{
    const DrawableBlock* drawable = entity.GetDrawable();
    return drawable ? drawable->data.get() : nullptr;
}

// Read through the const record: taking the writable pixels would end the one colour.
std::span<const uint32_t> Canvas(const CEntity& plane)
{
    const CPlaneRecord* record = CPlaneEntity::Record(plane);
    return record->Pixels();
}

TEST(DrawableColour, PlaneTellsItsCanvasAndOneColourUntilAPixelIsWritten)
{
    CEntity plane;
    plane.Init(CPlaneEntity::kTypeCode);
    plane.InitTransform("plane", 0, 0, 6, 4, 0.0, 1, true, 1.0);
    ASSERT_TRUE(CPlaneEntity::Create(plane, 6, 4, 0, 0x336699));
    const CDrawableRecord* record = RecordOf(plane);
    ASSERT_NE(record, nullptr);

    DrawnCanvas canvas;
    ASSERT_TRUE(record->GetCanvas(canvas));
    ASSERT_NE(canvas.picture, nullptr);
    EXPECT_EQ(canvas.picture->width, 6);
    EXPECT_EQ(canvas.picture->height, 4);
    EXPECT_EQ(canvas.colourKey, CPlaneEntity::Record(plane)->drawColourKey);

    uint32_t pixel = 0;
    ASSERT_TRUE(record->GetSolidPixel(pixel));
    EXPECT_EQ(pixel, Canvas(plane)[0]);

    CPlaneEntity::SetPixel(plane, 2, 1, 0x00FF00);
    EXPECT_FALSE(record->GetSolidPixel(pixel));
    EXPECT_TRUE(record->GetCanvas(canvas));

    CPlaneEntity::SetBackgroundColour(plane, 0x102030);
    CPlaneEntity::Clear(plane);
    ASSERT_TRUE(record->GetSolidPixel(pixel));
    EXPECT_EQ(pixel, Canvas(plane)[5]);
}

}  // namespace
