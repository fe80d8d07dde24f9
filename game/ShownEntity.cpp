// The test of whether the screen holds an entity and its children as they stand.
#include "game/ShownEntity.h"

#include "engine/screen/Entity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"

namespace {

// Deeper than any entity of the table nests; past it the answer is no, and the caller refreshes.
constexpr int kMaxDepth = 8;

bool ShownAsItIs(const CEntity& entity, int depth)
{
    if (depth > kMaxDepth || entity.IsTransformDirty() || !entity.IsOnScreen() || !entity.GetScreen())
        return false;
    const LayerItem* item = entity.GetScreen()->FindItem(entity.GetLayer(), entity.GetItemHandle());
    if (!item || item->visible != (entity.IsVisible() ? 1 : 0) || item->alpha != entity.GetAlpha())
        return false;
    for (size_t i = 0; i < entity.GetChildCount(); ++i) {
        const CEntity* child = entity.GetChild(i);
        if (child && !ShownAsItIs(*child, depth + 1))
            return false;
    }
    return true;
}

}  // namespace

bool IsShownAsItIs(const CEntity& entity) { return ShownAsItIs(entity, 0); }
