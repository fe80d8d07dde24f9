// Mirror entities: another screen item's drawable drawn again with the mirror's own transform
// and alpha (a shadow, a reflection, a copy that moves on its own).
#pragma once

#include "engine/screen/Entity.h"

#include <cstdint>

class CMirrorRecord final : public CDrawableRecord
{
public:
    uint32_t sourceHandle = 0;
    int32_t sourceLayer = -1;
};

class CMirrorEntity
{
public:
    static constexpr int32_t kTypeCode = kDrawableMirror;

    // Nothing for a null source, a source that is itself a mirror, or a mirror entity of another
    // kind (false). With copy, the mirror takes the source's size, angle and alpha and is
    // refreshed.
    static bool SetSource(CEntity& mirror, const CEntity* source, bool copy);
    static CMirrorRecord* Record(const CEntity& entity) { return entity.GetRecord<CMirrorRecord>(kTypeCode); }
};
