// When marltool import writes what it has added to disk: at least once a second and at the
// end, never after every row; between flushes the four files hold their writes back, so a
// stop at any moment leaves them as the last flush did. Tests may ask for a flush every so
// many rows as well, run a hook after each flush or row (to stop the program there), and
// turn the holding off (to compare the files with and without it); all are off unless set.
#pragma once

#include <functional>

struct ImportFlushRule {
  long EveryRows = 0;                                 // 0: by time alone
  std::function<void(long rows_written)> AfterFlush;  // empty: none
  std::function<void(long rows_stored)> AfterRow;     // empty: none
  bool HoldWrites = true;                             // false: every write goes straight to disk
};

// The one rule of the process; a test that sets it puts it back afterwards.
ImportFlushRule& TheImportFlushRule();
