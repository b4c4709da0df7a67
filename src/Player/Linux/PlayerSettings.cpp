// The player's own reader of Q3VClient.cfg, its command-line parser and its usage text.
#include "Player/Linux/PlayerSettings.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace Player {

namespace {

// Bound on a configuration key and on its value, terminator included: a text of 511 bytes passes,
// and one of 512 makes ProcessConfigLine drop the whole entry.
constexpr uint32_t kKeySize = 512;

// Gives empty text rather than null when HOME is unset, so that callers can join it to a path
// untested. The pointer leads into the environment: use it at once, before anything changes HOME.
const char* HomeText() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// out := first + second when the result fits kPlayerPathSize; false (out unchanged) otherwise.
bool SetPath(char* out, const char* first, const char* second) {
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    // The sum must stay below the size, not reach it, since the terminator takes one more byte.
    if (firstLength + secondLength >= kPlayerPathSize) return false;
    std::memmove(out, first, firstLength);  // first may be out itself
    // The extra byte copies the terminator of `second`. Unlike `first`, `second` must not overlap
    // `out`.
    std::memcpy(out + firstLength, second, secondLength + 1);
    return true;
}

// Takes the leading number and ignores what follows: "800px" gives 800, and a text without digits
// gives 0. Values outside 32 bits are held at the nearest limit, so 3000000000 becomes 2147483647
// instead of wrapping to a negative number.
int32_t ReadInteger(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Joins prefix and value without adding a slash. When the result is too long, the directory set
// before stays in force, since SetPath leaves its output unchanged on failure.
void SetWorkingDirectory(PlayerSettings& settings, const char* prefix, const char* value) {
    if (!SetPath(settings.workingDirectory, prefix, value)) {
        std::fprintf(stderr, "Working directory too long, ignored: %s%s\n",
                     EngineCore::PrintableText(prefix).GetBuffer(), EngineCore::PrintableText(value).GetBuffer());
    }
}

// Applies one entry over what the settings hold, so a later entry or a later file wins. Keys are
// compared with their case, and an unknown key is ignored. The two flags are true for exactly "1":
// any other text, such as "true", turns them off.
void ApplyConfigEntry(const char* key, const char* value, PlayerSettings& settings) {
    if (std::strcmp(key, "Fullscreen") == 0) {
        settings.fullscreen = std::strcmp(value, "1") == 0;
    } else if (std::strcmp(key, "WindowResWidth") == 0) {
        // Zero, a negative number or a text without digits leaves the size as it was, so a bad
        // entry cannot replace the default taken from the screen.
        if (ReadInteger(value) > 0) settings.windowWidth = ReadInteger(value);
    } else if (std::strcmp(key, "WindowResHeight") == 0) {
        if (ReadInteger(value) > 0) settings.windowHeight = ReadInteger(value);
    } else if (std::strcmp(key, "ResWidth") == 0) {
        if (ReadInteger(value) > 0) settings.fullWidth = ReadInteger(value);
    } else if (std::strcmp(key, "ResHeight") == 0) {
        if (ReadInteger(value) > 0) settings.fullHeight = ReadInteger(value);
    } else if (std::strcmp(key, "WorkingDirectory") == 0) {
        SetWorkingDirectory(settings, "", value);
    } else if (std::strcmp(key, "NoAudio") == 0) {
        settings.noAudio = std::strcmp(value, "1") == 0;
    } else if (std::strcmp(key, "UserWorkingDirectory") == 0) {
        // The value follows the home folder directly and must bring its own slash: with HOME at
        // /home/user, "/games" gives /home/user/games. It sets the same field as WorkingDirectory,
        // so the later of the two entries wins.
        SetWorkingDirectory(settings, HomeText(), value);
    }
}

// One collected line (no '\n'); its trailing carriage returns are dropped.
void ProcessConfigLine(char* line, uint32_t length, PlayerSettings& settings) {
    while (length > 0 && line[length - 1] == '\r') --length;
    // Writes one byte past the collected text: the caller must leave room for it, as
    // ReadPlayerConfigFile does by stopping one byte short of its buffer.
    line[length] = '\0';
    // Section headers are skipped without being remembered, so a key means the same in whichever
    // section it stands.
    if (length == 0 || line[0] == '[') return;
    // Splits at the first '=', so a value may hold others: "WorkingDirectory=/a=b" gives "/a=b".
    // Spaces are kept on both sides, so "ResWidth = 800" yields the key "ResWidth " with its
    // space, which matches nothing.
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return;
    *equals = '\0';
    const char* value = equals + 1;
    if (std::strlen(line) >= kKeySize || std::strlen(value) >= kKeySize) return;
    ApplyConfigEntry(line, value, settings);
}

// True means that the file could be opened, even if it held no usable entry;
// ReadPlayerConfiguration chooses its fallback by this.
bool ReadConfigAt(const char* path, PlayerSettings& settings) {
    FILE* file = EngineCore::OpenFileForReading(path);
    if (file == nullptr) return false;
    ReadPlayerConfigFile(file, settings);
    std::fclose(file);
    return true;
}

// What an option's value is: a number, or a path or URL (which may name a file).
enum class OptionValue { kNumber, kPath };

// The options that take a value, each with its names and what it sets.
struct Option {
    // Slots left over are null, which FindOption skips.
    const char* names[3];
    // A kPath value may rightly name an existing file or a URL, so ParseCommandLine does not
    // suspect it of being the pack.
    OptionValue value;
    void (*apply)(PlayerSettings& settings, const char* value);
};

// Names are matched with their case: -f is fullscreen and -F is failsafe. -h is the height, so
// help answers to -? and --help only. Sizes and levels are stored as read, without the
// configuration file's test for a positive size. The -c entry keeps the pointer it is given, so
// the argument array must outlive the settings.
const Option kOptions[] = {
    {{"-w", "--width"}, OptionValue::kNumber, [](PlayerSettings& s, const char* v) { s.windowWidth = ReadInteger(v); }},
    {{"-h", "--height"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.windowHeight = ReadInteger(v); }},
    {{"-fw", "--fullwidth"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.fullWidth = ReadInteger(v); }},
    {{"-fh", "--fullheight"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.fullHeight = ReadInteger(v); }},
    {{"-f", "--fullscreen"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.fullscreen = ReadInteger(v) > 0; }},
    {{"-F", "--failsafe", "--forcefailsafe"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.failSafeLevel = ReadInteger(v); }},
    {{"-a", "--antialias", "--appaalevel"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.antialiasLevel = ReadInteger(v); }},
    {{"-s", "--shadows", "--appshadowlevel"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.shadowLevel = ReadInteger(v); }},
    {{"-p", "--post-render-effects", "--apppostrelevel"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.postRenderLevel = ReadInteger(v); }},
    {{"-r", "--reflections", "--appreflectlevel"}, OptionValue::kNumber,
     [](PlayerSettings& s, const char* v) { s.reflectionLevel = ReadInteger(v); }},
    {{"-wd"}, OptionValue::kPath, [](PlayerSettings& s, const char* v) { SetWorkingDirectory(s, "", v); }},
    {{"-uwd"}, OptionValue::kPath, [](PlayerSettings& s, const char* v) { SetWorkingDirectory(s, HomeText(), v); }},
    {{"-c", "--config", "--server"}, OptionValue::kPath, [](PlayerSettings& s, const char* v) { s.configURI = v; }},
};

// The option named by the `length` bytes of `name`; null for one it does not know (which is ignored together with
// its value).
const Option* FindOption(const char* name, size_t length) {
    // Comparing the length first makes the match exact and spares `name` a terminator: for
    // "-w=800" the caller passes length 2, which finds "-w" but not "-wd".
    for (const Option& option : kOptions) {
        for (const char* known : option.names) {
            if (known != nullptr && std::strlen(known) == length && std::memcmp(name, known, length) == 0) {
                return &option;
            }
        }
    }
    return nullptr;
}

// "--", which ends the options of many programs, is an unknown option to the player, which reads every argument
// but the last as an option or its value: its lines say so rather than call it unknown.
const char* const kNoEndOfOptions = "-- does not end the options here (only the last argument names the pack)";

// The length is tested first, so that memcmp reads two bytes only where there are two.
bool IsEndOfOptions(const char* name, size_t length) { return length == 2 && std::memcmp(name, "--", 2) == 0; }

void WarnUnknownOption(FILE* warnings, const char* name, size_t length) {
    if (warnings == nullptr) return;
    if (IsEndOfOptions(name, length)) {
        std::fprintf(warnings, "%s: skipped with its value\n", kNoEndOfOptions);
        return;
    }
    // The name may be followed by "=value" in the same argument, so its bytes are copied out:
    // "--foo=3" is reported as "--foo".
    EngineCore::String option;
    option.AppendBytes(static_cast<uint32_t>(length), name);
    std::fprintf(warnings, "unknown option %s, skipped with its value\n", EngineCore::PrintableText(option).GetBuffer());
}

// A file read as an option, skipped with its value.
void WarnSkippedFile(FILE* warnings, const char* file) {
    if (warnings != nullptr) {
        std::fprintf(warnings, "%s is a file, not an option (only the last argument names the pack), skipped with its "
                               "value\n", EngineCore::PrintableText(file).GetBuffer());
    }
}

// Whether the argument names something that exists, file or folder.
bool Exists(const char* argument) {
    // A relative name is looked up from the current directory, not from the configured working
    // directory. A failure of any kind, such as a folder that may not be searched, counts as not
    // existing.
    struct stat info;
    return stat(argument, &info) == 0;
}

// Whether an option's value looks like the pack the user meant to name rather than a value: it names something
// that exists, ends in ".vxk" (in any case) or is a URL.
bool LooksLikePack(const char* value) {
    const size_t length = std::strlen(value);
    // The length test keeps the pointer to the last four characters within the text for short
    // values such as "1". A plain number also counts as a pack when a file or folder of that name
    // exists.
    return Exists(value) || (length >= 4 && strcasecmp(value + length - 4, ".vxk") == 0) ||
           std::strstr(value, "://") != nullptr;
}

// The value of an option written with its value ("-w=800"): the text after the '=', else null.
const char* InlineValue(const char* argument) {
    // An argument without a leading dash is never split, so a pack called "my=game.vxk" stays
    // whole. "-w=" gives empty text, not null: the option then counts as having a value, which
    // ReadInteger reads as 0.
    if (argument[0] != '-') return nullptr;
    const char* equals = std::strchr(argument, '=');
    return equals != nullptr ? equals + 1 : nullptr;
}

}  // namespace

// Must run before the configuration and the command line are read, since those change only what
// they find. A 1920 x 1080 screen gives a window of 960 x 540 and a full-screen size of 1920 x
// 1080.
void InitPlayerSettings(PlayerSettings& settings, int32_t screenWidth, int32_t screenHeight) {
    settings.windowWidth = screenWidth / 2;
    settings.windowHeight = screenHeight / 2;
    settings.fullWidth = screenWidth;
    settings.fullHeight = screenHeight;
    settings.fullscreen = true;
    settings.noAudio = false;
    settings.failSafeLevel = 0;
    settings.antialiasLevel = 0;
    settings.shadowLevel = 0;
    settings.postRenderLevel = 0;
    settings.reflectionLevel = 0;
    settings.mode = kPlayerModeApplication;
    settings.configURI = nullptr;
    settings.packPath = nullptr;
    settings.workingDirectory[0] = '\0';
}

// Collects the file byte by byte into a fixed buffer and hands each complete line to
// ProcessConfigLine. The file stays open: closing it is the caller's task.
void ReadPlayerConfigFile(FILE* file, PlayerSettings& settings) {
    if (file == nullptr) return;
    char line[kPlayerConfigLineSize];
    uint32_t length = 0;
    bool overlong = false;
    // An int, not a char, so that the byte 0xFF is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c != '\n') {
            // Keeps one byte free for the terminator that ProcessConfigLine writes.
            if (length + 1 < kPlayerConfigLineSize) {
                line[length++] = static_cast<char>(c);
            } else {
                // The rest of the line is still read and discarded, so that its tail is not taken
                // for a new entry.
                overlong = true;
            }
            continue;
        }
        // An over-long line is refused whole rather than read cut.
        if (!overlong) ProcessConfigLine(line, length, settings);
        length = 0;
        overlong = false;
    }
    // The last line may end without a newline and still counts.
    if (length > 0 && !overlong) ProcessConfigLine(line, length, settings);
}

// Reads up to two files: the one in the current directory, or the home folder's if that cannot be
// opened, then the one in the working directory that the first names. The second is applied over
// the first, entry by entry.
void ReadPlayerConfiguration(PlayerSettings& settings) {
    char path[kPlayerConfigLineSize];
    std::snprintf(path, sizeof(path), "./%s", kPlayerConfigFileName);
    if (!ReadConfigAt(path, settings)) {
        const int written = std::snprintf(path, sizeof(path), "%s%s%s", HomeText(), kPlayerFolderSuffix,
                                          kPlayerConfigFileName);
        // A path cut short by the buffer could name another file, so it is not opened.
        if (written > 0 && static_cast<size_t>(written) < sizeof(path)) ReadConfigAt(path, settings);
    }
    // Without a configured working directory there is no third file (never "/Q3VClient.cfg" at the root).
    if (settings.workingDirectory[0] == '\0') return;
    // The path is built before the file is read, so a working directory set by this file changes
    // the setting but leads to no further file.
    const int written = std::snprintf(path, sizeof(path), "%s/%s", settings.workingDirectory,
                                      kPlayerConfigFileName);
    if (written > 0 && static_cast<size_t>(written) < sizeof(path)) ReadConfigAt(path, settings);
}

// Expects the arguments without the program's name. Each is read in one of three ways: NAME=VALUE
// stands alone, the last one names a panel or the pack, and any other takes the next argument as
// its value. Settings are changed along the way, so after kRefused they may be partly applied.
CommandLineResult ParseCommandLine(int count, char** arguments, PlayerSettings& settings, FILE* warnings) {
    settings.mode = kPlayerModeApplication;
    // A pass of its own, before any option is applied: help is found at any position, even where
    // it would be read as another option's value.
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(arguments[i], "-?") == 0 || std::strcmp(arguments[i], "--help") == 0) {
            return CommandLineResult::kHelp;
        }
    }
    // The first option whose value looks like a pack (its warning, when it is unknown, waits until it is known
    // whether a pack is left), and the first file read as an option, with its value (the same).
    const char* takenBy = nullptr;
    const char* takenValue = nullptr;
    bool isTakenByUnknown = false;
    const char* skippedFile = nullptr;
    const char* skippedValue = nullptr;
    int i = 0;
    while (i < count) {
        const char* argument = arguments[i];
        const char* value = InlineValue(argument);
        if (value != nullptr) {
            // The name is what stands before the '=': in "-w=800" the value starts at offset 3, so
            // the name is 2 bytes long.
            const size_t length = static_cast<size_t>(value - 1 - argument);
            if (const Option* option = FindOption(argument, length)) {
                option->apply(settings, value);
            } else {
                WarnUnknownOption(warnings, argument, length);
            }
            i += 1;
        } else if (i == count - 1) {
            // The panel switches count only as the last argument; elsewhere -o is an unknown
            // option and is skipped with the argument after it.
            if (std::strcmp(argument, "-o") == 0 || std::strcmp(argument, "--options") == 0) {
                settings.mode = kPlayerModeOptionsPanel;
            } else if (std::strcmp(argument, "--about") == 0) {
                // A panel leaves packPath null, which the checks after the loop accept in this
                // mode.
                settings.mode = kPlayerModeAboutPanel;
            } else if (argument[0] == '-' && FindOption(argument, std::strlen(argument)) != nullptr) {
                if (warnings != nullptr) {
                    std::fprintf(warnings, "option %s needs its value (%s=VALUE), the pack coming last: --help lists "
                                           "the options\n", argument, argument);
                }
                return CommandLineResult::kRefused;
            } else {
                // An unknown last argument becomes the pack even with a leading dash, with a
                // warning, since a file name may begin with one.
                if (argument[0] == '-' && warnings != nullptr) {
                    if (IsEndOfOptions(argument, std::strlen(argument))) {
                        std::fprintf(warnings, "%s: taken as the pack\n", kNoEndOfOptions);
                    } else {
                        std::fprintf(warnings, "unknown option %s, taken as the pack\n",
                                     EngineCore::PrintableText(argument).GetBuffer());
                    }
                }
                // Keeps the caller's pointer, without a copy.
                settings.packPath = argument;
            }
            i += 1;
        } else {
            // In range, since the last argument was handled above.
            value = arguments[i + 1];
            const Option* option = FindOption(argument, std::strlen(argument));
            // An existing file without a dash was probably meant as a pack. With "a.vxk -w=800",
            // a.vxk is not last, so it takes "-w=800" as its value; no pack is left, and the check
            // after the loop refuses the run.
            const bool isFile = option == nullptr && argument[0] != '-' && Exists(argument);
            if (takenBy == nullptr && !isFile && (option == nullptr || option->value != OptionValue::kPath) &&
                LooksLikePack(value)) {
                takenBy = argument;
                takenValue = value;
                isTakenByUnknown = option == nullptr;
            }
            // A known option is applied even when its value looks like a pack; whether that
            // refuses the run is decided after the loop.
            if (option != nullptr) {
                option->apply(settings, value);
            } else if (isFile) {
                if (skippedFile == nullptr) {
                    skippedFile = argument;
                    skippedValue = value;
                } else {
                    WarnSkippedFile(warnings, argument);
                }
            } else if (argument != takenBy) {
                WarnUnknownOption(warnings, argument, std::strlen(argument));
            }
            i += 2;
        }
    }
    // Only the application needs a pack. A missing one is refused just when an argument seems to
    // have swallowed it; otherwise the run goes on with packPath null and the pack is chosen
    // later.
    const bool isPackMissing = settings.packPath == nullptr && settings.mode == kPlayerModeApplication;
    if (isPackMissing && takenBy != nullptr) {
        if (warnings == nullptr) return CommandLineResult::kRefused;
        if (isTakenByUnknown && IsEndOfOptions(takenBy, std::strlen(takenBy))) {
            std::fprintf(warnings, "%s: it took %s as its value, so no pack is named: leave -- out\n", kNoEndOfOptions,
                         EngineCore::PrintableText(takenValue).GetBuffer());
        } else if (isTakenByUnknown) {
            std::fprintf(warnings, "unknown option %s took %s as its value, so no pack is named: write options as "
                                   "NAME=VALUE before the pack\n", EngineCore::PrintableText(takenBy).GetBuffer(),
                         EngineCore::PrintableText(takenValue).GetBuffer());
        } else {
            std::fprintf(warnings, "option %s took %s as its value, so no pack is named: write %s=VALUE before the "
                                   "pack\n", takenBy, EngineCore::PrintableText(takenValue).GetBuffer(), takenBy);
        }
        return CommandLineResult::kRefused;
    }
    if (isPackMissing && skippedFile != nullptr) {
        // Two packs named (or a pack before its options): nothing is left to run.
        if (warnings != nullptr) {
            std::fprintf(warnings, "%s is a file, not an option, and took %s as its value: nothing runs, since only "
                                   "the last argument names the pack (name one pack, last)\n",
                         EngineCore::PrintableText(skippedFile).GetBuffer(),
                         EngineCore::PrintableText(skippedValue).GetBuffer());
        }
        return CommandLineResult::kRefused;
    }
    // The run goes on, so the warnings put off are due now. In "-x one.vxk two.vxk", two.vxk is
    // the pack and -x is reported here as skipped; without two.vxk, the refusal above would have
    // named both -x and one.vxk.
    if (skippedFile != nullptr) WarnSkippedFile(warnings, skippedFile);
    if (isTakenByUnknown) WarnUnknownOption(warnings, takenBy, std::strlen(takenBy));
    return CommandLineResult::kRun;
}

// The text is a printf format: a literal percent sign in it must be doubled, and a new %s needs
// its argument at the same place in the call below.
void PrintUsage(FILE* out) {
    static const char* const kUsage =
        "\n"
        "Tavrin3D Engine Player 1.9.0.0\n"
        "Runs a Tavrin3D application pack (.vxk) in its own window.\n"
        "\n"
        "Usage : %s [OPTIONS] [VXKfile]\n"
        "\n"
        "\n"
        "-c=PATH/URL, --server=PATH/URL\n"
        "  set the path or the url to retrieve the start environnement xml.\n"
        "\n"
        "-w=NUM, --width=NUM\n"
        "  set the width of window engine\n"
        "\n"
        "-h=NUM, --height=NUM\n"
        "  set the height of window engine\n"
        "\n"
        "-f=0-1, --fullscreen=0-1\n"
        "  set 0 to force windowed mode at start\n"
        "  set 1 to force fullscreen mode at start (default)\n"
        "\n"
        "-F=0-1, --forcefailsafe=0-1\n"
        "  set 0 to start the application normally (default)\n"
        "  set 1 to force failsafe mode at start\n"
        "\n"
        "-a=0-3, --appaalevel=0-3\n"
        "  set antialias level\n"
        "  \t- set 0 to use user settings for antialias (default)\n"
        "  \t- set 1 for antialias to None\n"
        "  \t- set 2 for antialias to 2x\n"
        "  \t- set 3 for antialias to 4x\n"
        "\n"
        "-s=0-1, --appshadowlevel=0-1\n"
        "  set the use of shadows\n"
        "  \t- set 0 to use user settings for shadows (default)\n"
        "  \t- set 1 not to use shadows\n"
        "\n"
        "-p=0-1, --apppostrelevel=0-1\n"
        "  set the use of post render effects\n"
        "  \t- set 0 to use user settings for post render effects (default)\n"
        "  \t- set 1 not to use post render effects\n"
        "\n"
        "-r=0-1, --appreflectlevel=0-1\n"
        "  set the use of reflections\n"
        "  \t- set 0 to use user settings for reflections (default)\n"
        "  \t- set 1 not to use reflections\n"
        "\n"
        "Note: if VXKfile is not specified, Tavrin3D Engine will launch the first .vxk file found different "
        "from %s .\n"
        "\n"
        "Example: %s -w=800 -h=600 -f=0 Demo-1.0.vxk\n"
        "\n"
        "Example: %s --config=http://localhost/Demo-2.0/config.xml --width=800 --height=600 --fullscreen=0 "
        "Demo-2.0.vxk\n";
    // The four arguments fill the %s in order: the usage line, the pack name in the note, then the
    // two examples.
    std::fprintf(out, kUsage, "Q3VEngine", kStartupPackName, "Q3VEngine", "Q3VEngine");
}

}  // namespace Player
}  // namespace Nalvora
