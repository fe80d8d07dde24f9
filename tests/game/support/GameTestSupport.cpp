// The game tests' helpers live in the header; this keeps the support folder's library non-empty.
#include "tests/game/support/GameTestSupport.h"
