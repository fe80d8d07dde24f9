// The zemb program: the poker-deck game, served on port 21382 by default.
#include "game/CardGameAppQt.h"
#include "game/poker/PokerCardGameApp.h"

#include <memory>

int main(int argc, char** argv)
{
    auto app = std::make_unique<CDesktopCardApp<CPokerCardGameApp>>();
    return RunCardProgram(*app, argc, argv);
}
