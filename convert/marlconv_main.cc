// marlconv: converts one group's files to the form marlova expects.
#include "convert/convert.h"

int main(int argc, char** argv) { return RunMarlconv(argc, argv); }
