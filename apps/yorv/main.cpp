// The yorv program: the long-card game, served on port 22382 by default.
#include "game/CardGameAppQt.h"

#include <memory>

int main(int argc, char** argv)
{
    auto app = std::make_unique<CDesktopCardApp<CCardGameApp>>();
    return RunCardProgram(*app, argc, argv);
}
