// When marltool import writes what it has added to disk: at least once a second and at the
// end, never after every row. Tests may ask for a flush every so many rows as well, and
// run a hook after each flush (to stop the program there); both are off unless set.
#pragma once

#include <functional>

struct ImportFlushRule {
  long EveryRows = 0;                               // 0: by time alone
  std::function<void(long rows_written)> AfterFlush;  // empty: none
};

// The one rule of the process; a test that sets it puts it back afterwards.
ImportFlushRule& TheImportFlushRule();
