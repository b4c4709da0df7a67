// What the player's entry point decides before the engine starts: the settings from Q3VClient.cfg and the
// command line, and the pack to run (root folder, start-up pack, data pack, configuration URI).
//
// Everything here runs on the main thread before the engine exists and prints to standard output, never
// to the engine log. Texts live in fixed buffers of kPlayerPathSize bytes: a value that does not fit is
// refused (never cut), so no path is ever silently shortened into another one.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Nalvora {
namespace Player {

// Bytes of the path buffers, terminating zero included.
constexpr uint32_t kPlayerPathSize = 512;
// Longest line of a configuration file that is read; the rest of a longer line is skipped.
constexpr uint32_t kPlayerConfigLineSize = 1024;

constexpr const char* kPlayerConfigFileName = "Q3VClient.cfg";
constexpr const char* kStartupPackName = "Q3VStartup.vxk";
constexpr const char* kOptionsPackName = "Q3VOptions.vxk";
constexpr const char* kPlayerFolderSuffix = "/.Quelbrook/Player/";

// What the player runs.
enum PlayerMode : int32_t {
    kPlayerModeApplication = 0,
    kPlayerModeOptionsPanel = 1,
    kPlayerModeAboutPanel = 2,
};

// Option flags of Q3VClient_SetOption that the command line feeds.
enum : int32_t {
    kPlayerOptionFailSafe = 32,
    kPlayerOptionAntialias = 256,
    kPlayerOptionShadows = 512,
    kPlayerOptionPostRenderEffects = 1024,
    kPlayerOptionReflections = 2048,
};

struct PlayerSettings {
    // Read and parsed, not used afterwards: the window always gets half the screen.
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t fullWidth;
    int32_t fullHeight;
    bool fullscreen;

    bool noAudio;
    int32_t failSafeLevel;
    int32_t antialiasLevel;
    int32_t shadowLevel;
    int32_t postRenderLevel;
    int32_t reflectionLevel;
    int32_t mode;
    const char* configURI;  // into the argument vector; null when not given
    const char* packPath;   // into the argument vector; null when not given
    char workingDirectory[kPlayerPathSize];
};

// Defaults from the screen size: half of it for the window, all of it for full screen.
void InitPlayerSettings(PlayerSettings& settings, int32_t screenWidth, int32_t screenHeight);

// --- Configuration file ---
// Reads the keys Fullscreen, WindowResWidth, WindowResHeight, ResWidth, ResHeight, WorkingDirectory,
// UserWorkingDirectory and NoAudio from an open file (case-sensitive keys; the key is the text before the
// first '=', the value the rest of the line without its '\r'). Blank lines and lines starting with '['
// or without '=' are skipped; a last line without '\n' is read.
void ReadPlayerConfigFile(FILE* file, PlayerSettings& settings);
// Reads "./Q3VClient.cfg", else HOME + "/.Quelbrook/Player/Q3VClient.cfg", then, when a working directory
// is configured by then, its "Q3VClient.cfg" over them. Files that do not open are skipped; a working
// directory too long for its buffer is ignored with a line on standard error.
void ReadPlayerConfiguration(PlayerSettings& settings);

// --- Command line ---
enum class CommandLineResult {
    kRun,
    kHelp,     // -? or --help: print the usage text and end with status 0
    kRefused,  // the pack the user named was read as an option or its value: end with status 1 (said on warnings)
};
// The arguments without the program path. Each argument but the last is an option taking the next
// argument as its value ("-w 800"), unknown options included; an option may also carry its value itself
// ("-w=800"), and then takes nothing more. The last argument, when not consumed, is -o/--options (options
// panel), --about (about panel) or the pack path. Each option it does not know is reported on `warnings` (null:
// nowhere): "unknown option NAME, skipped with its value", or "unknown option NAME, taken as the pack" for a last
// argument that starts with '-'; "--" is said not to end the options rather than called unknown; an argument read
// as an option that names an existing file (and does not start with '-') is "NAME is a file, not an option (only
// the last argument names the pack), skipped with its value". When no argument is left to name the pack but one was
// meant as a pack (that file, which then is "NAME is a file, not an option, and took VALUE as its value: nothing
// runs, ...", or the value of an option other than -c, -wd and -uwd that names an existing file, ends in ".vxk" or
// is a URL), the answer is kRefused, after one line that says why; so it is for a last argument that is a known
// option without its value ("option -h needs its value (-h=VALUE), the pack coming last: --help lists the
// options").
CommandLineResult ParseCommandLine(int count, char** arguments, PlayerSettings& settings, FILE* warnings);
// The usage text.
void PrintUsage(FILE* out);

// --- Pack choice ---
// First entry of the folder, in directory order, that is not the start-up or options pack and whose name is
// longer than four characters and ends in '.' and "vxk" in any case; a malloc'd copy of the name, or null.
char* FindFirstPackFile(const char* folder);

struct PackChoice {
    char root[kPlayerPathSize];
    char startupPackURI[kPlayerPathSize];
    char dataPackURI[kPlayerPathSize];
    char configURI[kPlayerPathSize];
    // The pack name FindFirstPackFile found (malloc'd), freed by FreePackChoice.
    char* foundPackName;
    // The window title: the data pack URI's last component without its ".vxk" (malloc'd).
    char* windowTitle;
};

// Chooses the root folder, the packs and the configuration URI for the program path and the settings
// (which may switch to the options panel when there is no pack), printing the choice to `out` and what goes
// wrong to `errors`. False when a panel has to run and no options pack exists ("No pack to run: ..."), when
// the pack path does not fit a path buffer, or when it names a FIFO, a device or a socket ("Cannot load the pack
// PATH: not a regular file"), which is never opened. Only regular files are opened.
bool ChoosePack(const char* programPath, PlayerSettings& settings, PackChoice& choice, FILE* out, FILE* errors);
void FreePackChoice(PackChoice& choice);

}  // namespace Player
}  // namespace Nalvora
