// The player's whole run: signals, screen size, configuration, command line, pack choice, client start,
// window, main loop and shut-down. Prints to standard output; returns the process's exit status.
#pragma once

namespace Nalvora {
namespace Player {

// 0 after a normal run (the window closed, a signal, or the application stopped); 0 after the usage text;
// 1 when there is no X display, the client cannot start, or a panel has no options pack.
int RunPlayer(int argc, char** argv);

}  // namespace Player
}  // namespace Nalvora
