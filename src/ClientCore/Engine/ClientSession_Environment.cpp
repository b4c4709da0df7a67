// Users' environments kept in .sts files of the saves folder or posted to the environment server, and the
// user files the game writes (screenshots) into the same folder or up to the data server.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/ClientServerList.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

constexpr FileLocation kEnvironmentLocation = 2;
constexpr const char* kBuildXMLFailed = "fail to build XML Player Environment";
// Largest .sts file read: a record set of the largest size stored without any gain from compression.
constexpr uint32_t kMaxEnvironmentFileSize =
    ClientSession::kMaxEnvironmentContentSize + ClientSession::kMaxEnvironmentContentSize / 1000 + 64;

// --- Storage callbacks: each forwards to the session given as user data (false without one) ---

bool SaveEnvironmentCallback(GamePlayer* user, const String& name, void* userData) {
    return userData != nullptr && static_cast<ClientSession*>(userData)->SaveEnvironment(user, name);
}

bool LoadEnvironmentCallback(GamePlayer* user, const String& name, void* userData) {
    return userData != nullptr && static_cast<ClientSession*>(userData)->LoadEnvironment(user, name);
}

// The user is not passed on: an environment file is found by its name alone, so users who use the
// same name share one file.
bool DeleteEnvironmentCallback(GamePlayer*, const String& name, void* userData) {
    return userData != nullptr && static_cast<ClientSession*>(userData)->DeleteEnvironment(name);
}

bool SaveEnvironmentVariableCallback(GamePlayer* user, const String& name, const String& pattern, void* userData) {
    return userData != nullptr && static_cast<ClientSession*>(userData)->SaveEnvironmentVariables(user, name, pattern);
}

bool LoadEnvironmentVariableCallback(GamePlayer* user, const String& name, const String& pattern, void* userData) {
    return userData != nullptr && static_cast<ClientSession*>(userData)->LoadEnvironmentVariables(user, name, pattern);
}

bool WriteUserFileCallback(GamePlayer*, const String& name, Buffer* data, void* userData) {
    return userData != nullptr && data != nullptr && static_cast<ClientSession*>(userData)->WriteUserFile(name, *data);
}

// --- Record sets ---

void AppendU32(Buffer& out, uint32_t value) { out.AddData(4, &value); }

// Appends one record; false when memory runs out.
bool AppendRecord(const String& name, const AIVariable& value, Buffer& out) {
    const String& text = value.GetStringValue();
    // Room is reserved once, so the appends below go unchecked. Beyond the two texts a record
    // needs at most 11 bytes: two sizes of 4, two zeros and the type byte; 16 covers that.
    if (!ReserveAppendRoom(out, name.GetLength() + text.GetLength() + 16)) return false;
    // The stored size counts the closing zero. A number named "hp" takes 12 bytes: size 4 (holding
    // 3), the name 2, its zero 1, the type 1 and the float 4.
    AppendU32(out, name.GetLength() + 1);
    if (name.GetLength() > 0) out.AddData(name.GetLength(), name.GetBuffer());
    const uint8_t zero = 0;
    out.AddData(1, &zero);
    const uint8_t type = value.GetType();
    out.AddData(1, &type);
    if (type == kAIVariableTypeNumber) {
        const float number = value.GetNumberValue();
        out.AddData(4, &number);
    } else if (type == kAIVariableTypeString) {
        AppendU32(out, text.GetLength() + 1);
        if (text.GetLength() > 0) out.AddData(text.GetLength(), text.GetBuffer());
        out.AddData(1, &zero);
    } else if (type == kAIVariableTypeBoolean) {
        const uint8_t flag = value.GetBooleanValue() ? 1 : 0;
        out.AddData(1, &flag);
    }
    return true;
}

// The record set of `count` variables given by index, those that pass the filter (all for null).
template <typename NameAt, typename ValueAt>
bool AppendRecordSet(uint32_t count, NameAt nameAt, ValueAt valueAt, const String* filter, Buffer& out) {
    // A first estimate of 40 bytes a variable, which spares repeated growth; AppendRecord still
    // reserves what each record really needs. The limit on count keeps 4 + count * 40 within 32
    // bits.
    if (!ReserveAppendRoom(out, count < 0x1000000u ? 4 + count * 40 : 4)) return false;
    // The offset is remembered because out may already hold data before this record set.
    const uint32_t countOffset = out.GetSize();
    // A placeholder: the number of records is known only after the filter has been applied to each
    // name, and is written over this zero at the end.
    AppendU32(out, 0);
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const String& name = nameAt(i);
        if (filter != nullptr && !MatchesEnvironmentFilter(name, *filter)) continue;
        if (!AppendRecord(name, valueAt(i), out)) return false;
        ++written;
    }
    // GetData is asked again here because the appends may have moved the storage. On an earlier
    // failure the count stays 0 and out holds a partial set, so callers drop the buffer when this
    // returns false.
    std::memcpy(out.GetData() + countOffset, &written, 4);
    return true;
}

// A cursor over the decompressed record set that never reads past its end.
struct RecordReader {
    // position never exceeds size. Each read compares the bytes left, size - position, with what
    // it needs, which cannot wrap, whereas position plus a size taken from the file could.
    const uint8_t* data;
    uint32_t size;
    uint32_t position;

    bool ReadU32(uint32_t& value) {
        if (size - position < 4) return false;
        std::memcpy(&value, data + position, 4);
        position += 4;
        return true;
    }
    bool ReadU8(uint8_t& value) {
        if (size - position < 1) return false;
        value = data[position++];
        return true;
    }
    // A u32 size (zero included), then that many bytes ending in a zero: the text before the first zero.
    bool ReadSizedText(String& text) {
        uint32_t textSize;
        // Size 0 is refused because even an empty text stores its zero and so has size 1. The size
        // is compared with the bytes left before the last byte is looked at.
        if (!ReadU32(textSize) || textSize == 0 || textSize > size - position) return false;
        const char* bytes = reinterpret_cast<const char*>(data + position);
        if (bytes[textSize - 1] != 0) return false;
        text.Empty();
        // A zero inside the text ends it early, but position still moves by the full stored size,
        // so the next field is read from the right place: size 6 holding "ab", zero, "cd", zero
        // gives "ab" and skips all 6 bytes.
        text.AppendBytes(static_cast<uint32_t>(strnlen(bytes, textSize)), bytes);
        position += textSize;
        return true;
    }
};

// The count sizes no memory; it only limits the loop, which ends at the first read that fails, so
// a count far larger than the data is refused once the bytes run out. On false, out may hold the
// records read so far, and DecodeEnvironmentFile empties it.
bool ReadRecordSet(const uint8_t* data, uint32_t size, StringHashTable<AIVariable>& out) {
    RecordReader reader = {data, size, 0};
    uint32_t count;
    if (!reader.ReadU32(count)) return false;
    String name;
    String text;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type;
        if (!reader.ReadSizedText(name) || !reader.ReadU8(type)) return false;
        // A type that is none of the three below has no value bytes, so the variable keeps its
        // default state and the next record starts right after the type byte.
        AIVariable value;
        if (type == kAIVariableTypeNumber) {
            uint32_t bits;
            if (!reader.ReadU32(bits)) return false;
            float number;
            std::memcpy(&number, &bits, 4);
            value.SetNumberValue(number);
        } else if (type == kAIVariableTypeString) {
            if (!reader.ReadSizedText(text)) return false;
            value.SetStringValue(text);
        } else if (type == kAIVariableTypeBoolean) {
            uint8_t flag;
            if (!reader.ReadU8(flag)) return false;
            value.SetBooleanValue(flag != 0);
        }
        // A name met twice keeps its first value.
        uint32_t index;
        if (!out.Find(name, index)) out.Add(name, value);
    }
    return true;
}

// A version 1 file: environment XML whose variables are the V (or Var) children of the root's VE (else
// Environnement) child, or of the root itself when it has one of those names. False when it does not parse.
bool ReadEnvironmentXMLText(const uint8_t* data, uint32_t size, StringHashTable<AIVariable>& out) {
    // The unpacked bytes have no closing zero of their own, so they go through a String before the
    // parser takes them as a C text.
    String text;
    text.AppendBytes(size, data);
    XMLObject document;
    if (text.IsEmpty() || !document.CreateFromString(text.GetBuffer()) || document.HasError()) return false;
    const XMLNode* root = document.GetRootElement();
    // A document that parses but has no root, or no environment element further down, counts as an
    // empty environment and not as a failure.
    if (root == nullptr) return true;
    // A child is preferred to the root itself, and the short name to the long one; the root's own
    // name is looked at only when neither child exists.
    const XMLNode* environment = root->GetChildByName("VE");
    if (environment == nullptr) environment = root->GetChildByName("Environnement");
    if (environment == nullptr &&
        (root->GetName().EqualsText("VE") || root->GetName().EqualsText("Environnement"))) {
        environment = root;
    }
    for (uint32_t i = 0; environment != nullptr && i < environment->GetChildCount(); ++i) {
        const XMLNode* element = environment->GetChild(i);
        if (element == nullptr || (!element->GetName().EqualsText("V") && !element->GetName().EqualsText("Var"))) {
            continue;
        }
        AIVariable value;
        const String name = ReadVariableXML(value, element);
        // As in ReadRecordSet, the first of two variables with one name wins.
        uint32_t index;
        if (!out.Find(name, index)) out.Add(name, value);
    }
    return true;
}

// The value of a variable as a form field: string text, "true"/"false", a number's text, else empty.
void GetFieldText(const AIVariable& value, String& text) {
    switch (value.GetType()) {
        case kAIVariableTypeString: text = value.GetStringValue(); break;
        case kAIVariableTypeBoolean: text = value.GetBooleanValue() ? "true" : "false"; break;
        case kAIVariableTypeNumber: {
            char number[kEnvironmentNumberTextSize];
            FormatEnvironmentNumber(value.GetNumberValue(), number);
            text = number;
            break;
        }
        // A variable of another type is still posted, as a field with its name and an empty value.
        default: text.Empty(); break;
    }
}

// onlyFrom limits the change to variables now in that status; the default -1 lies outside the
// 16-bit statuses and means whatever the status. LoadEnvironmentVariables uses it to change only
// those still marked as loading.
void SetStatusOfMatching(GamePlayer* user, const String& pattern, uint16_t status, int32_t onlyFrom = -1) {
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        if (!MatchesEnvironmentFilter(user->GetEnvironmentVariableNameAt(i), pattern)) continue;
        AIVariable& variable = user->GetEnvironmentVariableAt(i);
        if (onlyFrom < 0 || variable.GetStatus() == onlyFrom) variable.SetStatus(status);
    }
}

String UserIDText(const GamePlayer* user) {
    String text;
    text.Format("%u", user->GetUserID());
    return text;
}

// Gives null without a network manager, and callers pass the result straight to IsServerUsable. A
// usable server therefore also means that the manager exists.
ServerInfos* GetEnvironmentServer(NetworkManager* network) {
    return network != nullptr ? network->GetClientServerList().GetCurrentServer() : nullptr;
}

ServerInfos* GetDataServer(NetworkManager* network) {
    return network != nullptr ? network->GetClientServerList().GetDataServer() : nullptr;
}

// Asks the environment server for the user's environment (only the variables matching the pattern, when
// one is given); the answer arrives through the network configuration callback.
bool RequestEnvironment(NetworkManager* network, const ServerInfos& server, const GamePlayer* user,
                        const String& name, const String* pattern) {
    // The fields are added first and Post then sends them. True means only that the request was
    // handed over; the user's variables are not filled when this returns.
    HTTPConnectionManager* http = network->GetHTTPConnectionManager();
    if (http == nullptr) return false;
    http->AddPostValue(String::Wrap("ENVNAME"), name);
    http->AddPostValue(String::Wrap("PLAYER"), UserIDText(user));
    // Leaving this field out is what asks for the whole environment.
    if (pattern != nullptr) http->AddPostValue(String::Wrap("VAR"), *pattern);
    return http->Post(server.host, server.cookie, GetNetworkConfigurationCallback(), nullptr, network);
}

}  // namespace

// --- Set-up ---

void ClientSession::SetStorageCallbacks(Game* game, bool install) {
    // The game holds a plain pointer to this session as callback data, so the callbacks have to be
    // removed before the session is destroyed. Removal also sets the data to null.
    if (game == nullptr) return;
    void* data = install ? this : nullptr;
    game->SetSaveEnvironmentCallback(install ? &SaveEnvironmentCallback : nullptr, data);
    game->SetLoadEnvironmentCallback(install ? &LoadEnvironmentCallback : nullptr, data);
    game->SetDeleteEnvironmentCallback(install ? &DeleteEnvironmentCallback : nullptr, data);
    game->SetSaveEnvironmentVariableCallback(install ? &SaveEnvironmentVariableCallback : nullptr, data);
    game->SetLoadEnvironmentVariableCallback(install ? &LoadEnvironmentVariableCallback : nullptr, data);
    game->SetWriteUserFileCallback(install ? &WriteUserFileCallback : nullptr, data);
}

bool ClientSession::MakeSavesPath(const String& name, const char* extension, bool createFolder, String& path) {
    // The name is checked before a path is built or a folder created, so a refused name leaves
    // both the disk and the caller's path unchanged.
    if (!FileUtils::IsSafeRelativePath(name, "ClientSession: environment or user file name")) return false;
    // With an empty folder the path would begin with "/" and point to the root of the file system.
    if (m_savesFolder.IsEmpty()) {
        Log::WarningF(kLogCategoryTransfer, "ClientSession: no saves folder for '%s' (no game attached)",
                      PrintableText(name).GetBuffer());
        return false;
    }
    // The folder is asked for once and the flag is set whatever the outcome; a failure shows up
    // later, when the file is written. Code that changes m_savesFolder has to clear the flag, or
    // the new folder is not created.
    if (createFolder && !m_savesFolderCreated) {
        FileUtils::CreateDirectory(m_savesFolder);
        m_savesFolderCreated = true;
    }
    // Folder "/data/saves", name "slot1" and extension ".sts" give "/data/saves/slot1.sts". The
    // folder is expected without a trailing slash.
    path = m_savesFolder;
    path += "/";
    path += name;
    path += extension;
    return true;
}

// --- Files ---

bool ClientSession::WriteEnvironmentRecords(const StringHashTable<AIVariable>& variables, const String* filter,
                                            Buffer& out) {
    // The two lambdas let AppendRecordSet read a table. SaveEnvironment passes lambdas over the
    // user's variables instead, so both ways of saving share one format.
    return AppendRecordSet(
        variables.GetCount(), [&](uint32_t i) -> const String& { return variables.GetKeyAt(i); },
        [&](uint32_t i) -> const AIVariable& { return variables.GetValueAt(i); }, filter, out);
}

bool ClientSession::DecodeEnvironmentFile(const uint8_t* data, uint32_t size, StringHashTable<AIVariable>& out) {
    // Emptied before the first check, so a refused file does not leave an earlier file's variables
    // behind.
    out.Clear(false);
    // A file of exactly the header size is refused too, since at least one packed byte must
    // follow.
    if (data == nullptr || size <= kEnvironmentFileHeaderSize) return false;
    uint32_t rawLength;
    // The length starts at byte 1, which is not aligned for a 32-bit read, so it is copied out.
    std::memcpy(&rawLength, data + 1, 4);
    const uint32_t packedSize = size - kEnvironmentFileHeaderSize;
    // The claimed length sizes nothing beyond what the packed bytes can unpack to.
    uint64_t capacity = rawLength;
    if (capacity > Compression::GetZLIBOutputBound(packedSize)) capacity = Compression::GetZLIBOutputBound(packedSize);
    // A second ceiling after the one from the packed size: a file that claims 4 GB gets at most 64
    // MB, and less when its packed bytes cannot yield that much.
    if (capacity > kMaxEnvironmentContentSize) capacity = kMaxEnvironmentContentSize;
    Buffer content;
    // A claimed length of 0 is refused. An environment without variables is still 4 bytes long,
    // its count of zero.
    if (capacity == 0 || !content.Reserve(static_cast<uint32_t>(capacity))) return false;
    // Goes in as the room available and comes back as the number of bytes unpacked, which is the
    // size the readers below work with.
    uint32_t unpacked = static_cast<uint32_t>(capacity);
    if (!Compression::DecompressZLIB(data + kEnvironmentFileHeaderSize, packedSize, content.GetData(), unpacked)) {
        return false;
    }
    // Only version byte 1 selects the XML reader; every other value is read as a record set.
    const bool isRead = data[0] == 1 ? ReadEnvironmentXMLText(content.GetData(), unpacked, out)
                                     : ReadRecordSet(content.GetData(), unpacked, out);
    // A reader that fails part way may have added variables already; they are removed so that
    // false goes with an empty table.
    if (!isRead) out.Clear(false);
    return isRead;
}

bool ClientSession::WriteEnvironmentFile(const String& name, const Buffer& content) {
    String path;
    if (!MakeSavesPath(name, ".sts", true, path)) return false;
    // Empty means no bytes at all. A record set with zero records is 4 bytes long, so it is
    // written as a file and not deleted. The outcome of the deletion is not looked at, so a file
    // that was never there also gives true.
    if (content.IsEmpty()) {
        FileUtils::DeleteFile(kEnvironmentLocation, path);
        return true;
    }
    const uint32_t rawLength = content.GetSize();
    // Compression can make data that does not shrink slightly larger, so room is left for it:
    // 100000 raw bytes get 100132. The sum is 64-bit so that it cannot wrap before it is compared
    // with the 32-bit limit below.
    const uint64_t room = uint64_t(rawLength) + rawLength / 1000 + 32;
    Buffer file;
    uint32_t packed = static_cast<uint32_t>(room);
    if (room + kEnvironmentFileHeaderSize > 0xFFFFFFFFu ||
        !file.Reserve(static_cast<uint32_t>(room) + kEnvironmentFileHeaderSize) ||
        !Compression::CompressZLIB(content.GetData(), rawLength, file.GetData() + kEnvironmentFileHeaderSize,
                                   packed)) {
        Log::WarningF(kLogCategoryTransfer, "Failed to compress local player environment %s.",
                      PrintableText(path).GetBuffer());
        return false;
    }
    // The header is filled in around the finished stream: the version in byte 0, the raw length in
    // bytes 1 to 4, the packed data from byte 5 on.
    file.GetData()[0] = kEnvironmentFileVersion;
    std::memcpy(file.GetData() + 1, &rawLength, 4);
    // packed now holds the real compressed size, so the unused part of the reserved room is left
    // out of the file.
    file.SetDataSize(packed + kEnvironmentFileHeaderSize);
    // File's save: a failed write leaves the old environment whole.
    File saved;
    // Write's own result is not looked at: the save counts as done only when Close reports
    // success.
    bool isWritten = saved.OpenForSave(path.GetBuffer(), true, file.GetSize());
    if (isWritten) {
        saved.Write(file.GetData(), 1, file.GetSize());
        isWritten = saved.Close();
    }
    if (!isWritten) {
        Log::WarningF(kLogCategoryTransfer, "Failed to write local player environment %s.",
                      PrintableText(path).GetBuffer());
        return false;
    }
    Log::MessageF(kLogCategoryTransfer, "Wrote local player environment %s.", PrintableText(path).GetBuffer());
    return true;
}

// On false the scratch table is empty if a file was found but could not be decoded, yet still
// holds its earlier contents if the name was refused or no usable file was found. A caller that
// goes on after a failure has to empty it first, as SaveEnvironmentVariables does.
bool ClientSession::ReadEnvironmentFile(const String& name) {
    String path;
    if (!MakeSavesPath(name, ".sts", true, path)) return false;
    const char* home = std::getenv("HOME");
    String userData = home != nullptr ? home : "";
    userData += "/.Quelbrook/";
    String oldFolder = userData;
    oldFolder += ".save/";
    oldFolder += m_packKey;
    oldFolder += "0/";

    // This game's files: its saves folder, then the folders of earlier layouts. Another application's
    // folder is never searched.
    String candidates[5];
    // The order sets the priority: the current saves folder first, then the older layouts. Writing
    // uses only the first path, so an environment read from an older folder is stored in the
    // current one at its next save.
    candidates[0] = path;
    const String& homePath = Kernel::GetInstance()->GetHomePath();
    candidates[1] = homePath;
    // The home path may come with or without its closing slash; it is added only when missing, or
    // when the path is empty.
    if (homePath.IsEmpty() || homePath.GetBuffer()[homePath.GetLength() - 1] != '/') candidates[1] += "/";
    candidates[1] += ".saves/";
    candidates[1] += m_gameIDText;
    candidates[1] += "/";
    candidates[2] = userData;
    candidates[2] += ".saves/";
    candidates[2] += m_gameIDText;
    candidates[2] += "/";
    candidates[3] = oldFolder;
    uint32_t candidateCount = 4;
    if (m_game != nullptr) {
        String user;
        // The id is written in hexadecimal, so local user 26 gives the folder "1a/". Without a
        // game there is no local user and this candidate is left out.
        user.Format("%x/", m_game->GetLocalUserID());
        candidates[4] = oldFolder;
        candidates[4] += user;
        candidateCount = 5;
    }
    // Starts at 1 because MakeSavesPath has already put the name and extension on candidate 0.
    for (uint32_t i = 1; i < candidateCount; ++i) {
        candidates[i] += name;
        candidates[i] += ".sts";
    }

    Buffer file;
    const String* found = nullptr;
    // A missing or unreadable candidate passes the search on to the next. One whose size is
    // unknown or too large ends it with false, so an older copy does not quietly stand in for a
    // damaged newer one.
    for (uint32_t i = 0; i < candidateCount && found == nullptr; ++i) {
        uint64_t size = 0;
        if (!FileUtils::FileExists(candidates[i])) continue;
        if (!FileUtils::GetFileSize(candidates[i], size) || size > kMaxEnvironmentFileSize) {
            Log::WarningF(kLogCategoryTransfer, "Corrupted local player environment %s.",
                          PrintableText(candidates[i]).GetBuffer());
            return false;
        }
        if (FileUtils::ReadFile(kEnvironmentLocation, candidates[i], file)) found = &candidates[i];
    }
    // The message names only the last path tried, not the current saves folder.
    if (found == nullptr) {
        Log::WarningF(kLogCategoryTransfer, "Failed to load local player environment %s.",
                      PrintableText(candidates[candidateCount - 1]).GetBuffer());
        return false;
    }
    // Decoding happens after the search has ended, so a damaged file is reported and the older
    // layouts are not tried in its place.
    if (!DecodeEnvironmentFile(file.GetData(), file.GetSize(), m_environmentVariables)) {
        Log::WarningF(kLogCategoryTransfer, "Corrupted local player environment %s.",
                      PrintableText(*found).GetBuffer());
        return false;
    }
    Log::MessageF(kLogCategoryTransfer, "Loaded local player environment %s.", PrintableText(*found).GetBuffer());
    return true;
}

// --- Server ---

bool ClientSession::PostEnvironment(GamePlayer* user, const String& name, const String* filter) {
    // Callers must have found this server usable first: both server and m_networkManager are used
    // below without a null check.
    ServerInfos* server = GetEnvironmentServer(m_networkManager);
    HTTPConnectionManager* http = m_networkManager->GetHTTPConnectionManager();
    if (http == nullptr) {
        Log::WarningF(kLogCategoryTransfer, "ClientSession: no HTTP client to save environment '%s'",
                      PrintableText(name).GetBuffer());
        return false;
    }
    // Option value 0 sends one XML document; any other value, or no game, sends one form field for
    // each variable.
    const bool isXML = m_game != nullptr && m_game->GetOption(kOptionDistantEnvironmentSendMethod) == 0;
    if (isXML) {
        Buffer document;
        const bool isBuilt = filter != nullptr ? AppendEnvironmentXMLFiltered(user, name, *filter, &document)
                                               : AppendEnvironmentXML(user, name, &document);
        if (!isBuilt) {
            Log::Warning(kLogCategoryTransfer, kBuildXMLFailed);
            return false;
        }
        http->AddPostData(String::Wrap("stm"), document);
    } else {
        http->AddPostValue(String::Wrap("SAVE_ENVNAME"), name, user->GetEnvironmentVariableCount() * 100 + 50);
        http->AddPostValue(String::Wrap("SAVE_PLAYER"), UserIDText(user));
        String text;
        for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
            // Each variable goes out under its own name, beside the two fields that identify the
            // environment and the user.
            const String& variableName = user->GetEnvironmentVariableNameAt(i);
            if (filter != nullptr && !MatchesEnvironmentFilter(variableName, *filter)) continue;
            GetFieldText(user->GetEnvironmentVariableAt(i), text);
            http->AddPostValue(variableName, text);
        }
    }
    // No callback is given, so the server's answer is not examined, and true means only that the
    // post was handed over.
    return http->Post(server->host, server->cookie, nullptr, nullptr, nullptr);
}

// --- Operations of the storage callbacks ---

bool ClientSession::SaveEnvironment(GamePlayer* user, const String& name) {
    if (user == nullptr) return false;
    // Done before the server is looked up, so the choice between server and file rests on the
    // state this call leaves.
    if (m_networkManager != nullptr) m_networkManager->UpdateKernelServerInfos();
    if (IsServerUsable(GetEnvironmentServer(m_networkManager))) return PostEnvironment(user, name, nullptr);
    Buffer content;
    const uint32_t count = user->GetEnvironmentVariableCount();
    // No variables: empty content, which deletes the file.
    if (count > 0 &&
        !AppendRecordSet(
            count, [user](uint32_t i) -> const String& { return user->GetEnvironmentVariableNameAt(i); },
            [user](uint32_t i) -> const AIVariable& { return user->GetEnvironmentVariableAt(i); }, nullptr,
            content)) {
        return false;
    }
    return WriteEnvironmentFile(name, content);
}

bool ClientSession::LoadEnvironment(GamePlayer* user, const String& name) {
    if (user == nullptr) return false;
    if (m_networkManager != nullptr) m_networkManager->UpdateKernelServerInfos();
    // The old variables go before anything is requested or read, so when loading fails the user
    // does not keep values from another environment.
    user->ClearEnvironment();
    ServerInfos* server = GetEnvironmentServer(m_networkManager);
    // A server without an address stores nothing: the file that SaveEnvironment then writes is read.
    if (IsServerUsable(server)) return RequestEnvironment(m_networkManager, *server, user, name, nullptr);
    if (!ReadEnvironmentFile(name)) return false;
    user->SetEnvironmentName(name);
    for (uint32_t i = 0; i < m_environmentVariables.GetCount(); ++i) {
        // The status is set on the variable the user holds, which SetEnvironmentVariable returns,
        // and not on the scratch table's entry.
        AIVariable* stored = user->SetEnvironmentVariable(m_environmentVariables.GetKeyAt(i),
                                                          m_environmentVariables.GetValueAt(i));
        if (stored != nullptr) stored->SetStatus(kAIVariableStatusReady);
    }
    // A file that was read but holds no variables still gives the user one ready variable, so this
    // case differs from a failed load, which adds none.
    if (m_environmentVariables.GetCount() == 0) {
        AIVariable* dummy = user->SetEnvironmentVariable(String::Wrap("__Dummy__"), AIVariable());
        if (dummy != nullptr) dummy->SetStatus(kAIVariableStatusReady);
    }
    return true;
}

bool ClientSession::DeleteEnvironment(const String& name) {
    if (IsServerUsable(GetDataServer(m_networkManager))) return false;
    String path;
    // The folder is not created here, since a deletion has no use for a new one.
    if (!MakeSavesPath(name, ".sts", false, path)) return false;
    // A failed deletion counts as an error only if the file is still there afterwards.
    if (!FileUtils::DeleteFile(kEnvironmentLocation, path) && FileUtils::FileExists(path)) {
        Log::WarningF(kLogCategoryTransfer, "Failed to delete local player environment %s.",
                      PrintableText(path).GetBuffer());
        return false;
    }
    Log::MessageF(kLogCategoryTransfer, "Deleted local player environment %s.", PrintableText(path).GetBuffer());
    return true;
}

bool ClientSession::SaveEnvironmentVariables(GamePlayer* user, const String& name, const String& pattern) {
    if (user == nullptr) return false;
    if (m_networkManager != nullptr) m_networkManager->UpdateKernelServerInfos();
    SetStatusOfMatching(user, pattern, kAIVariableStatusSaving);
    if (IsServerUsable(GetEnvironmentServer(m_networkManager))) {
        // Only the matching variables are posted; merging them with what is already stored is left
        // to the server, while the file branch below merges here.
        const bool isPosted = PostEnvironment(user, name, &pattern);
        // No answer comes for a save: once handed over the variables are ready again.
        SetStatusOfMatching(user, pattern, kAIVariableStatusReady);
        return isPosted;
    }
    // Needed because ReadEnvironmentFile leaves the table alone when it finds no file, and
    // variables from an earlier read would then be saved under this name.
    m_environmentVariables.Clear(false);
    // A missing (or unreadable) file leaves the table empty: the matching variables make a new one.
    ReadEnvironmentFile(name);
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        const String& variableName = user->GetEnvironmentVariableNameAt(i);
        if (!MatchesEnvironmentFilter(variableName, pattern)) continue;
        AIVariable& variable = user->GetEnvironmentVariableAt(i);
        uint32_t index;
        // Matching variables replace stored ones and the rest stay: a file with a=1 and b=2, and a
        // user with a=5 and c=3 that both match, give a=5, b=2 and c=3.
        if (m_environmentVariables.Find(variableName, index)) {
            m_environmentVariables.GetValueAt(index).CopyFrom(variable);
        } else {
            m_environmentVariables.Add(variableName, variable);
        }
        // Set before the file is written, so the status does not show whether the save worked;
        // only the return value does.
        variable.SetStatus(kAIVariableStatusReady);
    }
    Buffer content;
    // No filter here: the file is replaced as a whole, and writing only the matching variables
    // would lose the others it held.
    if (!WriteEnvironmentRecords(m_environmentVariables, nullptr, content)) return false;
    return WriteEnvironmentFile(name, content);
}

bool ClientSession::LoadEnvironmentVariables(GamePlayer* user, const String& name, const String& pattern) {
    if (user == nullptr) return false;
    if (m_networkManager != nullptr) m_networkManager->UpdateKernelServerInfos();
    // This mark is what the last step relies on: a variable found in the file moves on to ready,
    // and one still marked as loading was not found.
    SetStatusOfMatching(user, pattern, kAIVariableStatusLoading);
    ServerInfos* server = GetEnvironmentServer(m_networkManager);
    // Returns with the matching variables still marked as loading, since the answer comes later
    // through the callback.
    if (IsServerUsable(server)) return RequestEnvironment(m_networkManager, *server, user, name, &pattern);
    const bool isRead = ReadEnvironmentFile(name);
    if (isRead) {
        user->SetEnvironmentName(name);
        for (uint32_t i = 0; i < m_environmentVariables.GetCount(); ++i) {
            const String& variableName = m_environmentVariables.GetKeyAt(i);
            // Stored variables that do not match are skipped, so the user's own values for them
            // stay as they are; nothing is cleared, unlike in LoadEnvironment.
            if (!MatchesEnvironmentFilter(variableName, pattern)) continue;
            AIVariable* stored = user->SetEnvironmentVariable(variableName, m_environmentVariables.GetValueAt(i));
            if (stored != nullptr) stored->SetStatus(kAIVariableStatusReady);
        }
    }
    // What the stored environment did not hold is not there.
    SetStatusOfMatching(user, pattern, kAIVariableStatusNone, kAIVariableStatusLoading);
    // On a failed read the step above has already changed each matching variable still marked as
    // loading to none, so none is left waiting.
    return isRead;
}

bool ClientSession::WriteUserFile(const String& fileName, const Buffer& data) {
    ServerInfos* server = GetDataServer(m_networkManager);
    if (IsServerUsable(server)) {
        // m_networkManager needs no check here: without it GetDataServer gives null and the file
        // branch is taken.
        HTTPConnectionManager* http = m_networkManager->GetHTTPConnectionManager();
        return http != nullptr &&
               http->UploadFile(server->host, server->cookie, data, fileName, nullptr, nullptr, nullptr);
    }
    String path;
    // The extension is empty because the file name given by the caller already carries its own.
    if (!MakeSavesPath(fileName, "", true, path)) return false;
    if (!FileUtils::WriteFile(kEnvironmentLocation, path, data)) return false;
    Log::MessageF(kLogCategoryTransfer, "Write local GamePlayerFile %s.", PrintableText(path).GetBuffer());
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
