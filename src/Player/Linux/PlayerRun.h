// The player's whole run: its environment (home folder, the driver's shader cache), signals, screen size,
// configuration, command line, pack choice, client start, window, main loop and shut-down. Prints to standard
// output; returns the process's exit status.
#pragma once

namespace Nalvora {
namespace Player {

// 0 after a normal run (the window closed, a signal, or the application stopped); 0 after the usage text and
// when the engine cannot initialise; 1 when the pack named was read as an option or its value, there is no X
// display, the window cannot be opened, a panel has no options pack, or the pack cannot be opened or loaded (its
// reason printed on standard error).
int RunPlayer(int argc, char** argv);

}  // namespace Player
}  // namespace Nalvora
