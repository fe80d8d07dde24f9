// Callback-list entities: the entries and their run at the end.
#include "engine/screen/EntityCallbackList.h"

#include "engine/core/EngineLog.h"

#include <memory>

CCallbackListRecord::~CCallbackListRecord()
{
    // Moved out first: a callback that reaches back into the list finds it empty.
    std::vector<CallbackEntry> pending = std::move(entries);
    entries.clear();
    for (CallbackEntry& entry : pending)
        if (entry.callback)
            entry.callback(entry.value);
}

bool CCallbackListEntity::Setup(CEntity& entity, std::span<const CallbackEntry> entries)
{
    if (entity.GetTypeCode() != kTypeCode) {
        WriteLog("entity %d: callback list on an entity of type %d", entity.GetId(), entity.GetTypeCode());
        return false;
    }
    auto record = std::make_unique<CCallbackListRecord>();
    record->entries.assign(entries.begin(), entries.end());
    auto drawable = std::make_unique<DrawableBlock>();
    drawable->type = kTypeCode;
    drawable->dataSize = 4;
    drawable->extra = 2;
    drawable->data = std::move(record);
    entity.SetDrawable(std::move(drawable));
    return true;
}
