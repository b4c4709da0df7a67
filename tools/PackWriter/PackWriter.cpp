// Pack building: entry encoding (zlib, LZMA with its end mark, UCL NRV2B, raw), the entry table, the key
// field, the scrambling of table and data, and the folder walk.
#include "PackWriter/PackWriter.h"

#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <lzma/LzmaEnc.h>

#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"

namespace Nalvora {
namespace Tools {

namespace Format = EngineCore::PakFileFormat;

namespace {

// Builds a pack in memory from named entries and can write it to disk. AddEntry checks and copies
// content, and AddFolder feeds it from a directory; Build then sorts, encodes, lays out the table
// and scrambles, and WriteFile saves the result. The format version decides which encodings are
// allowed and how data is scrambled. Failing steps return false and leave their message in
// m_error. Build does not change the entries.
void* SdkAlloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_sdkAllocator = {SdkAlloc, SdkFree};

// Low byte first whatever the machine: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint32_t Checksum(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Accepts relative paths with forward slashes. The path is checked part by part: "a/b.txt" passes,
// while "a//b", "a/" and "../b" each have a part that is refused.
bool IsCleanPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    if (path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

PackWriter::PackWriter(uint8_t version, PackCompression compression)
    : m_version(version), m_compression(compression), m_isSecondaryCheck(false) {}

// Always returns false, so a caller can record the message and leave in one statement.
bool PackWriter::Fail(const std::string& message) {
    m_error = message;
    return false;
}

bool PackWriter::AddEntry(const std::string& path, const void* bytes, size_t size, PackEntryStorage storage) {
    // The checks come before the first change, so a refused entry leaves the writer as it was.
    if (!IsCleanPath(path)) return Fail("refused entry path '" + path + "'");
    if (m_paths.count(path) != 0) return Fail("entry '" + path + "' added twice");
    // The table stores sizes in 32 bits.
    if (size > 0xFFFFFFFFu) return Fail("entry '" + path + "' is too large");
    if (storage == PackEntryStorage::kRaw && m_version < Format::kFirstRawEntryVersion) {
        return Fail("version " + std::to_string(m_version) + " cannot store raw entries");
    }
    m_paths.insert(path);
    Entry entry;
    entry.path = path;
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    // Skipped for empty content, where the caller may pass a null pointer.
    if (size != 0) entry.content.assign(first, first + size);
    entry.storage = storage;
    m_entries.push_back(std::move(entry));
    return true;
}

bool PackWriter::AddFolder(const std::string& folder, const std::vector<std::string>& rawSuffixes) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // The path relative to the folder, with forward slashes, becomes the entry's path.
        if (it->is_regular_file(error)) files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (error) return Fail("cannot walk folder '" + folder + "': " + error.message());
    // Directory order depends on the file system; sorting makes the order of adding, and which
    // file fails first, repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        std::ifstream stream(folder + "/" + name, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set but not its end bit, so it is
        // caught here and not packed as empty.
        if (!stream.good() && !stream.eof()) return Fail("cannot read '" + name + "'");
        PackEntryStorage storage = PackEntryStorage::kAuto;
        for (const std::string& suffix : rawSuffixes) {
            if (EndsWith(name, suffix)) storage = PackEntryStorage::kRaw;
        }
        // Files added before a failure stay in the writer.
        if (!AddEntry(name, content.data(), content.size(), storage)) return false;
    }
    return true;
}

bool PackWriter::Compress(const std::vector<uint8_t>& content, std::vector<uint8_t>& out) {
    const size_t size = content.size();
    // Version comes before method: old packs take UCL only, and UCL is refused for later ones at
    // the end.
    if (m_version <= Format::kLastUCLVersion) {
        if (m_compression != PackCompression::kUCL) return Fail("versions 0-2 hold UCL entries only");
        // The library is initialised once per process and the outcome kept, so a failure holds for
        // later calls too.
        static const bool isReady = ucl_init() == UCL_E_OK;
        if (!isReady) return Fail("UCL did not initialise");
        // Room for data that grows under compression: 1000 bytes get 1000 + 125 + 256 = 1381. The
        // buffer is cut to the real length afterwards.
        out.resize(size + size / 8 + 256);
        ucl_uint produced = static_cast<ucl_uint>(out.size());
        if (ucl_nrv2b_99_compress(content.data(), static_cast<ucl_uint>(size), out.data(), &produced, nullptr, 10,
                                  nullptr, nullptr) != UCL_E_OK) {
            return Fail("UCL compression failed");
        }
        out.resize(produced);
        return true;
    }
    if (m_compression == PackCompression::kZLIB) {
        // Goes in as the buffer's capacity and comes back as the compressed length.
        uLongf produced = compressBound(static_cast<uLong>(size));
        out.resize(produced);
        if (compress2(out.data(), &produced, content.data(), static_cast<uLong>(size), 9) != Z_OK) {
            return Fail("zlib compression failed");
        }
        out.resize(produced);
        return true;
    }
    if (m_compression == PackCompression::kLZMA) {
        // 5 property bytes, then the stream with its end mark: the reader decodes into a block one byte
        // larger than the content and must see the stream end.
        CLzmaEncProps properties;
        LzmaEncProps_Init(&properties);
        properties.writeEndMark = 1;
        properties.reduceSize = size;  // a dictionary no larger than the content
        // Properties, content and slack for data that does not shrink: 1000 bytes get 5 + 1000 +
        // 500 + 1024 = 2529.
        out.resize(LZMA_PROPS_SIZE + size + size / 2 + 1024);
        SizeT streamSize = out.size() - LZMA_PROPS_SIZE;
        SizeT propertySize = LZMA_PROPS_SIZE;
        // Stream and properties go into the same buffer, the properties in front, so no copy is
        // needed to join them.
        if (LzmaEncode(out.data() + LZMA_PROPS_SIZE, &streamSize, content.data(), size, &properties, out.data(),
                       &propertySize, 1, nullptr, &g_sdkAllocator, &g_sdkAllocator) != SZ_OK ||
            propertySize != LZMA_PROPS_SIZE) {
            return Fail("LZMA compression failed");
        }
        out.resize(LZMA_PROPS_SIZE + streamSize);
        return true;
    }
    // Raw compression arrives here only for versions without raw entries; for later ones Encode
    // has already returned.
    return Fail(m_compression == PackCompression::kUCL ? "UCL entries need version 0-2"
                                                       : "version 3 cannot store raw entries");
}

bool PackWriter::Encode(const Entry& entry, std::vector<uint8_t>& stored, bool& isRaw) {
    const bool canStoreRaw = m_version >= Format::kFirstRawEntryVersion;
    // Raw can be asked for by the entry or for the whole pack, but only where the version knows
    // raw entries.
    isRaw = canStoreRaw && (entry.storage == PackEntryStorage::kRaw || m_compression == PackCompression::kRaw);
    if (isRaw) {
        stored = entry.content;
        return true;
    }
    if (canStoreRaw && entry.content.size() > Format::kMaxUnpackedSize) {
        // Content over the limit is stored raw unless the entry insists on compression, which is
        // then an error.
        if (entry.storage == PackEntryStorage::kCompressed) return Fail("'" + entry.path + "' is too large to compress");
        isRaw = true;
        stored = entry.content;
        return true;
    }
    if (!Compress(entry.content, stored)) return false;
    // From version 4 equal sizes mean a raw entry: never store a compressed one of that size.
    const bool isNotSmaller = stored.size() >= entry.content.size();
    // With 100 bytes of content, a result of 100 is replaced by the raw bytes in both modes. A
    // result of 120 is replaced for kAuto but kept for kCompressed. Versions without raw entries
    // keep the result whatever its size.
    if (canStoreRaw && (stored.size() == entry.content.size() ||
                        (entry.storage == PackEntryStorage::kAuto && isNotSmaller))) {
        isRaw = true;
        stored = entry.content;
    }
    return true;
}

bool PackWriter::Build(std::vector<uint8_t>& pack) {
    // The version shares the first byte of the pack with the compression flag, so it must fit the
    // mask.
    if (m_version > Format::kVersionMask) return Fail("versions go from 0 to 15");
    std::vector<Entry*> order;
    for (Entry& entry : m_entries) order.push_back(&entry);
    // Sorting by path makes the pack independent of the order of adding; paths are unique, so
    // there are no ties.
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->path < b->path; });

    struct Record {
        std::vector<uint8_t> stored;
        bool isRaw;
        uint32_t dataOffset;
        uint32_t crc;
        uint16_t flags;
    };
    std::vector<Record> records(order.size());
    std::unordered_set<uint32_t> earlierCRCs;
    // Kept in 64 bits so the sum cannot wrap before the 4 GiB check below, which also rejects the
    // cases where a 32-bit offset was cut.
    uint64_t dataSize = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        Record& record = records[i];
        if (!Encode(*order[i], record.stored, record.isRaw)) return false;
        // Counted from the start of the data, not of the file: stored sizes 10, 20 and 5 give
        // offsets 0, 10 and 30.
        record.dataOffset = static_cast<uint32_t>(dataSize);
        // Taken over the stored bytes, after compression and before scrambling.
        record.crc = Checksum(record.stored);
        // Unique content: no earlier entry has the same CRC at another data offset (here every entry has its
        // own offset, so any earlier entry with the same CRC).
        record.flags = earlierCRCs.insert(record.crc).second ? Format::kEntryFlagUniqueContent : 0;
        dataSize += record.stored.size();
    }

    std::vector<uint8_t> table;
    for (size_t i = 0; i < order.size(); ++i) {
        // A record takes 22 bytes plus the path, so "a.txt" needs 27. Records follow the same
        // order as the data.
        PutU32(table, static_cast<uint32_t>(order[i]->path.size()));
        table.insert(table.end(), order[i]->path.begin(), order[i]->path.end());
        PutU32(table, records[i].dataOffset);
        PutU32(table, static_cast<uint32_t>(records[i].stored.size()));
        PutU32(table, static_cast<uint32_t>(order[i]->content.size()));
        PutU32(table, records[i].crc);
        PutU16(table, records[i].flags);
    }
    const uint64_t dataOffsetField = Format::kHeaderSize + table.size();
    if (dataOffsetField + dataSize > 0xFFFFFFFFu) return Fail("the pack would pass 4 GiB");

    // Must be computed before the table is scrambled: the checksum covers the plain table, and the
    // key is derived from it.
    uint32_t keyField = Checksum(table);
    // Added before the key is made, so it changes the scrambling as well as the stored field.
    if (m_isSecondaryCheck) keyField += Format::kCheckAddendSecondary;
    uint8_t key[4];
    Format::MakeScrambleKey(keyField, key);
    Format::Scramble(table.data(), static_cast<uint32_t>(table.size()), key, 0);

    uint8_t packFlags = 0;
    if (m_version >= Format::kFirstCompressionMethodVersion && m_compression == PackCompression::kLZMA) {
        packFlags = Format::kCompressionLZMA;
    }
    pack.clear();
    pack.reserve(static_cast<size_t>(dataOffsetField + dataSize));
    // The header from here to the table is 1 + 4 + 8 + 4 + 4 + 4 = 25 bytes, and kHeaderSize must
    // agree, because dataOffsetField is built on it.
    pack.push_back(static_cast<uint8_t>(m_version | packFlags));
    PutU32(pack, Format::kHeaderMagic);
    pack.insert(pack.end(), 8, 0);
    // Stored unscrambled, since the key for the table and the data is made from it.
    PutU32(pack, keyField);
    PutU32(pack, static_cast<uint32_t>(order.size()));
    PutU32(pack, static_cast<uint32_t>(dataOffsetField));
    pack.insert(pack.end(), table.begin(), table.end());
    for (Record& record : records) {
        const uint32_t size = static_cast<uint32_t>(record.stored.size());
        // Older versions take the key position from the entry's place in the pack; later ones
        // restart at zero for each entry, so an entry's scrambling does not depend on its offset.
        if (m_version < Format::kFirstRawEntryVersion) {
            Format::Scramble(record.stored.data(), size, key,
                             Format::StreamKeyPosition(static_cast<uint32_t>(dataOffsetField), record.dataOffset));
        } else {
            // Raw entries are scrambled only at their start, or whole when shorter than the
            // prefix; compressed ones are scrambled in full.
            const uint32_t count = record.isRaw ? std::min(size, Format::kRawScrambledPrefix) : size;
            Format::Scramble(record.stored.data(), count, key, 0);
        }
        pack.insert(pack.end(), record.stored.begin(), record.stored.end());
    }
    return true;
}

bool PackWriter::WriteFile(const std::string& path) {
    std::vector<uint8_t> pack;
    // Built before the file is opened, so a failed build does not truncate an existing pack.
    if (!Build(pack)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Fail("cannot create '" + path + "'");
    const bool isWritten = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
    // fclose stands first so that the file is closed after a short write too; its result also
    // shows errors from flushing buffered bytes.
    if (std::fclose(file) != 0 || !isWritten) return Fail("cannot write '" + path + "'");
    return true;
}

}  // namespace Tools
}  // namespace Nalvora
