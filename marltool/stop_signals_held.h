// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT), held back while
// a subcommand changes a group whose files are only whole at its end: a rebuild between
// deleting an old index and writing the header of the new one, a conversion between its
// placeholder tapes and their index entries, a reclaim between its slots and the header that
// chains them. Ctrl-C or a kill there would leave the group for a second run to mend; held,
// the signal ends the program as soon as the files are written and closed, with its usual
// status. The output written so far is flushed first, so that none of it is lost.
#pragma once

#include <csignal>

#include "marltool/subcommand.h"

class StopSignalsHeld {
 public:
  explicit StopSignalsHeld(ToolIo& io);
  ~StopSignalsHeld();  // the output flushed, then a signal that came meanwhile acts
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  ToolIo& io_;
  sigset_t before_;
};
