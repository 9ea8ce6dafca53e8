// The About screen: the program's name and version in a small frame, a notice on how to
// use it, and a wait for one key. Shown once at start-up over the base screen and again
// from File > About, after which the main screen and the menu are put back.
#pragma once

// `startup` true: the start-up showing. False (File > About): rows 2-10 are saved first,
// and afterwards the main screen is drawn again and the rows restored. Leaves colour set 3
// in force.
void ShowAbout(bool startup);
