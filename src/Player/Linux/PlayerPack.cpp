// The player's choice of what to run: the root folder, the start-up and data packs, the configuration URI,
// the options pack of the panels, and the window title.
#include "Player/Linux/PlayerSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace Player {

namespace {

const char* const kFileURI = EngineCore::FileUtils::kFileURIScheme;

// out := the pieces joined, when they fit kPlayerPathSize; false (out emptied) when they do not.
bool Join(char* out, const char* a, const char* b = "", const char* c = "") {
    const int written = std::snprintf(out, kPlayerPathSize, "%s%s%s", a, b, c);
    if (written < 0 || static_cast<uint32_t>(written) >= kPlayerPathSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// out := the file URI of the path, made absolute against the current folder when relative (a leading "./"
// dropped), so that the URI names the same file whatever folder the engine later works from. False (out emptied)
// when it does not fit kPlayerPathSize or the current folder is unknown.
bool FileURIOf(char* out, const char* path) {
    const EngineCore::String absolute = EngineCore::FileUtils::MakeAbsolutePath(EngineCore::String(path));
    if (absolute.GetBuffer()[0] != '/') {
        out[0] = '\0';
        return false;
    }
    return Join(out, kFileURI, absolute.GetBuffer());
}

// True when the path names something that is neither a regular file nor a folder (a FIFO, a device, a socket),
// which a pack or a configuration never is: opening a FIFO would wait for a writer.
bool IsSpecialFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// True when the path names a regular file that can be opened for reading. Nothing else is opened: a FIFO would
// block the open, a device could act on it. The open itself does not wait either, should the file have been
// replaced by a FIFO since it was looked at.
bool OpensAsFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool isFile = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    close(descriptor);
    return isFile;
}

// The folder part of the program path, separator included, else "./".
void ProgramFolder(const char* programPath, char* out) {
    const char* slash = programPath != nullptr ? std::strrchr(programPath, '/') : nullptr;
    const char* backslash = programPath != nullptr ? std::strrchr(programPath, '\\') : nullptr;
    const char* last = slash > backslash ? slash : backslash;
    if (last == nullptr || static_cast<uint32_t>(last - programPath + 1) >= kPlayerPathSize) {
        Join(out, "./");
        return;
    }
    const size_t length = static_cast<size_t>(last - programPath + 1);
    std::memcpy(out, programPath, length);
    out[length] = '\0';
}

// The options pack: in the current folder, in the root, then in the per-user player folder.
bool FindOptionsPack(const PackChoice& choice, char* dataPackURI) {
    const char* home = std::getenv("HOME");
    char path[kPlayerPathSize];
    if ((Join(path, kOptionsPackName) && OpensAsFile(path)) ||
        (Join(path, choice.root, kOptionsPackName) && OpensAsFile(path)) ||
        (Join(path, home != nullptr ? home : "", kPlayerFolderSuffix, kOptionsPackName) && OpensAsFile(path))) {
        return FileURIOf(dataPackURI, path);
    }
    return false;
}

}  // namespace

char* FindFirstPackFile(const char* folder) {
    DIR* directory = opendir(folder);
    if (directory == nullptr) return nullptr;
    char* found = nullptr;
    while (struct dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, kStartupPackName) == 0 || std::strcmp(name, kOptionsPackName) == 0) continue;
        const size_t length = std::strlen(name);
        if (length > 4 && name[length - 4] == '.' && strcasecmp(name + length - 3, "vxk") == 0) {
            found = strdup(name);
            break;
        }
    }
    closedir(directory);
    return found;
}

bool ChoosePack(const char* programPath, PlayerSettings& settings, PackChoice& choice, FILE* out, FILE* errors) {
    choice.root[0] = '\0';
    choice.startupPackURI[0] = '\0';
    choice.dataPackURI[0] = '\0';
    choice.configURI[0] = '\0';
    choice.foundPackName = nullptr;
    choice.windowTitle = nullptr;

    // Root folder: the pack's own folder when it is a local file, else the program's folder.
    const char* packPath = settings.packPath;
    if (packPath != nullptr) {
        if (OpensAsFile(packPath)) {
            const char* last = std::strrchr(packPath, '\\');
            if (last == nullptr) last = std::strrchr(packPath, '/');
            if (last != nullptr && static_cast<uint32_t>(last - packPath + 1) < kPlayerPathSize) {
                const size_t length = static_cast<size_t>(last - packPath + 1);
                std::memcpy(choice.root, packPath, length);
                choice.root[length] = '\0';
            }
        }
        if (choice.root[0] == '\0') ProgramFolder(programPath, choice.root);
    } else {
        ProgramFolder(programPath, choice.root);
        choice.foundPackName = FindFirstPackFile(choice.root);
        packPath = choice.foundPackName;
        settings.packPath = packPath;
    }

    if (packPath != nullptr) {
        char path[kPlayerPathSize];
        if (Join(path, choice.root, kStartupPackName) && OpensAsFile(path)) {
            FileURIOf(choice.startupPackURI, path);
        }
        // Data pack: the path as given, then inside the root; a path that opens nowhere is a URL. One that names a
        // FIFO, a device or a socket is refused before anything opens it.
        char opened[kPlayerPathSize];
        const bool openedAsGiven = Join(opened, packPath) && OpensAsFile(opened);
        const bool isSpecialAsGiven = !openedAsGiven && IsSpecialFile(packPath);
        const bool openedInRoot =
            !openedAsGiven && !isSpecialAsGiven && Join(opened, choice.root, packPath) && OpensAsFile(opened);
        if (isSpecialAsGiven || (!openedAsGiven && !openedInRoot && opened[0] != '\0' && IsSpecialFile(opened))) {
            // Named by its absolute path, as the engine's lines name a pack.
            const EngineCore::String special(isSpecialAsGiven ? packPath : opened);
            std::fprintf(errors, "Cannot load the pack %s: not a regular file\n",
                         EngineCore::PrintableText(EngineCore::FileUtils::MakeAbsolutePath(special)).GetBuffer());
            return false;
        }
        if (openedAsGiven || openedInRoot) {
            if (!FileURIOf(choice.dataPackURI, opened)) {
                std::fprintf(errors, "Pack path too long: %s\n", EngineCore::PrintableText(packPath).GetBuffer());
                return false;
            }
        } else {
            if (!Join(choice.dataPackURI, packPath)) {
                std::fprintf(errors, "Pack path too long: %s\n", EngineCore::PrintableText(packPath).GetBuffer());
                return false;
            }
            Join(opened, choice.root, packPath);
        }
        // Configuration: -c, else an XML file named like the pack.
        if (settings.configURI != nullptr) {
            if (!Join(choice.configURI, settings.configURI)) {
                std::fprintf(errors, "Configuration URI too long, ignored: %s\n",
                             EngineCore::PrintableText(settings.configURI).GetBuffer());
            }
        } else {
            const size_t length = std::strlen(opened);
            if (length > 3) {
                std::memcpy(opened + length - 3, "xml", 3);
                if (OpensAsFile(opened)) FileURIOf(choice.configURI, opened);
            }
        }
    }

    if (settings.mode != kPlayerModeApplication || packPath == nullptr) {
        bool found = FindOptionsPack(choice, choice.dataPackURI);
        if (packPath == nullptr) {
            settings.mode = kPlayerModeOptionsPanel;
            std::fprintf(out, "Option Panel mode\n");
            found = FindOptionsPack(choice, choice.dataPackURI);
        }
        if (!found) {
            std::fprintf(errors, "No pack to run: no application pack and no %s found\n", kOptionsPackName);
            return false;
        }
    }

    std::fprintf(out, "root : %s\n", EngineCore::PrintableText(choice.root).GetBuffer());
    std::fprintf(out, "Loading Pack : %s\n", EngineCore::PrintableText(choice.startupPackURI).GetBuffer());
    std::fprintf(out, "Data Pack : %s\n", EngineCore::PrintableText(choice.dataPackURI).GetBuffer());

    const char* uri = choice.dataPackURI;
    const char* slash = std::strrchr(uri, '/');
    const char* backslash = std::strrchr(uri, '\\');
    const char* last = slash > backslash ? slash : backslash;
    choice.windowTitle = strdup(last != nullptr ? last + 1 : uri);
    if (choice.windowTitle != nullptr) {
        const size_t length = std::strlen(choice.windowTitle);
        if (length > 4 && std::strcmp(choice.windowTitle + length - 4, ".vxk") == 0) {
            choice.windowTitle[length - 4] = '\0';
        }
    }
    return true;
}

void FreePackChoice(PackChoice& choice) {
    std::free(choice.foundPackName);
    std::free(choice.windowTitle);
    choice.foundPackName = nullptr;
    choice.windowTitle = nullptr;
}

}  // namespace Player
}  // namespace Nalvora
