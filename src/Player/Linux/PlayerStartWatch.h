// The watch over the player's start, on a thread of its own ("StartWatch"), for an X server that stops answering. A
// stop asked during the start (SIGINT, SIGTERM, SIGHUP) ends the player once its main thread has waited a second
// on the server without an answer (its stop line already written): one line on standard error says so, the shutdown
// is left undone and the status is 0. A connection to the display that the server does not answer within 30 s ends the
// player with one line naming the display, and status 1. The start runs from the watch's beginning to the game's
// first frame; a stop asked after that is the main loop's alone, and one asked before ends it however the server
// answers meanwhile, the shutdown included.
//
// The waits on the X server are marked by their callers: the connection's opening, the X library's and the GL
// library's waits for a reply, and the X library's sends, which wait while the server reads nothing.
//
// OnStopAsked is the stop handler's (async-signal-safe); BeginXServerWait and EndXServerWait, any thread's; the rest
// the main thread's. Nothing here allocates but BeginConnectionWatch (the line it may write).
#pragma once

namespace Nalvora {
namespace Player {

// Starts the watch's thread, before the stop handlers are installed; false when it cannot start (the start then goes
// unwatched). The watch ends with EndStartWatch, at the end of the run, which waits for the thread.
bool BeginStartWatch();
void EndStartWatch();

// The connection to the display named (DISPLAY's value, spelled out in the line) is being opened; it is made or
// refused. BeginConnectionWatch marks a wait on the server that EndConnectionWatch ends.
void BeginConnectionWatch(const char* displayName);
void EndConnectionWatch();

// The game's first frame has been drawn: the start is over.
void OnStartOver();

// A stop was asked: called from the stop signal handler.
void OnStopAsked();

// A wait on the X server begins and ends; they nest.
void BeginXServerWait();
void EndXServerWait();

}  // namespace Player
}  // namespace Nalvora
