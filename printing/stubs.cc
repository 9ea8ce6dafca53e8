// Placeholders for printing commands not built yet; each is replaced as it is written.
#include "printing/printing.h"

void PrintByTapeNumber() {}
void PrintByTitle() {}
void PrintTapeLabel(Catalogue&) {}
void PrintLabelsSingle() {}
void PrintLabelsDouble() {}
