// Placeholders for the rebuild and marlconv until they are written.
#include "convert/convert.h"

void RebuildIndexes() {}
int RunMarlconv(int, char**) { return 0; }
