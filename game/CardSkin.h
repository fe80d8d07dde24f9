// The card games' skin object: the framework's skin as it stands; the games draw nothing of
// their own from it.
#pragma once

#include "shell/GameSkin.h"

class CCardSkin : public CGameSkin
{
public:
    using CGameSkin::CGameSkin;
};
