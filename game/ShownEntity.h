// Whether the screen already shows an entity as it stands: a refresh of it would change nothing
// but add its area to what the next frame draws again.
#pragma once

class CEntity;

// True when the entity has no transform change the screen has not taken, its screen item holds
// its visibility and alpha, and the same holds for each of its children.
bool IsShownAsItIs(const CEntity& entity);
