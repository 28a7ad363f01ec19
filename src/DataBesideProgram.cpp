// The data folder of everything but an installed program: the files sit beside it.
#include "InstallLayout.h"

const char kSharedDataFolder[] = "";
