// The application shell of marlova: start-up, the menu bar with its four pull-down menus,
// the About screen and shutdown.
#pragma once

// marlova's whole run, from start-up to the closing banner; returns the exit code.
int RunMarlova(int argc, char** argv);
