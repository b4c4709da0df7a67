// The player's whole run: signals, screen size, configuration, command line, pack choice, client start,
// window, main loop and shut-down. Prints to standard output; returns the process's exit status.
#pragma once

namespace Nalvora {
namespace Player {

// 0 after a normal run (the window closed, a signal, or the application stopped); 0 after the usage text and
// when the engine cannot initialise; 1 when there is no X display, the window cannot be opened, a panel has
// no options pack, or the pack cannot be loaded (its reason printed on standard error).
int RunPlayer(int argc, char** argv);

}  // namespace Player
}  // namespace Nalvora
