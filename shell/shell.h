// The application shell of marlova: start-up in its fixed order and shutdown with the
// closing banner. The menu bar is in menu_bar.h, the About screen in about_screen.h; the
// display decision from the command line is the console's (shared with marlconv).
#pragma once

#include "console/display_choice.h"  // ChooseDisplay, shared with marlconv

// marlova's whole run, from start-up to the closing banner. "--help" or "--version" as the
// first parameter prints to standard output and returns 0 without touching the terminal;
// otherwise the program ends through platform::ExitProgram (code 0 after File > Exit).
int RunMarlova(int argc, char** argv);

// Runs when a terminating signal (SIGHUP, SIGTERM, SIGINT) ends the program at a key wait
// (the terminal window closed, a shutdown): if a group is open, its two data files and two
// indexes are flushed, so that their headers and index pages on disk are those of the last
// change, wherever in a command the program was waiting; one of them that did not open
// (a missing index) is left out. With no group open it does nothing.
// Signals are acted on only at key waits, so no storage operation is ever half done here.
void FlushOpenGroupOnSignal();

// The last steps of a run: attribute 7, a cleared screen, "Marlova" and "Version 1.1" on
// rows 1 and 2, exit code 0.
[[noreturn]] void ShutDownMarlova();
