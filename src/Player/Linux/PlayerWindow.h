// The player's X11 window: the screen size read at start, the application and panel windows (centred,
// named after the pack, with the WM_DELETE_WINDOW protocol), and the per-turn event step of the main loop.
//
// The windows use the connection they are given (the player's one connection for the whole run), which
// they neither open nor close. Main thread only.
#pragma once

#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>

namespace Nalvora {
namespace Player {

struct PlayerWindow {
    Display* display;
    Window window;  // 0: none
    Atom deleteWindowAtom;
    Atom protocolsAtom;
    int32_t width;   // the size last reported by a configure notification
    int32_t height;
    bool destroyed;  // destroyed from outside (another client, a window manager): never destroyed again
};

// Reads the default screen's root window size; false when there is no connection.
bool ReadScreenSize(Display* display, int32_t& width, int32_t& height);

// Makes, names (its title, and WM_CLASS "Q3VEngine"), maps and waits for (first exposure) a window of the given
// size centred on the default screen; a size that is not above 0 gives half the screen at a quarter of its size,
// with a border of 1. The wait reads the connection as its bytes come, and ends at the exposure, after a few seconds
// without one (the window is kept), when the stop flag is raised (kept too) or when the connection is lost. Exposed
// where no window manager runs, the window takes the keyboard focus. False, nothing kept, when there is no
// connection, the window cannot be made or the connection is lost.
bool CreatePlayerWindow(PlayerWindow& window, Display* display, int32_t width, int32_t height, const char* title,
                        const volatile sig_atomic_t& stopFlag);
// The same for the options and about panels, which then hand the window to the client.
bool CreatePanelWindow(PlayerWindow& window, Display* display, int32_t width, int32_t height, const char* title,
                       const volatile sig_atomic_t& stopFlag);
// Destroys the window unless it was destroyed from outside; the connection stays open.
void DestroyPlayerWindow(PlayerWindow& window);

// One turn's events: the window's destruction from outside (StopOnWindowDestroyed), at most one close request
// (prints "Stopping Engine ...\n" and raises the stop flag) and one size change (prints "resizing to %i %i\n" and
// gives the client the new size); other events stay queued.
void HandleWindowEvents(PlayerWindow& window, volatile sig_atomic_t& stopFlag);
// The window went away from outside (its destruction seen, or an X error naming it): the player stops as on a
// close request ("Stopping Engine ...\n" and the stop flag) and logs why, once.
void StopOnWindowDestroyed(PlayerWindow& window, volatile sig_atomic_t& stopFlag);

}  // namespace Player
}  // namespace Nalvora
