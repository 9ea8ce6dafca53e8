// Placeholder until the shell is written.
#include "shell/shell.h"

int RunMarlova(int, char**) { return 0; }
