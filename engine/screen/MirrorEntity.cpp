// Mirror entities: naming the item to draw again.
#include "engine/screen/MirrorEntity.h"

#include "engine/core/EngineLog.h"

#include <memory>

bool CMirrorEntity::SetSource(CEntity& mirror, const CEntity* source, bool copy)
{
    // Refusing a mirror as the source also rules out two mirrors naming each other in a circle.
    if (!source || source->GetTypeCode() == kTypeCode || mirror.GetTypeCode() != kTypeCode || source == &mirror)
        return false;
    CMirrorRecord* record = Record(mirror);
    if (!record) {
        auto drawable = std::make_unique<DrawableBlock>();
        drawable->type = kTypeCode;
        drawable->dataSize = 8;
        drawable->data = std::make_unique<CMirrorRecord>();
        record = static_cast<CMirrorRecord*>(drawable->data.get());
        mirror.SetDrawable(std::move(drawable));
    }
    // Only the handle and layer number are kept, not a pointer to the source. Both are taken at
    // this moment, so a source that later changes its layer has to be set again.
    record->sourceHandle = source->GetItemHandle();
    record->sourceLayer = source->GetLayer();
    if (copy) {
        mirror.SetSize(source->GetWidth(), source->GetHeight());
        mirror.SetAngle(source->GetAngle());
        mirror.SetAlpha(source->GetAlpha());
        mirror.Refresh();
    }
    return true;
}
