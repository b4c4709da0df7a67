// The engine's text type: a byte count and a buffer that holds it, with its comparisons, searches, paths,
// formatting, number parsing, patterns and URL, HTML and UTF-8 conversions.
//
// Memory contract: the empty String is {0, null} and holds nothing. Any other String owns one buffer for at
// least its `size` bytes (the text and its terminating zero) from StringManager::AllocBuffer, which pools
// buffers of up to 256 bytes under kMemoryTagStrings and takes larger ones from the heap with their size in
// front, and returned with FreeBuffer and the String's size. A pool slot keeps a text whose new size lies in the
// slot's size class (an append, an assignment, a trim), where only the new bytes are written; leaving the class
// moves the text to a buffer of its new size. Past the pooled sizes an append that does not fit moves the text to
// a heap buffer half as large again as the old text, so that appending N bytes one at a time copies O(N) bytes;
// a heap buffer keeps any text that fits it, but for one shrunk below a quarter of it. Copies, insertions and
// erasures take buffers of exactly their size. Strings are relocated bitwise by the containers; no operation
// keeps a pointer to a String.
//
// Threads: any thread may use Strings, one String on one thread at a time. Formatting works in a 2048-byte
// area on the caller's stack, so no operation shares state between calls.
//
// Text is bytes: values above 127 carry no meaning except where UTF-8 is named. Positions are byte indices;
// kNotFound (0xFFFFFFFF) means not found, and an end position of kEnd means the end of the text. Positions
// and counts given to the editing operations are clamped to the text, so that no call reads or writes
// outside the buffer.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

class WrappedString;

class String {
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    // Bytes of the formatting area, terminating zero included: Format cuts longer results to 2047 characters.
    static constexpr uint32_t kFormatAreaSize = 2048;

    // --- Construction, assignment, destruction ---
    String() : m_size(0), m_buffer(nullptr) {}
    // Null or "" give the empty String. Inline, so that the length of a literal is taken at compile time.
    String(const char* text) : m_size(0), m_buffer(nullptr) {
        if (text != nullptr && __builtin_constant_p(__builtin_strlen(text))) {
            SetBytes(text, static_cast<uint32_t>(__builtin_strlen(text)));
        } else {
            SetText(text);
        }
    }
    String(const String& other);
    String(String&& other) noexcept : m_size(other.m_size), m_buffer(other.m_buffer) {
        other.m_size = 0;
        other.m_buffer = nullptr;
    }
    // Decimal text, with a minus sign for negative values (-2147483648 included).
    explicit String(int32_t value);
    // Digits in the radix (2 to 36), lower-case letters above 9; any other radix gives the empty String.
    String(uint32_t value, uint8_t radix);
    // The C library's "%f" text (six decimals).
    explicit String(float value);
    ~String() { Empty(); }

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    // Null or "" empty the String. The text may lie inside this String's own buffer.
    String& operator=(const char* text);
    // The contents become `length` bytes and a zero (length 0 gives the empty String); the bytes may lie
    // inside this String. Inline when the length stays the same: the bytes are copied over the old ones.
    void AssignBytes(const char* bytes, uint32_t length) {
        if (m_size > 1 && length == m_size - 1) {
            MoveTextBytes(m_buffer, bytes, length);
            m_buffer[length] = '\0';
            return;
        }
        SetBytes(bytes, length);
    }

    // Frees the buffer; size 0.
    void Empty() {
        if (m_size != 0) ReleaseBuffer(m_size, m_buffer);
        m_buffer = nullptr;
        m_size = 0;
    }

    // A read-only String over caller text that it neither copies nor frees (size strlen + 1, or 0 for null).
    // Use it where a `const String&` is wanted: `Lookup(String::Wrap(name))`. The text must outlive it.
    static WrappedString Wrap(const char* text);

    // --- Access ---
    // Bytes including the terminating zero; 0 for the empty String, 1 for a String whose text was erased.
    uint32_t GetSize() const { return m_size; }
    uint32_t GetLength() const { return m_size > 0 ? m_size - 1 : 0; }
    // The text; "" for the empty String (never null).
    const char* GetBuffer() const { return m_buffer ? m_buffer : ""; }
    // True for sizes 0 and 1.
    bool IsEmpty() const { return m_size <= 1; }

    // --- Concatenation and editing ---
    String& operator+=(const String& other);  // other may be this String
    // Inline, so that the length of a literal is known at compile time.
    String& operator+=(const char* text) { return Append(text); }
    String& operator+=(char byte);            // any byte, zero included
    String& Append(const char* text) {
        if (text != nullptr && __builtin_constant_p(__builtin_strlen(text))) {
            Splice(GetLength(), text, static_cast<uint32_t>(__builtin_strlen(text)));
        } else {
            AppendText(text);
        }
        return *this;
    }
    // Appends exactly count bytes (zeros included) and a terminating zero; nothing when bytes is null, count
    // is 0 or the first byte is zero.
    String& AppendBytes(uint32_t count, const void* bytes);
    // Inserts the other text before position (clamped to the length); other may be this String.
    String& Insert(const String& other, uint32_t position);
    // Removes count bytes at position (both clamped to the text); erasing everything leaves size 1.
    String& Erase(uint32_t position, uint32_t count);
    // Room for a text of `length` bytes past the pooled sizes, so that appends up to that length write in place
    // (one buffer for a text built by many appends); the text stays, and the empty String becomes size 1. Nothing
    // for lengths whose buffers are pooled (appends move through the slot classes), nor when the heap is exhausted.
    void Reserve(uint32_t length);
    // The first count bytes (clamped to the length).
    String Left(uint32_t count) const;
    // count bytes from position (both clamped to the text).
    String Mid(uint32_t position, uint32_t count) const;

    // --- Comparison ---
    // Case-sensitive: strcmp of the texts. Otherwise the common prefix compared after upper-casing (C locale),
    // bytes taken as signed (128-255 sort before ASCII), then the longer String is greater; -1, 0 or 1.
    int32_t Compare(const String& other, bool caseSensitive = true) const;
    bool BeginsWith(const String& other) const;
    bool EndsWith(const String& other) const;
    bool Contains(const String& other) const;
    // True when the texts are equal; an empty String equals null and "".
    bool EqualsText(const char* text) const;

    // --- Searching (byte positions; kNotFound when absent) ---
    // First occurrence lying wholly inside [start, end). An end past the length finds nothing. wholeWord
    // rejects an occurrence with an alphanumeric byte just before it or just after it (inside the range).
    uint32_t Find(const char* text, uint32_t start = 0, uint32_t end = kEnd, bool caseSensitive = true,
                  bool wholeWord = false) const;
    // Last occurrence inside [start, end), an end past the length being clamped to it.
    uint32_t FindLast(const char* text, uint32_t start = 0, uint32_t end = kEnd, bool caseSensitive = true,
                      bool wholeWord = false) const;
    // First position in [start, end) holding a byte of the set.
    uint32_t FindFirstOf(const char* set, uint32_t start = 0, uint32_t end = kEnd,
                         bool caseSensitive = true) const;
    // Last position from end (kEnd or past the length: the last character) down to start, both inclusive.
    uint32_t FindLastOf(const char* set, uint32_t start = 0, uint32_t end = kEnd,
                        bool caseSensitive = true) const;

    // --- Trimming and paths ("/" is the only separator) ---
    // Remove the longest prefix / suffix made of bytes of the set; all of them leaves the empty String.
    String& TrimLeft(const char* set);
    String& TrimRight(const char* set);
    // Text after the last "/"; without one, the empty String (emptyIfNone) or a copy of the whole.
    String GetFileName(bool emptyIfNone = false) const;
    // Text before the last "/", with that slash unless withoutSlash; without one, as GetFileName.
    String GetDirectory(bool withoutSlash = false, bool emptyIfNone = false) const;
    // Both parts at the last "/"; false, outputs untouched, when empty or without "/".
    bool SplitPath(String& directory, String& fileName, bool withoutSlash = false) const;
    // Every "\" becomes "/", then one trailing "/" is dropped ("/" alone becomes empty).
    String& NormalizePath();

    // --- Formatting and numbers ---
    // This String becomes the C library's formatted text, cut to kFormatAreaSize - 1 characters. Arguments may
    // point into this String.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Exactly "true" or "false" (case matters); false and out untouched otherwise.
    bool ToBoolean(bool* out) const;
    // The whole text as a number (ParseFloat, strict). Without out, only whether every byte is one of
    // "+-.0123456789eE".
    bool ToFloat(float* out) const;
    // Decimal digits, or "0x" and hexadecimal digits; the value saturates at 4294967295.
    bool ToUInt(uint32_t* out) const;
    // As ToUInt, with an optional "-" before decimal digits; the 32-bit pattern is stored as signed.
    bool ToInt(int32_t* out) const;

    // --- Patterns ---
    // The text from start to its end matches the pattern, in which "*" stands for any run of bytes. An empty
    // String matches nothing, not even "*".
    bool MatchesWildcard(const char* pattern, uint32_t start = 0, bool caseSensitive = true) const;
    // First match of a script-style pattern (classes %a %c %d %l %p %s %u %w %x %z, sets, the repetitions
    // * + - ?, %b, %f with a set or a parenthesised look-behind, captures, back-references, ^ and $) that
    // starts in [start, end]; the subject is the text from position 0 to end. On success matchStart and
    // matchEnd get the match and the position just past it; otherwise they are untouched. A malformed
    // pattern logs a warning and finds nothing.
    bool FindPattern(const char* pattern, uint32_t& matchStart, uint32_t& matchEnd, uint32_t start = 0,
                     uint32_t end = kEnd) const;

    // --- Replacement and conversions (in place) ---
    // Replaces the non-overlapping occurrences of find, left to right. With checkNeighbours and a non-empty
    // neighbour set, an occurrence touching a byte of the set is kept.
    void Replace(const String& find, const String& replacement, bool checkNeighbours = false,
                 const String& neighbours = String());
    void ReplaceChar(char from, char to);
    void Reverse();
    // Letters and digits stay, a space becomes "+", every other byte "%XX".
    void EncodeURL();
    // "+" becomes a space and "%XX" its byte ("%00" is dropped); other "%" stay.
    void DecodeURL();
    // Every second space of a run becomes "&#160;"; other bytes from 33 up become "&#N;" (one reference per
    // UTF-8 character); letters, digits and control bytes stay.
    void EncodeHTML();
    // Numeric references and the named entities become bytes (numbers from 255 up as UTF-8).
    void DecodeHTML();
    // A copy in which every code point written in the pattern's notation (literal text around exactly one
    // integer conversion, such as "&#%d;" or "\\u%4x") becomes its UTF-8 bytes. Any other pattern is refused
    // with a warning and gives an unchanged copy.
    String EncodeUTF8(const char* pattern) const;

private:
    friend class WrappedString;

    // Takes a buffer of `size` bytes (size > 0); null when the heap is exhausted.
    static char* AllocateBuffer(uint32_t size);
    static void ReleaseBuffer(uint32_t size, char*& buffer);
    // SetBytes and Splice with the length of a zero-terminated text measured here (null: length 0).
    void SetText(const char* text);
    void AppendText(const char* text);
    // Whether the buffer can take `size` bytes in place: the same size, a pool slot whose class the new size
    // stays in (so that the size it is freed with still names its class), or a heap buffer that holds them,
    // shrunk to no less than a quarter of it (so that a large buffer does not stay behind a short text).
    bool CanResizeInPlace(uint32_t size) const;
    // Replaces the contents with `length` bytes and a zero (length 0 gives the empty String). The bytes may
    // lie inside this String: the old buffer is released after the copy.
    void SetBytes(const char* bytes, uint32_t length);
    // This String becomes its own bytes [0, keep) followed by `length` bytes and a zero.
    void Splice(uint32_t keep, const char* bytes, uint32_t length);
    uint32_t FindFrom(const char* text, uint32_t start, uint32_t end, bool caseSensitive, bool wholeWord,
                      bool backwards) const;

    uint32_t m_size;
    char* m_buffer;
};

static_assert(sizeof(String) == 2 * sizeof(void*), "String must stay a byte count and a pointer");

// A new String: a copy of the first with the second appended.
String operator+(const String& first, const String& second);

// Reads a decimal number from the first `length` bytes of text (stopping at a zero byte): "+" is ignored,
// "-" negates (or fails after a digit), each "." restarts the fraction scale, "e" starts the exponent.
// Unless strict, leading blanks are skipped and reading stops at another byte (an all-blank range gives 0);
// strict fails on any other byte. out is set to 0 first. False for a null text or a length of 0.
bool ParseFloat(const char* text, uint32_t length, bool strict, float* out);

// Read-only String over caller text (String::Wrap); the text is forgotten, never freed, on destruction.
class WrappedString {
public:
    explicit WrappedString(const char* text);
    ~WrappedString() {
        m_string.m_size = 0;
        m_string.m_buffer = nullptr;
    }
    WrappedString(const WrappedString&) = delete;
    WrappedString& operator=(const WrappedString&) = delete;

    operator const String&() const { return m_string; }
    const String& Get() const { return m_string; }

private:
    String m_string;
};

}  // namespace EngineCore
}  // namespace Nalvora
