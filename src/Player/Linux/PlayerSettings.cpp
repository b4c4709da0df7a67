// The player's own reader of Q3VClient.cfg, its command-line parser and its usage text.
#include "Player/Linux/PlayerSettings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace Player {

namespace {

constexpr uint32_t kKeySize = 512;

const char* HomeText() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// out := first + second when the result fits kPlayerPathSize; false (out unchanged) otherwise.
bool SetPath(char* out, const char* first, const char* second) {
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    if (firstLength + secondLength >= kPlayerPathSize) return false;
    std::memmove(out, first, firstLength);  // first may be out itself
    std::memcpy(out + firstLength, second, secondLength + 1);
    return true;
}

int32_t ReadInteger(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void SetWorkingDirectory(PlayerSettings& settings, const char* prefix, const char* value) {
    if (!SetPath(settings.workingDirectory, prefix, value)) {
        std::fprintf(stderr, "Working directory too long, ignored: %s%s\n",
                     EngineCore::PrintableText(prefix).GetBuffer(), EngineCore::PrintableText(value).GetBuffer());
    }
}

void ApplyConfigEntry(const char* key, const char* value, PlayerSettings& settings) {
    if (std::strcmp(key, "Fullscreen") == 0) {
        settings.fullscreen = std::strcmp(value, "1") == 0;
    } else if (std::strcmp(key, "WindowResWidth") == 0) {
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
        SetWorkingDirectory(settings, HomeText(), value);
    }
}

// One collected line (no '\n'); its trailing carriage returns are dropped.
void ProcessConfigLine(char* line, uint32_t length, PlayerSettings& settings) {
    while (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    if (length == 0 || line[0] == '[') return;
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return;
    *equals = '\0';
    const char* value = equals + 1;
    if (std::strlen(line) >= kKeySize || std::strlen(value) >= kKeySize) return;
    ApplyConfigEntry(line, value, settings);
}

bool ReadConfigAt(const char* path, PlayerSettings& settings) {
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) return false;
    ReadPlayerConfigFile(file, settings);
    std::fclose(file);
    return true;
}

// Applies one option and its value; the name is `length` bytes of `name`. False for an option it does not know.
bool ApplyOption(const char* name, size_t length, const char* value, PlayerSettings& settings) {
    auto is = [name, length](const char* option) {
        return std::strlen(option) == length && std::memcmp(name, option, length) == 0;
    };
    if (is("-w") || is("--width")) {
        settings.windowWidth = ReadInteger(value);
    } else if (is("-h") || is("--height")) {
        settings.windowHeight = ReadInteger(value);
    } else if (is("-fw") || is("--fullwidth")) {
        settings.fullWidth = ReadInteger(value);
    } else if (is("-fh") || is("--fullheight")) {
        settings.fullHeight = ReadInteger(value);
    } else if (is("-f") || is("--fullscreen")) {
        settings.fullscreen = ReadInteger(value) > 0;
    } else if (is("-F") || is("--failsafe") || is("--forcefailsafe")) {
        settings.failSafeLevel = ReadInteger(value);
    } else if (is("-a") || is("--antialias") || is("--appaalevel")) {
        settings.antialiasLevel = ReadInteger(value);
    } else if (is("-s") || is("--shadows") || is("--appshadowlevel")) {
        settings.shadowLevel = ReadInteger(value);
    } else if (is("-p") || is("--post-render-effects") || is("--apppostrelevel")) {
        settings.postRenderLevel = ReadInteger(value);
    } else if (is("-r") || is("--reflections") || is("--appreflectlevel")) {
        settings.reflectionLevel = ReadInteger(value);
    } else if (is("-wd")) {
        SetWorkingDirectory(settings, "", value);
    } else if (is("-uwd")) {
        SetWorkingDirectory(settings, HomeText(), value);
    } else if (is("-c") || is("--config") || is("--server")) {
        settings.configURI = value;
    } else {
        // Any other option is ignored together with its value.
        return false;
    }
    return true;
}

void WarnUnknownOption(FILE* warnings, const char* name, size_t length) {
    if (warnings != nullptr) {
        EngineCore::String option;
        option.AppendBytes(static_cast<uint32_t>(length), name);
        std::fprintf(warnings, "unknown option %s, skipped with its value\n",
                     EngineCore::PrintableText(option).GetBuffer());
    }
}

// An argument read as an option: one that names an existing file (and does not start with '-') was meant as a
// pack, and is called so rather than an unknown option.
void WarnSkippedArgument(FILE* warnings, const char* argument) {
    struct stat info;
    if (warnings != nullptr && argument[0] != '-' && stat(argument, &info) == 0) {
        std::fprintf(warnings, "%s is a file, not an option (only the last argument names the pack), skipped with "
                               "its value\n", EngineCore::PrintableText(argument).GetBuffer());
        return;
    }
    WarnUnknownOption(warnings, argument, std::strlen(argument));
}

// The value of an option written with its value ("-w=800"): the text after the '=', else null.
const char* InlineValue(const char* argument) {
    if (argument[0] != '-') return nullptr;
    const char* equals = std::strchr(argument, '=');
    return equals != nullptr ? equals + 1 : nullptr;
}

}  // namespace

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

void ReadPlayerConfigFile(FILE* file, PlayerSettings& settings) {
    if (file == nullptr) return;
    char line[kPlayerConfigLineSize];
    uint32_t length = 0;
    bool overlong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c != '\n') {
            if (length + 1 < kPlayerConfigLineSize) {
                line[length++] = static_cast<char>(c);
            } else {
                overlong = true;
            }
            continue;
        }
        // An over-long line is refused whole rather than read cut.
        if (!overlong) ProcessConfigLine(line, length, settings);
        length = 0;
        overlong = false;
    }
    if (length > 0 && !overlong) ProcessConfigLine(line, length, settings);
}

void ReadPlayerConfiguration(PlayerSettings& settings) {
    char path[kPlayerConfigLineSize];
    std::snprintf(path, sizeof(path), "./%s", kPlayerConfigFileName);
    if (!ReadConfigAt(path, settings)) {
        const int written = std::snprintf(path, sizeof(path), "%s%s%s", HomeText(), kPlayerFolderSuffix,
                                          kPlayerConfigFileName);
        if (written > 0 && static_cast<size_t>(written) < sizeof(path)) ReadConfigAt(path, settings);
    }
    // Without a configured working directory there is no third file (never "/Q3VClient.cfg" at the root).
    if (settings.workingDirectory[0] == '\0') return;
    const int written = std::snprintf(path, sizeof(path), "%s/%s", settings.workingDirectory,
                                      kPlayerConfigFileName);
    if (written > 0 && static_cast<size_t>(written) < sizeof(path)) ReadConfigAt(path, settings);
}

CommandLineResult ParseCommandLine(int count, char** arguments, PlayerSettings& settings, FILE* warnings) {
    settings.mode = kPlayerModeApplication;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(arguments[i], "-?") == 0 || std::strcmp(arguments[i], "--help") == 0) {
            return CommandLineResult::kHelp;
        }
    }
    int i = 0;
    while (i < count) {
        const char* argument = arguments[i];
        const char* value = InlineValue(argument);
        if (value != nullptr) {
            const size_t length = static_cast<size_t>(value - 1 - argument);
            if (!ApplyOption(argument, length, value, settings)) WarnUnknownOption(warnings, argument, length);
            i += 1;
        } else if (i == count - 1) {
            if (std::strcmp(argument, "-o") == 0 || std::strcmp(argument, "--options") == 0) {
                settings.mode = kPlayerModeOptionsPanel;
            } else if (std::strcmp(argument, "--about") == 0) {
                settings.mode = kPlayerModeAboutPanel;
            } else {
                if (argument[0] == '-' && warnings != nullptr) {
                    std::fprintf(warnings, "unknown option %s, taken as the pack\n",
                                 EngineCore::PrintableText(argument).GetBuffer());
                }
                settings.packPath = argument;
            }
            i += 1;
        } else {
            if (!ApplyOption(argument, std::strlen(argument), arguments[i + 1], settings)) {
                WarnSkippedArgument(warnings, argument);
            }
            i += 2;
        }
    }
    return CommandLineResult::kRun;
}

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
    std::fprintf(out, kUsage, "Q3VEngine", kStartupPackName, "Q3VEngine", "Q3VEngine");
}

}  // namespace Player
}  // namespace Nalvora
