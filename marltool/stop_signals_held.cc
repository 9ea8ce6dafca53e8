// Holding the stop signals for the length of a change to a group's files.
#include "marltool/stop_signals_held.h"

#include <ostream>

StopSignalsHeld::StopSignalsHeld(ToolIo& io) : io_(io) {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before_);
}

StopSignalsHeld::~StopSignalsHeld() {
  io_.out.flush();
  io_.err.flush();
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}
