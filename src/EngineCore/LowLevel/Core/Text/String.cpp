// String construction, editing, comparison, searching, trimming, paths, formatting and number parsing.
#include "EngineCore/LowLevel/Core/Text/String.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Null counts as an empty text, which lets the callers pass their argument on unchecked.
uint32_t TextLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

bool IsInSet(char byte, const char* set, uint32_t setLength, bool caseSensitive) {
    for (uint32_t i = 0; i < setLength; ++i) {
        if (TextBytesEqual(byte, set[i], caseSensitive)) return true;
    }
    return false;
}

}  // namespace

// --- Buffers ---

char* String::AllocateBuffer(uint32_t size) { return StringManager::GetInstance().AllocBuffer(size); }

void String::ReleaseBuffer(uint32_t size, char*& buffer) { StringManager::GetInstance().FreeBuffer(size, buffer); }

// Tells whether the present buffer can serve a text of size bytes, the closing zero included. A
// slot of the pool is kept only while the size stays in its class, since the buffer is later given
// back under m_size. A string without a buffer answers false, so callers allocate.
[[gnu::always_inline]] inline bool String::CanResizeInPlace(uint32_t size) const {
    if (m_size == 0) return false;
    if (size == m_size) return true;
    const uint32_t classIndex = StringManager::GetSizeClassIndex(m_size);
    if (classIndex != StringManager::kSizeClassCount) {
        // The common case first: a short text that stays in its class, in a slot or in a heap buffer.
        if (StringManager::GetSizeClassIndex(size) == classIndex) {
            return StringManager::GetBufferCapacity(m_size, m_buffer) >= size;
        }
        if (StringManager::IsRegisteredSlot(classIndex, m_buffer)) return false;
    }
    const uint32_t capacity = StringManager::GetHeapBufferSize(m_buffer);
    // Growth may use the whole capacity, but a shrink below a quarter of it moves to a smaller
    // buffer. With a capacity of 4096, a cut to 1024 bytes stays and a cut to 1023 does not.
    return size <= capacity && (size > m_size || size >= capacity / 4);
}

// Replaces the whole text. The bytes may lie in this string's own buffer, as they do when TrimLeft
// calls it. When no buffer can be had the string ends up empty, unlike Splice, which then keeps
// the old text.
void String::SetBytes(const char* bytes, uint32_t length) {
    // With a length of 0xFFFFFFFF the size, one more for the closing zero, would wrap to 0.
    if (length == 0 || length == 0xFFFFFFFFu) {
        Empty();
        return;
    }
    const uint32_t size = length + 1;
    if (m_size != 0 && CanResizeInPlace(size)) {
        MoveTextBytes(m_buffer, bytes, length);
        m_buffer[length] = '\0';
        m_size = size;
        return;
    }
    char* buffer = AllocateBuffer(size);
    if (buffer == nullptr) {
        Empty();
        return;
    }
    MoveTextBytes(buffer, bytes, length);
    buffer[length] = '\0';
    // Released only after the copy, because bytes may point into the old buffer.
    ReleaseBuffer(m_size, m_buffer);
    m_buffer = buffer;
    m_size = size;
}

namespace {

// Splice's move to a new buffer: the size bytes of the string's own [0, keep) and the length bytes (which may lie
// in the old buffer), and its end. Apart from the in-place case so that that one stays a short leaf. Past the
// pooled sizes the new buffer is half as large again as the old text (when that is more than the new size), so
// that a text appended to byte by byte moves O(log N) times; the exact size is asked for when that much cannot be
// had.
[[gnu::noinline]] void SpliceIntoNewBuffer(uint32_t& oldSize, char*& oldBuffer, uint32_t keep, const char* bytes,
                                           uint32_t length) {
    // Cannot wrap: Splice has already refused lengths for which keep + length + 1 exceeds 32 bits.
    const uint32_t size = keep + length + 1;
    StringManager& manager = StringManager::GetInstance();
    char* buffer = nullptr;
    if (size > StringManager::kLargestPooledSize) {
        constexpr uint64_t kLargestBuffer = 0xFFFFFFFFu - StringManager::kLargeBufferHeaderSize;
        // Computed in 64 bits because half as much again can pass 32 bits: 3000000000 gives
        // 4500000000. An old size of 100000 gives 150000, so after one appended byte many more fit
        // without another move.
        const uint64_t grown = uint64_t(oldSize) + oldSize / 2;
        if (grown > size) {
            buffer = manager.AllocBuffer(static_cast<uint32_t>(grown < kLargestBuffer ? grown : kLargestBuffer));
        }
    }
    if (buffer == nullptr) buffer = manager.AllocBuffer(size);
    // Without memory the string keeps its old buffer and size, so a failed append loses nothing
    // that was there.
    if (buffer == nullptr) return;
    MoveTextBytes(buffer, oldBuffer, keep);
    MoveTextBytes(buffer + keep, bytes, length);  // copied before the old buffer, which bytes may lie in, goes
    buffer[keep + length] = '\0';
    manager.FreeBuffer(oldSize, oldBuffer);
    oldBuffer = buffer;
    oldSize = size;
}

}  // namespace

// The appends of most texts stay in their buffer's slot: that case is a leaf (no call for up to 16 bytes) placed
// with the hot code at the start of a cache line, so that its speed does not hang on where the linker happens
// to put it (a shift of 32 bytes moved a loop of appends by a sixth).
[[gnu::hot, gnu::aligned(64)]] void String::Splice(uint32_t keep, const char* bytes, uint32_t length) {
    // An empty addition returns before anything is touched, so the text is not cut to keep bytes
    // either.
    if (length == 0) return;
    if (length > 0xFFFFFFFEu - keep) return;  // the size would not fit 32 bits
    // The size counts the closing zero: keeping 3 bytes and adding 2 gives 6, with the zero at
    // index 5.
    const uint32_t size = keep + length + 1;
    if (m_size != 0 && CanResizeInPlace(size)) {
        MoveTextBytes(m_buffer + keep, bytes, length);  // bytes may lie in this buffer
        m_buffer[size - 1] = '\0';
        m_size = size;
        return;
    }
    SpliceIntoNewBuffer(m_size, m_buffer, keep, bytes, length);
}

// Null has length 0 here, and SetBytes turns that into an empty string.
void String::SetText(const char* text) { SetBytes(text, TextLength(text)); }

void String::AppendText(const char* text) { Splice(GetLength(), text, TextLength(text)); }

// --- Construction and assignment ---

String::String(const String& other) : m_size(0), m_buffer(nullptr) {
    if (other.m_size == 0) return;
    char* buffer = AllocateBuffer(other.m_size);
    if (buffer == nullptr) return;
    // The size includes the closing zero, so the copy is terminated without a separate write. If
    // the allocation above fails, the new string is simply empty.
    MemoryCopy(buffer, other.m_buffer, other.m_size);
    m_buffer = buffer;
    m_size = other.m_size;
}

String::String(int32_t value) : m_size(0), m_buffer(nullptr) {
    // Large enough for "-2147483648", which has 11 characters. SetBytes adds the closing zero
    // itself, so the array needs no room for one.
    char digits[12];
    // Negated as an unsigned number, because -2147483648 has no positive int32_t counterpart; this
    // way its magnitude comes out as 2147483648.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint32_t length = 0;
    // The digits come out lowest first and are reversed below: -120 is gathered as "021-" and
    // becomes "-120". Testing at the end of the loop gives 0 its one digit.
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[length++] = '-';
    for (uint32_t i = 0; i < length / 2; ++i) {
        const char swap = digits[i];
        digits[i] = digits[length - 1 - i];
        digits[length - 1 - i] = swap;
    }
    SetBytes(digits, length);
}

String::String(uint32_t value, uint8_t radix) : m_size(0), m_buffer(nullptr) {
    // A radix of 0 would divide by zero, and with 1 the value would never shrink and the digits
    // would run past the array. Digits above 9 are letters, and "z" (35) is the last. A refused
    // radix leaves the string empty.
    if (radix < 2 || radix > 36) return;
    // The longest result is a 32-bit value in radix 2, which fills all 32 places.
    char digits[32];
    uint32_t length = 0;
    do {
        const uint32_t digit = value % radix;
        digits[length++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= radix;
    } while (value != 0);
    for (uint32_t i = 0; i < length / 2; ++i) {
        const char swap = digits[i];
        digits[i] = digits[length - 1 - i];
        digits[length - 1 - i] = swap;
    }
    SetBytes(digits, length);
}

String::String(float value) : m_size(0), m_buffer(nullptr) {
    char text[64];  // the longest "%f" of a float is 47 characters
    const int length = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    if (length <= 0) return;
    SetBytes(text, static_cast<uint32_t>(length) < sizeof(text) ? static_cast<uint32_t>(length) : sizeof(text) - 1);
}

String& String::operator=(const String& other) {
    if (this == &other) return *this;
    if (other.m_size == 0) {
        Empty();
    } else if (CanResizeInPlace(other.m_size)) {
        // The copied size includes the closing zero. This branch needs a buffer of its own, which
        // CanResizeInPlace guarantees by refusing a size of 0.
        std::memmove(m_buffer, other.m_buffer, other.m_size);
        m_size = other.m_size;
    } else {
        char* buffer = AllocateBuffer(other.m_size);
        // Emptied before the check, so a failed allocation leaves an empty string and not the
        // previous text.
        Empty();
        if (buffer == nullptr) return *this;
        MemoryCopy(buffer, other.m_buffer, other.m_size);
        m_buffer = buffer;
        m_size = other.m_size;
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this == &other) return *this;
    Empty();
    m_size = other.m_size;
    m_buffer = other.m_buffer;
    // Both fields are cleared so that the two strings do not go on owning the same buffer.
    other.m_size = 0;
    other.m_buffer = nullptr;
    return *this;
}

String& String::operator=(const char* text) {
    // The text may be a part of this string's own buffer, since SetBytes copies it before letting
    // that buffer go.
    SetBytes(text, TextLength(text));
    return *this;
}

WrappedString String::Wrap(const char* text) { return WrappedString(text); }

// Borrows the caller's bytes instead of copying them, so the text must outlive the wrapper and
// keep its length. Null leaves the inner string as it was constructed, while "" gives it a size of
// 1.
WrappedString::WrappedString(const char* text) {
    if (text == nullptr) return;
    // Read-only from here on: the only access is through a const String.
    m_string.m_buffer = const_cast<char*>(text);
    m_string.m_size = TextLength(text) + 1;
}

// --- Concatenation and editing ---

String& String::operator+=(const String& other) {
    if (other.m_size <= 1) return *this;
    // Appending a string to itself works: the length is read before Splice changes the size, and
    // the bytes are copied before an old buffer is released. "ab" becomes "abab" with a size of 5.
    Splice(GetLength(), other.m_buffer, other.m_size - 1);
    return *this;
}

String& String::operator+=(char byte) {
    Splice(GetLength(), &byte, 1);
    return *this;
}

String& String::AppendBytes(uint32_t count, const void* bytes) {
    // Left passes a null buffer here when its string is unset, so null has to be harmless. Only
    // the first byte is tested for zero; otherwise count decides how much is copied, and a later
    // zero does not end it.
    if (bytes == nullptr || count == 0 || *static_cast<const char*>(bytes) == '\0') return *this;
    Splice(GetLength(), static_cast<const char*>(bytes), count);
    return *this;
}

void String::Reserve(uint32_t length) {
    // Lengths below the largest pooled size are ignored, so short texts get no buffer in advance.
    // The upper bound keeps length + 1 plus the header of a large buffer within 32 bits.
    if (length < StringManager::kLargestPooledSize || length > 0xFFFFFFFEu - StringManager::kLargeBufferHeaderSize) {
        return;
    }
    // Strictly greater, because the closing zero needs a byte beyond the length.
    if (m_size != 0 && StringManager::GetBufferCapacity(m_size, m_buffer) > length) return;
    char* buffer = AllocateBuffer(length + 1);
    if (buffer == nullptr) return;
    if (m_size == 0) {
        buffer[0] = '\0';
        // A size of 0 means that there is no buffer, so the reserved one is recorded as an empty
        // text of size 1. Later appends then find it through CanResizeInPlace.
        m_size = 1;
    } else {
        MemoryCopy(buffer, m_buffer, m_size);
        ReleaseBuffer(m_size, m_buffer);
    }
    m_buffer = buffer;
}

// Builds the result in a new buffer and releases the old one last, so a string may be inserted
// into itself. "XY" put into "abcd" at 1 copies "a", "XY" and "bcd", with a size of 7. A position
// past the end appends, and a failed allocation leaves the text unchanged.
String& String::Insert(const String& other, uint32_t position) {
    if (other.m_size <= 1) return *this;
    const uint32_t length = GetLength();
    if (position > length) position = length;
    const uint32_t insertLength = other.m_size - 1;
    if (insertLength > 0xFFFFFFFEu - length) return *this;
    const uint32_t size = length + insertLength + 1;
    char* buffer = AllocateBuffer(size);
    if (buffer == nullptr) return *this;
    MemoryCopy(buffer, m_buffer, position);
    MemoryCopy(buffer + position, other.m_buffer, insertLength);
    MemoryCopy(buffer + position + insertLength, m_buffer + position, length - position);
    buffer[size - 1] = '\0';
    ReleaseBuffer(m_size, m_buffer);
    m_buffer = buffer;
    m_size = size;
    return *this;
}

String& String::Erase(uint32_t position, uint32_t count) {
    const uint32_t length = GetLength();
    if (m_size == 0 || position >= length || count == 0) return *this;
    // Compared with the bytes left instead of adding position and count, which could wrap for a
    // count such as 0xFFFFFFFF.
    if (count > length - position) count = length - position;
    const uint32_t size = m_size - count;
    char* buffer = AllocateBuffer(size);
    if (buffer == nullptr) return *this;
    MemoryCopy(buffer, m_buffer, position);
    // Moves the tail up behind the kept head. Erasing 2 bytes at 1 from "abcde" keeps "a" and
    // copies 5 - 1 - 2 = 2 bytes from index 3, giving "ade".
    MemoryCopy(buffer + position, m_buffer + position + count, length - position - count);
    buffer[size - 1] = '\0';
    ReleaseBuffer(m_size, m_buffer);
    m_buffer = buffer;
    m_size = size;
    return *this;
}

String String::Left(uint32_t count) const {
    String result;
    const uint32_t length = GetLength();
    result.AppendBytes(count < length ? count : length, m_buffer);
    return result;
}

String String::Mid(uint32_t position, uint32_t count) const {
    String result;
    const uint32_t length = GetLength();
    if (position >= length) return result;
    // The count is cut to what follows the position, so a caller may pass a huge count to mean the
    // rest of the text.
    if (count > length - position) count = length - position;
    result.AppendBytes(count, m_buffer + position);
    return result;
}

String operator+(const String& first, const String& second) {
    String result(first);
    result += second;
    return result;
}

// --- Comparison ---

int32_t String::Compare(const String& other, bool caseSensitive) const {
    // strcmp promises only the sign of its answer, so callers must not expect exactly -1 or 1. It
    // also stops at the first zero byte.
    if (caseSensitive) return std::strcmp(GetBuffer(), other.GetBuffer());
    const uint32_t length = GetLength();
    const uint32_t otherLength = other.GetLength();
    const uint32_t common = length < otherLength ? length : otherLength;
    for (uint32_t i = 0; i < common; ++i) {
        // Compared as signed bytes, so a folded byte of 0x80 or above sorts before ASCII, whereas
        // strcmp, comparing unsigned bytes, puts it after.
        const int8_t a = static_cast<int8_t>(TextToUpper(m_buffer[i]));
        const int8_t b = static_cast<int8_t>(TextToUpper(other.m_buffer[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (length == otherLength) return 0;
    // When one text begins the other, the longer one is greater: "ab" against "abc" gives -1.
    return length > otherLength ? 1 : -1;
}

namespace {

// The shared rules of BeginsWith and EndsWith; atEnd compares the end of the text.
bool HasAffix(const String& text, const String& affix, bool atEnd) {
    const uint32_t size = text.GetSize();
    const uint32_t affixSize = affix.GetSize();
    // Equal sizes leave only full equality to test. The check for 0 comes first because unset
    // strings have nothing to compare.
    if (size == affixSize) return size == 0 || std::memcmp(text.GetBuffer(), affix.GetBuffer(), size) == 0;
    if (size < affixSize) return false;
    if (affixSize <= 1) return true;
    const uint32_t affixLength = affixSize - 1;
    // For "file.txt" and ".txt" the comparison at the end starts at 8 - 4 = 4. The closing zero of
    // the affix is left out, since at the beginning of a text other bytes follow.
    const char* start = text.GetBuffer() + (atEnd ? text.GetLength() - affixLength : 0);
    return std::memcmp(start, affix.GetBuffer(), affixLength) == 0;
}

}  // namespace

bool String::BeginsWith(const String& other) const { return HasAffix(*this, other, false); }
bool String::EndsWith(const String& other) const { return HasAffix(*this, other, true); }

bool String::Contains(const String& other) const {
    // An unset string is contained in everything, even in another unset one. Strings of equal size
    // can contain each other only by being equal, so strstr is kept for the longer case.
    if (other.m_size == 0) return true;
    if (m_size != other.m_size) {
        if (m_size < other.m_size) return false;
        return std::strstr(GetBuffer(), other.GetBuffer()) != nullptr;
    }
    return m_size <= 1 || std::memcmp(m_buffer, other.m_buffer, m_size) == 0;
}

bool String::EqualsText(const char* text) const {
    // Unset and empty strings, sizes 0 and 1, both equal null as well as "".
    if (m_size < 2) return text == nullptr || text[0] == '\0';
    if (text == nullptr) return false;
    return m_size == TextLength(text) + 1 && std::memcmp(m_buffer, text, m_size) == 0;
}

// --- Searching ---

uint32_t String::FindFrom(const char* text, uint32_t start, uint32_t end, bool caseSensitive, bool wholeWord,
                          bool backwards) const {
    const uint32_t textLength = TextLength(text);
    if (textLength == 0 || m_size <= 1 || start >= m_size) return kNotFound;
    const uint32_t length = m_size - 1;
    if (end == kEnd) end = length;
    // An end past the text fails a forward search, while a backward one starts from the end of the
    // text.
    if (end >= m_size) {
        if (!backwards) return kNotFound;
        end = length;
    }
    if (end < start || textLength > end - start) return kNotFound;
    // The last position at which the whole text still fits before end. For "bc" in "abcabc" it is
    // 6 - 2 = 4, which a backward search answers at once, while a forward one answers 1.
    const uint32_t last = end - textLength;
    uint32_t low = start;   // candidates left lie in [low, high]
    uint32_t high = last;
    while (low <= high) {
        uint32_t p;
        if (caseSensitive) {
            // The C library finds the first byte quickly; the rest is compared at each hit.
            const size_t span = high - low + 1;
            const void* hit = backwards ? memrchr(m_buffer + low, text[0], span)
                                        : std::memchr(m_buffer + low, text[0], span);
            if (hit == nullptr) return kNotFound;
            p = static_cast<uint32_t>(static_cast<const char*>(hit) - m_buffer);
        } else {
            p = backwards ? high : low;
        }
        uint32_t i = 0;
        while (i < textLength && TextBytesEqual(m_buffer[p + i], text[i], caseSensitive)) ++i;
        // A whole word has no letter or digit on either side. The byte before is checked even when
        // it lies before start, but the byte after only below end. Searching "concat cat" for
        // "cat" rejects position 3 because of the "n" before it and accepts 7.
        const bool accepted = i == textLength &&
                              !(wholeWord && ((p > 0 && TextIsAlnum(m_buffer[p - 1])) ||
                                              (p + textLength < end && TextIsAlnum(m_buffer[p + textLength]))));
        if (accepted) return p;
        if (backwards) {
            // Position 0 was the last candidate, and p - 1 would wrap to the largest number and
            // keep the loop going.
            if (p == 0) break;
            high = p - 1;
        } else {
            low = p + 1;
        }
    }
    return kNotFound;
}

uint32_t String::Find(const char* text, uint32_t start, uint32_t end, bool caseSensitive, bool wholeWord) const {
    return FindFrom(text, start, end, caseSensitive, wholeWord, false);
}

uint32_t String::FindLast(const char* text, uint32_t start, uint32_t end, bool caseSensitive,
                          bool wholeWord) const {
    return FindFrom(text, start, end, caseSensitive, wholeWord, true);
}

uint32_t String::FindFirstOf(const char* set, uint32_t start, uint32_t end, bool caseSensitive) const {
    const uint32_t setLength = TextLength(set);
    if (setLength == 0 || m_size <= 1 || start >= m_size) return kNotFound;
    // Here end is exclusive, and a value past the text is cut to its length.
    if (end == kEnd || end >= m_size) end = m_size - 1;
    for (uint32_t p = start; p < end; ++p) {
        if (IsInSet(m_buffer[p], set, setLength, caseSensitive)) return p;
    }
    return kNotFound;
}

uint32_t String::FindLastOf(const char* set, uint32_t start, uint32_t end, bool caseSensitive) const {
    const uint32_t setLength = TextLength(set);
    if (setLength == 0 || m_size <= 1 || start >= m_size) return kNotFound;
    // Unlike in FindFirstOf, end is inclusive: it names the last byte examined, by default the one
    // before the closing zero.
    if (end == kEnd || end >= m_size - 1) end = m_size - 2;
    if (end < start) return kNotFound;
    // The decrement follows the test, so the loop can reach index 0 without an unsigned wrap. In
    // "a/b/c" it begins at index 4 and finds the last slash at 3.
    for (uint32_t p = end + 1; p-- > start;) {
        if (IsInSet(m_buffer[p], set, setLength, caseSensitive)) return p;
    }
    return kNotFound;
}

// --- Trimming and paths ---

String& String::TrimLeft(const char* set) {
    const uint32_t setLength = TextLength(set);
    if (m_size <= 1 || setLength == 0) return *this;
    const uint32_t length = m_size - 1;
    uint32_t first = 0;
    while (first < length && IsInSet(m_buffer[first], set, setLength, true)) ++first;
    // The source lies inside this string's own buffer, which SetBytes allows. If every byte was in
    // the set the length is 0 and the string becomes empty.
    if (first > 0) SetBytes(m_buffer + first, length - first);
    return *this;
}

String& String::TrimRight(const char* set) {
    const uint32_t setLength = TextLength(set);
    if (m_size <= 1 || setLength == 0) return *this;
    uint32_t keep = m_size - 1;
    while (keep > 0 && IsInSet(m_buffer[keep - 1], set, setLength, true)) --keep;
    if (keep < m_size - 1) SetBytes(m_buffer, keep);
    return *this;
}

String String::GetFileName(bool emptyIfNone) const {
    const uint32_t slash = FindLastOf("/");
    if (slash == kNotFound) return emptyIfNone ? String() : *this;
    // For "a/b.txt" the slash is at 1, and 7 - 1 - 1 = 5 bytes follow it. A path that ends in a
    // slash has an empty file name.
    return Mid(slash + 1, GetLength() - slash - 1);
}

String String::GetDirectory(bool withoutSlash, bool emptyIfNone) const {
    const uint32_t slash = FindLastOf("/");
    if (slash == kNotFound) return emptyIfNone ? String() : *this;
    // "a/b" gives "a/", or "a" without the slash. For "/b" without the slash nothing is left, so
    // the root comes back as an empty string.
    return Left(withoutSlash ? slash : slash + 1);
}

bool String::SplitPath(String& directory, String& fileName, bool withoutSlash) const {
    const uint32_t slash = FindLastOf("/");
    // Both outputs stay untouched when there is no slash.
    if (slash == kNotFound) return false;
    // Built first: either output may be this String.
    String file = Mid(slash + 1, GetLength() - slash - 1);
    directory = Left(withoutSlash ? slash : slash + 1);
    fileName = static_cast<String&&>(file);
    return true;
}

String& String::NormalizePath() {
    if (m_size < 2) return *this;
    for (uint32_t i = 0; i + 1 < m_size; ++i) {
        if (m_buffer[i] == '\\') m_buffer[i] = '/';
    }
    // Tested after the conversion, so a trailing backslash counts too. One slash is removed:
    // "a\b\" becomes "a/b", and "/" alone becomes empty.
    if (m_buffer[m_size - 2] == '/') SetBytes(m_buffer, m_size - 2);
    return *this;
}

// --- Formatting and numbers ---

void String::Format(const char* format, ...) {
    if (format == nullptr) {
        Empty();
        return;
    }
    // Per call, so that threads never share it; vsnprintf cuts what does not fit.
    char area[kFormatAreaSize];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(area, sizeof(area), format, arguments);
    va_end(arguments);
    if (written <= 0) {
        Empty();
        return;
    }
    // vsnprintf answers the length the full text would have had, so a cut text needs the limit of
    // the area less its closing zero.
    const uint32_t length =
        static_cast<uint32_t>(written) < kFormatAreaSize ? static_cast<uint32_t>(written) : kFormatAreaSize - 1;
    // The text is stored only when formatting is complete, so an argument may point into this
    // string's own buffer.
    SetBytes(area, length);
}

bool String::ToBoolean(bool* out) const {
    // The sizes 5 and 6 count the closing zero, which is compared as well. Only these exact
    // lower-case words are accepted, and out keeps its value for anything else.
    if (m_size == 5 && std::memcmp(m_buffer, "true", 5) == 0) {
        if (out) *out = true;
        return true;
    }
    if (m_size == 6 && std::memcmp(m_buffer, "false", 6) == 0) {
        if (out) *out = false;
        return true;
    }
    return false;
}

bool String::ToFloat(float* out) const {
    if (m_size <= 1) return false;
    // Only a call with an output parses the number. Without one, the loop below checks which bytes
    // occur and not their order: "1-2" passes it, while the parser rejects it.
    if (out) return ParseFloat(m_buffer, m_size - 1, true, out);
    for (uint32_t i = 0; i + 1 < m_size; ++i) {
        const char c = m_buffer[i];
        if (!(c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

namespace {

// Digits of the base, accumulated as the C library's strtoul does on a 32-bit system: the magnitude
// saturates at 4294967295, and a negative value is the magnitude negated modulo 2^32 unless it saturated.
bool ParseUnsigned(const char* text, uint32_t length, bool allowMinus, uint32_t* out) {
    bool negative = false;
    uint32_t i = 0;
    uint32_t base = 10;
    // The prefix needs at least one digit after it and must stand first, so a sign cannot be
    // combined with it.
    if (length >= 3 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        i = 2;
    } else if (allowMinus && text[0] == '-') {
        negative = true;
        i = 1;
        if (length == 1) return false;
    }
    uint64_t value = 0;
    bool saturated = false;
    for (; i < length; ++i) {
        const uint32_t digit = TextDigitValue(text[i]);
        if (digit >= base) return false;
        // Needs 64 bits: the value is at most 0xFFFFFFFF before each step, so even times 16 plus a
        // digit it fits. After saturating, the loop goes on so that a wrong digit later in the
        // text is still refused.
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) {
            saturated = true;
            value = 0xFFFFFFFFu;
        }
    }
    uint32_t result = static_cast<uint32_t>(value);
    // "-5" becomes 4294967291, which ToInt reads back as -5. A saturated magnitude stays
    // 4294967295 whatever its sign.
    if (negative && !saturated) result = 0u - result;
    if (out) *out = result;
    return true;
}

}  // namespace

bool String::ToUInt(uint32_t* out) const {
    if (m_size <= 1) return false;
    // A minus sign is refused here, whereas ToInt allows it.
    return ParseUnsigned(m_buffer, m_size - 1, false, out);
}

bool String::ToInt(int32_t* out) const {
    if (m_size <= 1) return false;
    uint32_t value;
    if (!ParseUnsigned(m_buffer, m_size - 1, true, &value)) return false;
    // The same 32 bits are reinterpreted without a range check: "3000000000" gives -1294967296.
    if (out) *out = static_cast<int32_t>(value);
    return true;
}

bool ParseFloat(const char* text, uint32_t length, bool strict, float* out) {
    // Set first, so every refusal below leaves 0 in the output.
    if (out) *out = 0.0f;
    if (length == 0 || text == nullptr) return false;
    uint32_t i = 0;
    if (!strict) {
        while (i < length && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
        // Outside strict mode a blank text is a valid 0.
        if (i == length || text[i] == '\0') return true;
    }
    long double value = 0;
    long double scale = 10;
    int32_t exponent = 0;
    bool negative = false;
    bool negativeExponent = false;
    bool inExponent = false;
    bool fraction = false;
    // The range ends early at a zero byte: callers pass a fixed length over shorter texts.
    for (; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '+') continue;
        if (c == '-') {
            if (inExponent) {
                negativeExponent = true;
            } else if (value != 0) {
                // A minus after a nonzero value is an error in both modes, so "5-3" is refused
                // instead of being read as 5.
                return false;
            } else {
                negative = true;
            }
        } else if (c == '.') {
            // Each later digit first shrinks the scale to a tenth: in "1.25" the 2 counts about
            // 0.1 and the 5 about 0.01.
            scale = 1;
            fraction = true;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (inExponent) {
                // Far beyond the float range already; kept bounded so that it cannot overflow.
                if (exponent < 100000) exponent = exponent * 10 + digit;
            } else if (fraction) {
                scale = scale * 0.1f;
                value = value + scale * digit;
            } else {
                value = value * 10 + digit;
            }
        } else if (c == 'e' || c == 'E') {
            inExponent = true;
            if (exponent < 100000) exponent = exponent * 10;
        } else if (strict) {
            return false;
        } else {
            // Outside strict mode a foreign byte ends the number and what was read so far counts:
            // "12px" gives 12.
            break;
        }
    }
    // Rounded to single precision; beyond the float range it is infinity, never an undefined conversion.
    float result = value > 3.40282346638528859812e+38L ? HUGE_VALF : static_cast<float>(value);
    // The exponent is applied after the rounding to single precision: "25e-1" is 25 times 10 to
    // the power of -1, about 2.5.
    if (inExponent) {
        // 0 stays 0 even when the power overflows to infinity.
        const float power = static_cast<float>(negativeExponent ? -exponent : exponent);
        if (result != 0.0f) result = powf(10.0f, power) * result;
    }
    if (out) *out = negative ? -result : result;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
