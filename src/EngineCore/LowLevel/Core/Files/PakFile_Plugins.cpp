// The native plug-in step of opening a pack: each plug-in manifest's certificate and signatures are
// checked, and the files of an accepted plug-in meant for this platform are written below the plug-in
// folder (or only announced when plug-ins lie beside the pack) and leave the pack's entry table.
//
// Strict checks are the default: a plug-in is written only when its certificate chains to a trusted
// authority and verified signatures cover every file that is written. Lenient checks (a switch that is off
// unless the configuration turns it on, for local development) accept unsigned plug-ins and certificates
// that do not chain. In both modes every entry path passes the shared path check before it is joined to
// the plug-in folder, so nothing is written outside it.
#include "EngineCore/LowLevel/Core/Files/PakFile.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

using namespace PakFileFormat;

namespace {

const char* const kPathCheckContext = "PakFile: native plug-in";
const char* const kRunningPlatform = "Linux";
// Platform folder names ("Contents/<name>/"), in the order they are tested.
const char* const kPlatformNames[] = {"Windows", "WinRT",   "WinCE", "Mac",      "Linux",     "XB360", "Symbian",
                                      "iOS",     "Wii",     "Angstrom", "Android", "PSP",     "Palm",  "PS3",
                                      "PSVita",  "NaCl",    "Marmalade", "3DS",    "Bada",    "Brew"};

const char kManifestEnd[] = "</manifest>";
const char kCertificateStart[] = "<certificate>";
const char kCertificateStartExtended[] = "<certificate";
const char kCertificateEnd[] = "</certificate>";
const char kPEMBegin[] = "-----BEGIN CERTIFICATE-----\n";
const char kPEMEnd[] = "-----END CERTIFICATE-----";

uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint32_t Find(const Buffer& content, const char* text, uint32_t from) {
    return content.FindData(static_cast<uint32_t>(std::strlen(text)), text, from);
}

// The verified plug-in files: target path -> SHA-1 text of the covered content.
struct VerifiedPluginFiles {
    Mutex lock;
    StringHashTable<String> hashes;
};

VerifiedPluginFiles& GetVerifiedPluginFiles() {
    static VerifiedPluginFiles files;
    return files;
}

// Records the verified content of a target, or (with an empty hash) forgets what was recorded for it.
void RecordVerifiedPluginFile(const String& target, const String& hash) {
    VerifiedPluginFiles& files = GetVerifiedPluginFiles();
    files.lock.Lock();
    uint32_t index = 0;
    if (files.hashes.Find(target, index)) {
        if (hash.IsEmpty()) {
            files.hashes.RemoveAt(index);
        } else {
            files.hashes.GetValueAt(index) = hash;
        }
    } else if (!hash.IsEmpty()) {
        files.hashes.Add(target, hash);
    }
    files.lock.Unlock();
}

String HashOf(const Buffer& content) {
    return Crypto::SHA1HexOfData(static_cast<int32_t>(content.GetSize()), content.GetData());
}

bool IsForRunningPlatform(const String& target) {
    if (target.EndsWith(String::Wrap(".a")) || target.EndsWith(String::Wrap(".jar"))) return false;
    for (const char* name : kPlatformNames) {
        if (std::strcmp(name, kRunningPlatform) == 0) continue;
        String folder("Contents/");
        folder += name;
        folder += '/';
        if (target.Contains(folder)) return false;
    }
    return true;
}

// The certificate of the manifest text (the first `textEnd` bytes) as PEM text, or empty; `isExtended`
// tells the form of the signature blocks (length-prefixed when the start tag carries attributes).
String ReadCertificate(const Buffer& content, uint32_t textEnd, bool& isExtended) {
    isExtended = false;
    uint32_t bodyStart = Buffer::kNotFound;
    const uint32_t plain = Find(content, kCertificateStart, 0);
    if (plain != Buffer::kNotFound && plain < textEnd) {
        bodyStart = plain + static_cast<uint32_t>(sizeof(kCertificateStart) - 1);
    } else {
        const uint32_t extended = Find(content, kCertificateStartExtended, 0);
        const uint32_t close = extended != Buffer::kNotFound ? Find(content, ">", extended) : Buffer::kNotFound;
        if (close != Buffer::kNotFound && close < textEnd) {
            bodyStart = close + 1;
            isExtended = true;
        }
    }
    if (bodyStart == Buffer::kNotFound) return String();
    const uint32_t bodyEnd = Find(content, kCertificateEnd, bodyStart);
    if (bodyEnd == Buffer::kNotFound || bodyEnd > textEnd) return String();
    // The body's runs of bytes between spaces are appended whole to one block reserved up front: the cost
    // stays linear in the body's size, whatever it holds.
    const uint32_t beginLength = static_cast<uint32_t>(sizeof(kPEMBegin) - 1);
    const uint32_t endLength = static_cast<uint32_t>(sizeof(kPEMEnd) - 1);
    Buffer pem;
    if (!pem.Reserve(beginLength + (bodyEnd - bodyStart) + endLength)) return String();
    pem.AddData(beginLength, kPEMBegin);
    const uint8_t* bytes = content.GetData();
    uint32_t runStart = bodyStart;
    for (uint32_t i = bodyStart; i <= bodyEnd; ++i) {
        if (i < bodyEnd && bytes[i] != ' ') continue;
        pem.AddData(i - runStart, bytes + runStart);
        runStart = i + 1;
    }
    pem.AddData(endLength, kPEMEnd);
    String certificate;
    certificate.AppendBytes(pem.GetSize(), pem.GetData());
    return certificate;
}

}  // namespace

// What the signature check of one plug-in established: the files whose content a verified signature
// covers, with the SHA-1 text that was signed.
struct PakFile::PluginCoverage {
    IntegerHashTable<String> files;
    bool hasVerifiedSignature = false;
};

void PakFile::ExtractPlugins(const Array<uint32_t>& manifests, bool alternateMode, const String& gamesFolder,
                             const String& gameName, const String& gameExtension, String& pluginFolder) {
    const bool wasEnabled = IsEnabled();
    SetEnabled(true);
    if (GetExtractPlugins() && !GetExternalPlugins() && !alternateMode && !gameName.IsEmpty()) {
        AppendGameIdentifierFolder(gamesFolder, gameName, gameExtension, pluginFolder);
    }
    const bool isStrict = !GetLenientPluginChecks();
    for (uint32_t i = 0; i < manifests.GetCount(); ++i) {
        // An earlier plug-in's files may have included this manifest.
        const PakFileEntry* manifest = GetEntry(manifests[i]);
        if (manifest == nullptr) continue;
        const String manifestPath = manifest->path;
        const uint32_t slash = manifestPath.FindLast("/");
        if (slash == String::kNotFound) continue;
        PluginCoverage coverage;
        if (!CheckPlugin(manifestPath, alternateMode, isStrict, coverage)) continue;
        // The folder match includes the '/': "Plugins/A/" never takes the files of "Plugins/AB/".
        WritePlugin(manifests[i], manifestPath.Left(slash + 1), isStrict, coverage, pluginFolder);
    }
    pluginFolder += "Plugins/";
    SetEnabled(wasEnabled);
}

void PakFile::AppendGameIdentifierFolder(const String& gamesFolder, const String& gameName,
                                         const String& gameExtension, String& pluginFolder) {
    String gamePath = gamesFolder + gameName;
    gamePath += '.';
    gamePath += gameExtension;
    Buffer content;
    uint32_t size = 0;
    if (!OpenFile(gamePath, &content, &size)) return;
    // Resource header: u32 n, n bytes of magic, a version byte; from version 16 the u32 identifier.
    const uint8_t* bytes = content.GetData();
    if (content.GetSize() < 4) return;
    const uint32_t magicLength = ReadU32(bytes);
    if (magicLength < 1 || magicLength > 4 || 4 + magicLength + 1 + 4 > content.GetSize()) return;
    const char* magic = reinterpret_cast<const char*>(bytes + 4);
    const bool isKnownMagic = (magicLength == 3 || (magicLength == 4 && magic[3] == '\0')) &&
                              (std::memcmp(magic, "NcX", 3) == 0 || std::memcmp(magic, "NcI", 3) == 0 ||
                               std::memcmp(magic, "NcP", 3) == 0);
    if (!isKnownMagic || bytes[4 + magicLength] <= 15) return;
    const uint32_t identifier = ReadU32(bytes + 4 + magicLength + 1);
    if (identifier == 0) return;
    pluginFolder += String(identifier, 16);
    pluginFolder += '/';
}

// Walks the manifest's signature blocks; true when the plug-in may be written.
bool PakFile::CheckPlugin(const String& manifestPath, bool alternateMode, bool isStrict,
                          PluginCoverage& coverage) {
    Buffer content;
    uint32_t contentSize = 0;
    if (!OpenFile(manifestPath, &content, &contentSize)) {
        Log::WarningF(kLogCategoryNone, "Failed to open native plug-in file: %s",
                      PrintableText(manifestPath).GetBuffer());
        return false;
    }
    const uint32_t size = content.GetSize();
    // The signed text runs through the end tag and one more byte, which must exist.
    const uint32_t endTag = Find(content, kManifestEnd, 0);
    if (endTag == Buffer::kNotFound || endTag == 0 || static_cast<uint64_t>(endTag) + 12 > size) {
        Log::Warning(kLogCategoryNone, "Native plug-in is invalid: cannot find manifest end marker");
        return false;
    }
    const uint32_t textEnd = endTag + 12;
    const String manifestHash = Crypto::SHA1HexOfData(static_cast<int32_t>(textEnd), content.GetData());
    // Strict checks refuse a plug-in without a verifiable signature; the log says why it is not loaded.
    auto refuseUnsigned = [&]() {
        if (isStrict) {
            Log::WarningF(kLogCategoryNone, "Failed to open plugin : '%s' carries no signature",
                          PrintableText(manifestPath).GetBuffer());
        }
        return false;
    };
    // Fewer than 3 bytes after the text: an unsigned plug-in.
    if (size - textEnd < 3) return isStrict ? refuseUnsigned() : true;

    bool isExtended = false;
    const String certificate = ReadCertificate(content, textEnd, isExtended);
    if (certificate.IsEmpty()) return refuseUnsigned();
    if (size - textEnd < 4) return false;
    const uint8_t* bytes = content.GetData();
    const uint32_t blockCount = ReadU32(bytes + textEnd);
    if (blockCount == 0) return isStrict ? refuseUnsigned() : true;

    // The certificate is checked once, before any listed file is read: a plug-in that cannot be trusted
    // costs no decompression and no hashing. Lenient checks go on and verify nothing with it.
    const bool isTrusted = VerifyCertificate(certificate, true, !isStrict);
    if (!isTrusted && isStrict) {
        Log::Warning(kLogCategoryNone, "Failed to open plugin : cannot validate certificate.");
        return false;
    }

    uint8_t signatureKey[4];
    MakeSignatureKey(CRC32::ComputeText(manifestHash.GetBuffer(), 0), signatureKey);
    // The SHA-1 text of each entry (by its index in the table, which does not change during the check),
    // computed the first time a list names it; unreadable entries stay empty and are marked read.
    Array<String> entryHashes;
    Array<uint8_t> isEntryRead;
    uint64_t position = static_cast<uint64_t>(textEnd) + 4;
    for (uint32_t block = 0; block < blockCount; ++block) {
        // Lenient checks end where the bytes end; strict ones need every announced block.
        if (position >= size && !isStrict) break;
        if (position + 8 > size) return false;
        const uint32_t type = ReadU32(bytes + position);
        const uint32_t fileCount = ReadU32(bytes + position + 4);
        position += 8;
        if (fileCount == 0) continue;
        if (position + 4ull * fileCount > size) return false;
        const uint64_t keys = position;
        position += 4ull * fileCount;
        if (type == kSignatureBlockTypeFileList && position >= size) {
            if (isStrict) return refuseUnsigned();
            break;
        }

        // The signature's extent.
        uint64_t signatureStart = position;
        uint64_t signatureLength = kPlainSignatureSize;
        if (isExtended) {
            if (position + 4 > size) return false;
            signatureLength = ReadU32(bytes + position);
            signatureStart = position + 4;
        } else if (block + 1 == blockCount) {
            signatureLength = size - position;
        }
        if (type != kSignatureBlockTypeFileList) {
            position = signatureStart + signatureLength;
            continue;
        }
        if (signatureStart + signatureLength > size) return false;
        position = signatureStart + signatureLength;

        // A signer lists each file once: a longer list than the pack's entries names a file twice or one
        // that is absent, and would only multiply the reads below.
        if (fileCount > m_entries.GetCount()) {
            Log::Warning(kLogCategoryNone, "Failed to open plugin : the signed file list is longer than the pack");
            return false;
        }
        for (uint32_t i = 0; i < fileCount; ++i) {
            if (GetEntry(ReadU32(bytes + keys + 4ull * i)) == nullptr) {
                Log::Warning(kLogCategoryNone, "Failed to open plugin : a signed file is missing");
                return false;
            }
        }
        Buffer signature;
        signature.AddData(static_cast<uint32_t>(signatureLength), bytes + signatureStart);
        if (!alternateMode) signature.XorWithKey(4, signatureKey, 0, signature.GetSize(), 0);
        if (signature.IsEmpty()) {
            if (isStrict) return refuseUnsigned();
            continue;
        }
        if (!isTrusted) continue;

        // Signed data: the manifest's hash, then the hash of each listed file in list order.
        if (entryHashes.IsEmpty()) {
            const uint32_t entryCount = m_entries.GetCount();
            if (!entryHashes.Grow(entryCount) || !isEntryRead.Grow(entryCount) ||
                entryHashes.AddEmpty(entryCount) == Array<String>::kInvalidIndex ||
                isEntryRead.AddEmpty(entryCount) == Array<uint8_t>::kInvalidIndex) {
                return false;
            }
        }
        Buffer signedData;
        const uint64_t signedSize = static_cast<uint64_t>(manifestHash.GetLength()) * (fileCount + 1ull);
        if (signedSize > UINT32_MAX || !signedData.Reserve(static_cast<uint32_t>(signedSize))) return false;
        signedData.AddData(manifestHash.GetLength(), manifestHash.GetBuffer());
        IntegerHashTable<String> blockFiles;
        for (uint32_t i = 0; i < fileCount; ++i) {
            const uint32_t key = ReadU32(bytes + keys + 4ull * i);
            uint32_t index = 0;
            m_entries.Find(key, index);
            if (!isEntryRead[index]) {
                isEntryRead[index] = 1;
                Buffer file;
                uint32_t fileSize = 0;
                if (OpenFile(String(m_entries.GetValueAt(index).path), &file, &fileSize)) {
                    entryHashes[index] = HashOf(file);
                }
            }
            const String& hash = entryHashes[index];
            if (hash.IsEmpty()) continue;
            signedData.AddData(hash.GetLength(), hash.GetBuffer());
            blockFiles.Add(key, hash);
        }
        if (!VerifyFileSignature(certificate, signature, signedData)) {
            Log::Warning(kLogCategoryNone, "Failed to open plugin : cannot validate signature.");
            return false;
        }
        coverage.hasVerifiedSignature = true;
        for (uint32_t i = 0; i < blockFiles.GetCount(); ++i) {
            coverage.files.Add(blockFiles.GetKeyAt(i), blockFiles.GetValueAt(i));
        }
    }
    // Blocks without files and blocks of other types verify nothing.
    return !isStrict || coverage.hasVerifiedSignature || refuseUnsigned();
}

// Writes (or announces) the plug-in's files for this platform and removes all of its entries from the
// table. Nothing is written when an entry path fails the path check or, under strict checks, when a file
// to be written is not covered by a verified signature.
void PakFile::WritePlugin(uint32_t manifestKey, const String& folder, bool isStrict, const PluginCoverage& coverage,
                          String& pluginFolder) {
    Array<uint32_t> keys;
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) {
        if (m_entries.GetValueAt(i).path.BeginsWith(folder)) keys.Add(m_entries.GetKeyAt(i));
    }
    for (uint32_t i = 0; i < keys.GetCount(); ++i) {
        const String path = GetEntry(keys[i])->path;
        if (!FileUtils::IsSafeRelativePath(path, kPathCheckContext)) return;
        if (!isStrict || keys[i] == manifestKey || !IsForRunningPlatform(pluginFolder + path)) continue;
        uint32_t index;
        Buffer content;
        uint32_t size = 0;
        if (!OpenFile(path, &content, &size)) continue;  // not written: needs no signature
        if (!coverage.files.Find(keys[i], index) || !(coverage.files.GetValueAt(index).EqualsText(HashOf(content).GetBuffer()))) {
            Log::WarningF(kLogCategoryNone, "Failed to open plugin : '%s' is not covered by the signature",
                          PrintableText(path).GetBuffer());
            return;
        }
    }

    const bool isWriting = GetExtractPlugins() && !GetExternalPlugins();
    for (uint32_t i = 0; i < keys.GetCount(); ++i) {
        const PakFileEntry* entry = GetEntry(keys[i]);
        if (entry == nullptr) continue;
        const String path = entry->path;
        Buffer content;
        uint32_t size = 0;
        const bool isRead = OpenFile(path, &content, &size);
        const String target = pluginFolder + path;
        if (isRead && IsForRunningPlatform(target)) {
            uint32_t index;
            // The bytes written are the bytes whose hash was verified. Only such a content is remembered as
            // verified; anything else put at the path forgets what an earlier pack verified there.
            const bool isVerified = isStrict && keys[i] != manifestKey && coverage.files.Find(keys[i], index) &&
                                    coverage.files.GetValueAt(index).EqualsText(HashOf(content).GetBuffer());
            const bool isCovered = !isStrict || keys[i] == manifestKey || isVerified;
            const String verifiedHash = isVerified ? coverage.files.GetValueAt(index) : String();
            if (!isCovered) {
                Log::WarningF(kLogCategoryNone, "Failed to open plugin : '%s' is not covered by the signature",
                              PrintableText(path).GetBuffer());
            } else if (isWriting) {
                FileUtils::CreateDirectory(target.GetDirectory(true, true));
                if (content.SaveToFile(target.GetBuffer())) {
                    Log::MessageF(kLogCategoryNone, "Extracted native plug-in file: %s", PrintableText(target).GetBuffer());
                    RecordVerifiedPluginFile(target, verifiedHash);
                } else {
                    Log::WarningF(kLogCategoryNone, "Failed to extract native plug-in file: %s",
                                  PrintableText(target).GetBuffer());
                }
            } else {
                Log::MessageF(kLogCategoryNone, "Expecting native plug-in file: %s", PrintableText(target).GetBuffer());
                RecordVerifiedPluginFile(target, verifiedHash);
            }
        }
        RemoveEntry(keys[i]);
    }
}

bool PakFile::RemoveEntry(uint32_t key) { return m_entries.Remove(key); }

bool PakFile::FindVerifiedPluginFile(const String& path, String& hash) {
    VerifiedPluginFiles& files = GetVerifiedPluginFiles();
    files.lock.Lock();
    uint32_t index = 0;
    const bool isFound = files.hashes.Find(path, index);
    if (isFound) hash = files.hashes.GetValueAt(index);
    files.lock.Unlock();
    return isFound;
}

}  // namespace EngineCore
}  // namespace Nalvora
