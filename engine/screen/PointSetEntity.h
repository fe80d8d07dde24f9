// Point-set entities: coloured points in world coordinates, drawn one pixel each.
#pragma once

#include "engine/blit/Blit.h"
#include "engine/screen/Entity.h"

#include <cstdint>
#include <span>
#include <vector>

class CPointSetRecord final : public CDrawableRecord
{
public:
    std::vector<PointListPoint> points;
};

class CPointSetEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawablePointList;
    // Points are kept in blocks of this many.
    static constexpr size_t kPointsPerBlock = 32;

    // A fresh, empty point set (an older one is freed). False for an entity of another kind.
    static bool Setup(CEntity& entity);
    static CPointSetRecord* Record(const CEntity& entity) { return entity.GetRecord<CPointSetRecord>(kTypeCode); }
    // colour is 0x00BBGGRR; alpha the point's own coverage.
    static bool AddPoint(CEntity& entity, int32_t x, int32_t y, uint32_t colour, uint8_t alpha = 255);
    static void SetPoints(CEntity& entity, std::span<const PointListPoint> points);
    static void ClearPoints(CEntity& entity);
    static size_t GetPointCount(const CEntity& entity);
};
