// The zemb program: the poker-deck game, served on port 21382 by default.
#include "shell/PlaceholderGameApp.h"

int main(int argc, char** argv) { return RunPlaceholderProgram("zemb", 21382, argc, argv); }
