// The main window's empty document.
#include "shell/GameDoc.h"
