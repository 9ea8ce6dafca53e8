// marlova: the catalogue program.
#include "shell/shell.h"

int main(int argc, char** argv) { return RunMarlova(argc, argv); }
