// The KXBIN frame splitter (KXBINRequest::FindFrame walking a receive buffer) on 100,000 frames of 40 bytes
// whose magics are mixed at random, beside a bare splitter that finds the earliest of the two magics with
// glibc's memmem and reads the same header fields and bounds; and the splitter on 200,000 frames beside
// itself twice on 100,000, which shows that twice the frames take twice the time.
#include <cstring>
#include <random>
#include <vector>

#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "PairedBench.h"

using Nalvora::ClientCore::KXBINFrame;
using Nalvora::ClientCore::KXBINRequest;
using Nalvora::ClientCore::kKXBINFrameFound;

namespace {

constexpr uint32_t kFrameSize = 40;
constexpr uint32_t kPayload = kFrameSize - 17;

void PutU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Control, AI message and voice frames in turn, each with "KMN3" or "KMS3" at random.
std::vector<uint8_t> MakeFrames(uint32_t count) {
    std::vector<uint8_t> bytes(size_t(count) * kFrameSize, 0);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* frame = bytes.data() + size_t(i) * kFrameSize;
        std::memcpy(frame, (random() & 1) != 0 ? "KMN3" : "KMS3", 4);
        static const uint8_t kLetters[] = {'S', 'M', 'N'};
        frame[4] = kLetters[i % 3];
        PutU32(frame + 5, kPayload);
        PutU32(frame + 9, i);
        PutU32(frame + 13, 256);
        if (frame[4] == 'M') {
            const uint16_t size = kPayload - 2;
            std::memcpy(frame + 17, &size, 2);
            frame[19] = 17;
        } else if (frame[4] == 'N') {
            PutU32(frame + 17, kPayload - 8);
            PutU32(frame + 21, (1u << 16) | 8000);
        }
    }
    return bytes;
}

const std::vector<uint8_t>& Frames(uint32_t count) {
    static const std::vector<uint8_t> small = MakeFrames(100000);
    static const std::vector<uint8_t> large = MakeFrames(200000);
    return count == 100000 ? small : large;
}

// The engine's splitter over the bytes: the frames found (each one's ids summed so nothing is left out).
uint64_t SplitWithEngine(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    KXBINFrame frame;
    uint32_t position = 0;
    const uint32_t size = uint32_t(bytes.size());
    while (KXBINRequest::FindFrame(bytes.data(), size, position, frame) == kKXBINFrameFound) {
        sum += frame.a + frame.letter;
        position = frame.end;
    }
    return sum;
}

// A bare splitter: the earliest magic by memmem, the header read with memcpy, the same bounds.
uint64_t SplitWithMemmem(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t position = 0;
    while (position < size) {
        const void* n = memmem(data + position, size - position, "KMN3", 4);
        const size_t searchS = n != nullptr ? static_cast<const uint8_t*>(n) - data + 4 - position : size - position;
        const void* s = memmem(data + position, searchS, "KMS3", 4);
        const uint8_t* magic = static_cast<const uint8_t*>(s != nullptr ? s : n);
        if (magic == nullptr || size_t(data + size - magic) < 17) break;
        uint32_t length;
        uint32_t a;
        std::memcpy(&length, magic + 5, 4);
        std::memcpy(&a, magic + 9, 4);
        if (length > KXBINRequest::kMaxFramePayload || size_t(data + size - magic) - 17 < length) break;
        const uint8_t* payload = magic + 17;
        if (magic[4] == 'N') {
            uint32_t count;
            std::memcpy(&count, payload, 4);
            if (length < 8 || count > length - 8) break;
        } else if (magic[4] == 'M' || magic[4] == 'B' || magic[4] == 'C') {
            uint16_t record;
            std::memcpy(&record, payload, 2);
            if (length < 3 || uint32_t(record) + 2 > length) break;
        }
        sum += a + magic[4];
        position = size_t(payload - data) + length;
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (SplitWithEngine(Frames(100000)) != SplitWithMemmem(Frames(100000))) return 1;
    PairedBench::Add(PairedBench::AtMost("KXBIN frame splitting", "100,000 frames of 40 B", "glibc memmem splitter", 1.2),
                     [] {
                         return PairedBench::MakeSides(
                             [] { benchmark::DoNotOptimize(SplitWithEngine(Frames(100000))); },
                             [] { benchmark::DoNotOptimize(SplitWithMemmem(Frames(100000))); });
                     });
    PairedBench::Add(PairedBench::AtMost("KXBIN frame splitting", "200,000 frames of 40 B", "itself on 100,000 twice", 1.2),
                     [] {
                         return PairedBench::MakeSides(
                             [] { benchmark::DoNotOptimize(SplitWithEngine(Frames(200000))); },
                             [] {
                                 benchmark::DoNotOptimize(SplitWithEngine(Frames(100000)));
                                 benchmark::DoNotOptimize(SplitWithEngine(Frames(100000)));
                             });
                     });
    return PairedBench::PairedMain(argc, argv);
}
