// Point-set entities: the point list and its changes.
#include "engine/screen/PointSetEntity.h"

#include "engine/core/EngineLog.h"

#include <memory>

// Builds an empty point list inside a drawable block and hands it to the entity, which holds it
// from then on. The other methods look that record up again on each call and edit it in place, so
// Setup must come first. Without a record, adding fails, changes do nothing and the count is zero.
// No method here requests a redraw.
bool CPointSetEntity::Setup(CEntity& entity)
{
    if (entity.GetTypeCode() != kTypeCode) {
        WriteLog("entity %d: point set on an entity of type %d", entity.GetId(), entity.GetTypeCode());
        return false;
    }
    auto record = std::make_unique<CPointSetRecord>();
    record->points.reserve(kPointsPerBlock);
    auto drawable = std::make_unique<DrawableBlock>();
    drawable->type = kTypeCode;
    drawable->dataSize = 36;
    drawable->extra = 2;
    drawable->data = std::move(record);
    entity.SetDrawable(std::move(drawable));
    return true;
}

bool CPointSetEntity::AddPoint(CEntity& entity, int32_t x, int32_t y, uint32_t colour, uint8_t alpha)
{
    CPointSetRecord* record = Record(entity);
    if (!record)
        return false;
    // Grows by a block at a time: a full list of 32 asks for room for 64.
    if (record->points.size() == record->points.capacity())
        record->points.reserve(record->points.size() + kPointsPerBlock);
    // The top byte of colour is dropped: 0x00102030 stores 0x10, 0x20, 0x30, blue first.
    record->points.push_back(
        PointListPoint{x, y, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), alpha});
    return true;
}

void CPointSetEntity::SetPoints(CEntity& entity, std::span<const PointListPoint> points)
{
    // The span must not view this same list, since assign overwrites it.
    if (CPointSetRecord* record = Record(entity))
        record->points.assign(points.begin(), points.end());
}

void CPointSetEntity::ClearPoints(CEntity& entity)
{
    if (CPointSetRecord* record = Record(entity))
        record->points.clear();
}

size_t CPointSetEntity::GetPointCount(const CEntity& entity)
{
    const CPointSetRecord* record = Record(entity);
    return record ? record->points.size() : 0;
}
