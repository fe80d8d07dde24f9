// The yorv program: the long-card game, served on port 22382 by default.
#include "shell/PlaceholderGameApp.h"

int main(int argc, char** argv) { return RunPlaceholderProgram("yorv", 22382, argc, argv); }
