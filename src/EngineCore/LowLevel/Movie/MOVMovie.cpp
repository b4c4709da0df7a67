// The movie resource: creation, opening its Ogg file from the pack or from outside it, and the playback
// flags.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// An Ogg page header: capture pattern, version, header type, granule position (8), serial number (4),
// sequence number (4), checksum (4), segment count; the segment table follows.
constexpr uint8_t kOggCapturePattern[4] = {'O', 'g', 'g', 'S'};
constexpr uint32_t kOggVersionOffset = 4;
constexpr uint32_t kOggHeaderTypeOffset = 5;
constexpr uint32_t kOggSegmentCountOffset = 26;
constexpr uint32_t kOggPageHeaderSize = 27;
constexpr uint8_t kOggBeginsStream = 0x02;

constexpr char kFileURLPrefix[] = "file://";
constexpr uint32_t kFileURLPrefixLength = sizeof(kFileURLPrefix) - 1;

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool MOVMovie::Create(Resource** out) {
    return CreateResourceOf<MOVMovie>(out, kMemoryTagMovies, "Not enough memory to allocate movie");
}

MOVMovie::StreamStart MOVMovie::CheckStreamStart(const uint8_t* bytes, uint32_t size) {
    const uint32_t patternBytes = size < sizeof(kOggCapturePattern) ? size : sizeof(kOggCapturePattern);
    if (patternBytes > 0 && std::memcmp(bytes, kOggCapturePattern, patternBytes) != 0) return kStreamRefused;
    if (size > kOggVersionOffset && bytes[kOggVersionOffset] != 0) return kStreamRefused;
    if (size > kOggHeaderTypeOffset && (bytes[kOggHeaderTypeOffset] & kOggBeginsStream) == 0) return kStreamRefused;
    if (size < kOggPageHeaderSize) return kStreamIncomplete;
    if (size - kOggPageHeaderSize < bytes[kOggSegmentCountOffset]) return kStreamIncomplete;
    return kStreamStart;
}

MOVMovie::MOVMovie()
    : Resource(kResourceTypeMovie),
      m_flags(kInitialFlags),
      m_playbackProgress(0.0f),
      m_vorbisHeaderCount(0),
      m_audioChannelCount(0),
      m_audioSampleRate(0),
      m_isAudioStreamActive(false) {}

MOVMovie::~MOVMovie() { CloseStream(); }

// --- Resource operations ---

bool MOVMovie::Load() {
    SetLocked(true);
    const bool isOpened = OpenStream(String());
    if (isOpened) {
        SetModified(false);
    } else {
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s'", GetName().GetBuffer());
    }
    SetLocked(false);
    return isOpened;
}

bool MOVMovie::LoadAndNotify() {
    CloseStream();
    if (!Load()) return false;
    return OnLoaded();
}

bool MOVMovie::Save(const String& /*targetPath*/) { return false; }

// --- Opening ---

bool MOVMovie::OpenExternal(const String& name) {
    const uint32_t length = name.GetLength();
    const char* text = name.GetBuffer();
    if (length <= 3 || text[length - 4] != '.') return false;
    if (ToLower(text[length - 3]) != 'o' || ToLower(text[length - 2]) != 'g' || ToLower(text[length - 1]) != 'g') {
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s' : unsupported file extension.", text);
        return false;
    }
    String path;
    if (name.BeginsWith(String::Wrap(kFileURLPrefix))) {
        path = name.Mid(kFileURLPrefixLength, String::kEnd);
    } else {
        path = Kernel::GetInstance()->GetHomePath();
        path += name;
    }
    if (!OpenStream(path)) {
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s'", text);
        return false;
    }
    m_externalPath = path;
    return true;
}

bool MOVMovie::OpenStream(const String& path) {
    CloseStream();
    const bool isOpened = path.IsEmpty() ? OpenFile(m_file, true)
                                         : m_file.OpenForLoad(path.GetBuffer(), true, "", false, true);
    if (!isOpened) return false;
    // The file manager's worker may be appending to a streamed file.
    m_file.Lock(true);
    const Buffer& content = m_file.GetConstBuffer();
    const StreamStart start = CheckStreamStart(content.GetData(), content.GetSize());
    const bool isArriving = (m_file.GetSourceFlags() & File::kSourceStreamed) != 0;
    m_file.Lock(false);
    if (start == kStreamStart) return true;
    if (start == kStreamIncomplete && isArriving) {
        m_flags |= kOpenPending;
        return true;
    }
    CloseStream();
    return false;
}

void MOVMovie::CloseStream() {
    LockAudioSamples();
    ClearAudioSamples();
    UnlockAudioSamples();
    m_file.Close();
    m_flags &= ~static_cast<uint32_t>(kOpenPending);
    m_playbackProgress = 0.0f;
}

// --- Sound track ---

void MOVMovie::ClearAudioSamples() {
    m_audioSamples.Clear(false);
    m_isAudioStreamActive = false;
}

void MOVMovie::SetAudioFormat(uint32_t headerCount, int32_t channelCount, int32_t sampleRate) {
    m_vorbisHeaderCount = headerCount;
    m_audioChannelCount = channelCount;
    m_audioSampleRate = sampleRate;
}

bool MOVMovie::QueueAudioSamples(const int16_t* samples, uint32_t count) {
    LockAudioSamples();
    const bool isQueued = count <= UINT32_MAX / sizeof(int16_t) &&
                          m_audioSamples.AddData(count * static_cast<uint32_t>(sizeof(int16_t)), samples);
    if (isQueued && count != 0) m_isAudioStreamActive = true;
    UnlockAudioSamples();
    return isQueued;
}

// --- Playback ---

bool MOVMovie::Play() {
    m_flags &= ~static_cast<uint32_t>(kPaused | kNotStarted);
    return true;
}

void MOVMovie::Pause() {
    m_flags = (m_flags | kPaused) & ~static_cast<uint32_t>(kNotStarted);
}

void MOVMovie::Stop() {
    m_flags = (m_flags | kPaused | kRewind) & ~static_cast<uint32_t>(kNotStarted);
}

}  // namespace EngineCore
}  // namespace Nalvora
