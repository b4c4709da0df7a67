// Helpers of the sound tests and benchmarks: OpenAL's output chosen by environment, test signals as raw
// PCM and as Ogg Vorbis files, and a reader of the 16-bit WAV files OpenAL's wave output writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCore/External/OggVorbisEncoder.h"

namespace SoundTestSupport {

typedef std::vector<uint8_t> Bytes;

constexpr double kPi = 3.14159265358979323846;

// OpenAL Soft reads its configuration once per process, at its first use: call before anything opens it.
inline void UseNullOutput() { setenv("ALSOFT_DRIVERS", "null", 0); }

// `count` mono 16-bit samples of a sine at `frequency` and `amplitude` (0..1).
inline std::vector<int16_t> Sine(double frequency, uint32_t rate, uint32_t count, double amplitude) {
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(2.0 * kPi * frequency * i / rate)));
    }
    return samples;
}

// An Ogg Vorbis file of `count` mono samples of a quiet 440 Hz sine, which decodes to exactly count x 2 bytes.
inline Bytes EncodeOggSine(uint32_t rate, uint32_t count) {
    return TestFixtures::EncodeOggVorbis(1, long(rate), long(count), 0.1f, [rate](int, long index) {
        return 0.25f * float(std::sin(2.0 * kPi * 440.0 * double(index) / rate));
    });
}

// One link of a chained Ogg Vorbis file: `samples` samples of a quiet 440 Hz sine in every channel.
struct OggLink {
    int channels;
    long rate;
    long samples;
};

// The links encoded one after the other (each a stream of its own serial number), as a chained file.
inline Bytes EncodeChainedOgg(const std::vector<OggLink>& links) {
    Bytes file;
    int serial = 1;
    for (const OggLink& link : links) {
        const long rate = link.rate;
        const Bytes part = TestFixtures::EncodeOggVorbis(link.channels, rate, link.samples, 0.1f, [rate](int, long index) {
            return 0.25f * float(std::sin(2.0 * kPi * 440.0 * double(index) / rate));
        }, serial++);
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}

// The samples the links decode to in the first link's rate.
inline uint32_t ChainedFrames(const std::vector<OggLink>& links) {
    uint64_t frames = 0;
    for (const OggLink& link : links) frames += (uint64_t(link.samples) * links[0].rate + link.rate - 1) / link.rate;
    return uint32_t(frames);
}

// The 16-bit samples of a WAV file (channels interleaved); empty when it is not one.
struct WaveFile {
    uint32_t rate = 0;
    uint32_t channelCount = 0;
    std::vector<int16_t> samples;
};

inline WaveFile ReadWave(const std::string& path) {
    WaveFile wave;
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return wave;
    }
    auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t at = 12;
    uint32_t bits = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            wave.channelCount = uint32_t(bytes[body + 2]) | uint32_t(bytes[body + 3]) << 8;
            wave.rate = u32(body + 4);
            bits = uint32_t(bytes[body + 14]) | uint32_t(bytes[body + 15]) << 8;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && bits == 16) {
            // The writer may leave the data size unset while it writes: take what is there.
            const size_t end = size != 0 && body + size <= bytes.size() ? body + size : bytes.size();
            for (size_t i = body; i + 1 < end; i += 2) {
                wave.samples.push_back(static_cast<int16_t>(uint16_t(bytes[i]) | uint16_t(bytes[i + 1]) << 8));
            }
            return wave;
        }
        at = body + size + (size & 1);
    }
    return wave;
}

// The first channel's samples of a wave read by ReadWave.
inline std::vector<int16_t> LeftChannel(const WaveFile& wave) {
    std::vector<int16_t> left;
    if (wave.channelCount == 0) return left;
    left.reserve(wave.samples.size() / wave.channelCount);
    for (size_t i = 0; i < wave.samples.size(); i += wave.channelCount) left.push_back(wave.samples[i]);
    return left;
}

// The first stretch of `length` samples (at `rate` a second) from `from` on whose four quarters each hold the
// frequency within 5% (by their zero crossings) and pass 1000 at their peak, so that a stretch across a tone's onset
// does not count; the samples' count when there is none.
inline size_t FindTone(const std::vector<int16_t>& left, uint32_t rate, size_t from, double frequency, size_t length) {
    const size_t quarter = length / 4;
    for (size_t start = from; start + length <= left.size(); start += quarter) {
        bool isTone = true;
        for (size_t part = start; part < start + 4 * quarter && isTone; part += quarter) {
            int crossings = 0;
            int peak = 0;
            for (size_t i = part + 1; i < part + quarter; ++i) {
                crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
                const int magnitude = std::abs(int(left[i]));
                peak = magnitude > peak ? magnitude : peak;
            }
            const double heard = crossings / 2.0 / (double(quarter) / rate);
            isTone = peak > 1000 && std::fabs(heard - frequency) < frequency * 0.05;
        }
        if (isTone) return start;
    }
    return left.size();
}

}  // namespace SoundTestSupport
