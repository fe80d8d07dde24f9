// Callback-list entities: nothing drawn; a list of callbacks that run, in order, when the
// entity is freed (clean-up tied to an entity's life).
#pragma once

#include "engine/screen/Entity.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct CallbackEntry
{
    uint64_t value = 0;
    std::function<void(uint64_t value)> callback;
};

class CCallbackListRecord final : public CDrawableRecord
{
public:
    ~CCallbackListRecord() override;
    std::vector<CallbackEntry> entries;
};

class CCallbackListEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawableCallbackList;

    // Copies the entries (an older list runs its callbacks first). False for an entity of
    // another kind.
    static bool Setup(CEntity& entity, std::span<const CallbackEntry> entries);
    static CCallbackListRecord* Record(const CEntity& entity)
    {
        return entity.GetRecord<CCallbackListRecord>(kTypeCode);
    }
};
