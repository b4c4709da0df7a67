// The player's whole run: its environment (home folder, the driver's shader cache), signals, screen size,
// configuration, command line, pack choice, client start, window, main loop and shut-down. Prints to standard
// output; returns the process's exit status.
#pragma once

namespace Nalvora {
namespace Player {

// 0 after a normal run (the window closed, a signal, or the application stopped); 0 after the usage text and
// when the engine cannot initialise; 1 when the pack named was read as an option or its value, there is no X
// display, its server does not answer the connection (PlayerStartWatch.h) or the connection is lost, the window
// cannot be opened, a panel has no options pack, or the pack cannot be opened or loaded (its reason printed on
// standard error).
int RunPlayer(int argc, char** argv);

// The connection to the X server is found lost by a wait that the X library does not see (one of the XCB library's,
// for the GL library's own requests): the player stops as when the X library's I/O error handler runs.
void OnXConnectionLost();

}  // namespace Player
}  // namespace Nalvora
