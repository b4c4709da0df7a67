// PakFile entry reads: path look-up, stored bytes from the file or the image under the read lock,
// descrambling, the CRC test, raw and compressed entries, windows of an entry, and the worker's read.
#include "EngineCore/LowLevel/Core/Files/PakFile.h"

#include <unistd.h>

#include <cerrno>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"

namespace Nalvora {
namespace EngineCore {

using namespace PakFileFormat;

namespace {

// Output room of the first decoding try of an LZMA or UCL entry: enough for the ratios that real content
// reaches, so that one try is the rule.
constexpr uint64_t kFirstTryRatio = 16;
constexpr uint64_t kFirstTryExtra = 64 * 1024;

uint32_t ReadMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Reads of at most this many bytes that go forward through the file are served from a read-ahead window
// of kReadAheadSize bytes.
constexpr uint32_t kReadAheadLimit = 16u << 10;
constexpr uint32_t kReadAheadSize = 64u << 10;

// Reads count bytes at the file offset in one positioned read (no seek, no copy through the stream's
// buffer, the stream's position untouched); the bytes read, fewer at the end of the file or on an error.
uint32_t ReadAt(FILE* file, uint64_t offset, uint8_t* destination, uint32_t count) {
    const int descriptor = fileno(file);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t read = pread(descriptor, destination + done, count - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        done += static_cast<uint32_t>(read);
    }
    return done;
}

}  // namespace

// --- Look-ups ---

const PakFile::PakFileEntry* PakFile::GetEntry(uint32_t key) const {
    uint32_t index;
    return m_entries.Find(key, index) ? &m_entries.GetValueAt(index) : nullptr;
}

const PakFile::PakFileEntry* PakFile::FindEntry(const String& path) const {
    if (!IsEnabled()) return nullptr;
    const String& root = CoreHost::Get().GetHomePath();
    const uint32_t skipped = !root.IsEmpty() && path.BeginsWith(root) ? root.GetLength() : 0;
    // The key of the text after the root (up to its first zero), taken in place.
    const uint32_t key = CRC32::ComputeText(path.GetBuffer() + skipped, 0);
    const PakFileEntry* entry = GetEntry(key);
    if (entry != nullptr) return entry;
    String relative = path.Mid(skipped, String::kEnd);
    relative.NormalizePath();
    const uint32_t normalizedKey = CRC32::ComputeText(relative.GetBuffer(), 0);
    return normalizedKey != key ? GetEntry(normalizedKey) : nullptr;
}

bool PakFile::GetFileSize(const String& path, uint32_t& storedSize, uint32_t& unpackedSize) const {
    const PakFileEntry* entry = FindEntry(path);
    if (entry == nullptr) return false;
    storedSize = entry->storedSize;
    unpackedSize = entry->unpackedSize;
    return true;
}

uint32_t PakFile::GetFileCRC(const String& path) const {
    const PakFileEntry* entry = FindEntry(path);
    return entry != nullptr && (entry->flags & kEntryFlagUniqueContent) ? entry->crc : 0;
}

// --- Reads ---

bool PakFile::OpenFile(const String& path, Buffer* out, uint32_t* outSize, uint32_t offset, uint32_t length) {
    if (out == nullptr) return false;
    const PakFileEntry* entry = FindEntry(path);
    if (entry == nullptr) return false;
    if (offset != 0 || length != 0) return ReadWindow(*entry, *out, outSize, offset, length);
    Buffer stored;
    uint32_t lastCRC = 0;
    const ReadResult result = ReadWholeEntry(*entry, stored, *out, 1, lastCRC);
    if (result != ReadResult::kDelivered) {
        ReportFailure(result, lastCRC, *entry);
        return false;
    }
    if (outSize != nullptr) *outSize = out->GetSize();
    return true;
}

bool PakFile::ReadEntryForWorker(const String& path, Buffer& stored, Buffer& data, uint32_t, uint32_t) {
    const PakFileEntry* entry = FindEntry(path);
    if (entry == nullptr) return false;
    uint32_t lastCRC = 0;
    // No extra byte: the FileManager reserved the data to exactly the content size.
    const ReadResult result = ReadWholeEntry(*entry, stored, data, 0, lastCRC);
    if (result == ReadResult::kDelivered) return true;
    ReportFailure(result, lastCRC, *entry);
    return false;
}

uint32_t PakFile::ReadStoredBytes(const PakFileEntry& entry, uint32_t from, uint32_t count, Buffer& out) {
    if (count == 0) return 0;
    const uint32_t oldSize = out.GetSize();
    if (!out.AddData(count, nullptr)) return 0;
    uint32_t read = 0;
    if (entry.flags & kEntryFlagInMemory) {
        // The image never changes once open: no lock. An entry not wholly inside it is not read.
        if (static_cast<uint64_t>(entry.dataOffset) + entry.storedSize <= m_image.GetSize()) {
            MemoryCopy(out.GetData() + oldSize, m_image.GetData() + entry.dataOffset + from, count);
            read = count;
        }
    } else {
        m_readLock.Lock();
        if (m_file != nullptr) read = ReadFromFile(uint64_t(m_dataStart) + entry.dataOffset + from, out.GetData() + oldSize, count);
        m_readLock.Unlock();
    }
    out.SetDataSize(oldSize + read);
    return read;
}

// A small read inside the window is copied from it; a small read at or shortly after the end of the last
// read (a walk forward through the entries, as loads go) refills the window from its own start. Any other
// read goes to the file as it is, so that scattered reads cost no more than their own bytes.
uint32_t PakFile::ReadFromFile(uint64_t offset, uint8_t* destination, uint32_t count) {
    uint32_t read = 0;
    const uint64_t windowEnd = m_readAheadStart + m_readAhead.GetSize();
    const bool isSmall = count <= kReadAheadLimit;
    if (isSmall && offset >= m_readAheadStart && offset + count <= windowEnd) {
        MemoryCopy(destination, m_readAhead.GetData() + (offset - m_readAheadStart), count);
        read = count;
    } else if (isSmall && offset >= m_nextReadOffset && offset - m_nextReadOffset < kReadAheadSize &&
               m_readAhead.Reserve(kReadAheadSize)) {
        m_readAheadStart = offset;
        m_readAhead.SetDataSize(ReadAt(m_file, offset, m_readAhead.GetData(), kReadAheadSize));
        read = ReadMin(count, m_readAhead.GetSize());
        MemoryCopy(destination, m_readAhead.GetData(), read);
    } else {
        read = ReadAt(m_file, offset, destination, count);
    }
    m_nextReadOffset = offset + read;
    return read;
}

// From version 4 the sizes tell a raw entry (stored size = unpacked size) from a compressed one, and that
// reading is tried first; a CRC that does not match it tries the other reading, as older readers did.
// A short read fails the CRC test.
PakFile::ReadResult PakFile::ReadWholeEntry(const PakFileEntry& entry, Buffer& stored, Buffer& out,
                                            uint32_t extraRoom, uint32_t& lastCRC) {
    stored.Clear(false);
    ReadStoredBytes(entry, 0, entry.storedSize, stored);
    uint8_t key[4];
    MakeScrambleKey(m_keyField, key);
    const uint32_t size = stored.GetSize();
    if (m_version < kFirstRawEntryVersion) {
        stored.XorWithKey(4, key, 0, size, StreamKeyPosition(m_dataOffsetField, entry.dataOffset));
        lastCRC = CRC32::Compute(size, stored.GetData(), 0);
        if (lastCRC != entry.crc) return ReadResult::kCRCFailed;
        return Decompress(entry, stored, out, extraRoom) ? ReadResult::kDelivered : ReadResult::kDecompressionFailed;
    }

    const uint32_t prefix = ReadMin(size, kRawScrambledPrefix);
    const bool isRawFirst = entry.storedSize == entry.unpackedSize;
    // Within the first kRawScrambledPrefix bytes both readings descramble the same bytes: one test decides.
    const uint32_t attempts = size > kRawScrambledPrefix ? 2 : 1;
    for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        const bool asRaw = (attempt == 0) == isRawFirst;
        const uint32_t count = asRaw ? prefix : size;
        stored.XorWithKey(4, key, 0, count, 0);
        lastCRC = CRC32::Compute(size, stored.GetData(), 0);
        if (lastCRC == entry.crc) {
            if (!asRaw) {
                return Decompress(entry, stored, out, extraRoom) ? ReadResult::kDelivered
                                                                 : ReadResult::kDecompressionFailed;
            }
            out.Clear(false);
            return out.AppendBuffer(stored) ? ReadResult::kDelivered : ReadResult::kCRCFailed;
        }
        stored.XorWithKey(4, key, 0, count, 0);  // back to the bytes as stored
    }
    return ReadResult::kCRCFailed;
}

// Decodes into out, whose content is replaced; the stream must produce exactly the announced size, which is
// capped before it sizes anything. Nothing is reserved beyond what the stored bytes can produce: zlib
// expands at most about 1032 times, so a larger announcement fails at once; LZMA and UCL have no such
// useful bound, so their output starts at a few times the stored size and doubles each time the decoder
// runs out of room (each try decodes from the start; all tries cost at most about twice the last one).
bool PakFile::Decompress(const PakFileEntry& entry, const Buffer& stored, Buffer& out, uint32_t extraRoom) const {
    if (entry.unpackedSize > kMaxUnpackedSize) return false;
    const bool isUCL = m_version <= kLastUCLVersion;
    const uint8_t method = m_packFlags & kCompressionMask;
    const bool isZLIB = !isUCL && method == kCompressionZLIB;
    if (!isUCL && !isZLIB && method != kCompressionLZMA) return false;
    const uint32_t full = entry.unpackedSize + extraRoom;
    uint32_t room = full;
    if (isZLIB) {
        if (entry.unpackedSize > Compression::GetZLIBOutputBound(stored.GetSize())) return false;
    } else {
        const uint64_t firstTry = stored.GetSize() * kFirstTryRatio + kFirstTryExtra;
        if (firstTry < room) room = static_cast<uint32_t>(firstTry);
    }
    out.Clear(false);
    for (;;) {
        if (!out.Reserve(room)) return false;
        uint32_t produced = room;
        bool isOutputShort = false;
        bool isDecoded;
        if (isUCL) {
            isDecoded = Compression::DecompressUCL(stored.GetData(), stored.GetSize(), out.GetData(), produced,
                                                   &isOutputShort);
        } else if (isZLIB) {
            isDecoded = Compression::DecompressZLIB(stored.GetData(), stored.GetSize(), out.GetData(), produced);
        } else {
            isDecoded = Compression::DecompressLZMA(stored.GetData(), stored.GetSize(), out.GetData(), produced);
            // The LZMA decoder stops when the output is full, whether or not the stream goes on.
            isOutputShort = isDecoded && produced == room;
        }
        if (isOutputShort && room < full) {
            room = room > full / 2 ? full : room * 2;
            continue;
        }
        if (!isDecoded || produced != entry.unpackedSize) return false;
        out.SetDataSize(produced);
        return true;
    }
}

// A raw entry of version 5 and later is read in place: only the window's bytes come from the file, and the
// part of them inside the scrambled prefix is descrambled at its own key position. Any other entry is read
// whole and the window cut from its content, so a window never holds stored (compressed or scrambled)
// bytes.
bool PakFile::ReadWindow(const PakFileEntry& entry, Buffer& out, uint32_t* outSize, uint32_t offset,
                         uint32_t length) {
    if (length == 0) return false;
    const bool isInPlace = m_version >= kFirstWindowVersion && entry.storedSize == entry.unpackedSize;
    if (!isInPlace) {
        if (offset >= entry.unpackedSize) return false;
        Buffer stored;
        Buffer content;
        uint32_t lastCRC = 0;
        const ReadResult result = ReadWholeEntry(entry, stored, content, 1, lastCRC);
        if (result != ReadResult::kDelivered) {
            ReportFailure(result, lastCRC, entry);
            return false;
        }
        if (offset >= content.GetSize()) return false;
        if (offset == 0) out.Clear(false);
        if (!out.AddData(ReadMin(length, content.GetSize() - offset), content.GetData() + offset)) return false;
        if (outSize != nullptr) *outSize = content.GetSize();
        return true;
    }

    if (offset >= entry.storedSize) return false;
    const uint32_t count = ReadMin(length, entry.storedSize - offset);
    if (offset == 0) out.Clear(false);
    const uint32_t start = out.GetSize();
    const uint32_t read = ReadStoredBytes(entry, offset, count, out);
    if (read == 0) return false;
    if (offset < kRawScrambledPrefix) {
        uint8_t key[4];
        MakeScrambleKey(m_keyField, key);
        out.XorWithKey(4, key, start, ReadMin(read, kRawScrambledPrefix - offset), offset & 3);
    }
    if (outSize != nullptr) *outSize = entry.unpackedSize;
    return true;
}

void PakFile::ReportFailure(ReadResult result, uint32_t lastCRC, const PakFileEntry& entry) {
    if (result == ReadResult::kCRCFailed) {
        Log::WarningF(kLogCategoryNone, "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x)", lastCRC,
                      entry.crc);
        // The user hears of each damaged entry once, however often it is asked for.
        m_readLock.Lock();
        const bool isFirst = m_reportedDamage.AddUnique(CRC32::ComputeText(entry.path.GetBuffer(), 0));
        m_readLock.Unlock();
        if (isFirst) {
            LogNoticeF(kLogCategoryNone, "The pack %s is damaged: %s failed its check",
                       PrintableText(m_path).GetBuffer(), PrintableText(entry.path).GetBuffer());
        }
    } else if (result == ReadResult::kDecompressionFailed) {
        Log::Warning(kLogCategoryNone, "PakFile::OpenFile : decompression failed, file has been corrupted");
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
