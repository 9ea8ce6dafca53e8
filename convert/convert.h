// Index rebuild and conversion: File > Rebuild Indexes recreates a group's two indexes
// from its data files; marlconv runs the same rebuild with number normalisation and then
// creates a placeholder tape for every tape number that programs use but no tape carries.
#pragma once

void RebuildIndexes();
// marlconv's whole run; returns the exit code.
int RunMarlconv(int argc, char** argv);
