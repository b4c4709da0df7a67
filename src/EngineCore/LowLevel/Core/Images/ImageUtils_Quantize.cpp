// Colour quantization: the image records, the 16-way colour tree with its node pool, pruning to a colour
// count, palette definition, closest-colour and error-diffusion mapping, and the quantize entry points.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <algorithm>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// Byte of the source pixel that becomes c0, c1, c2, c3 in each layout (-1: 255).
const int kLayoutBytes[4][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};

const char kNodeFailure[] = "Unable to quantize image,Memory allocation failed";
const char kDitherFailure[] = "Unable to dither image,Memory allocation failed";

// Child index of colour c under a node: bit 0 for c3, 1 for c2, 2 for c1, 3 for c0, set when the channel
// is above the node's split value.
inline uint32_t ChildIndex(const QuantizerNode* node, const uint8_t c[4]) {
    // The test is strict, so a channel equal to the split value goes to the lower child. With all
    // four splits at 128, colour (200, 100, 128, 255) sets 8 for c0 and 1 for c3, which gives
    // child 9. Classify and FindDeepestNode both choose the path here, so a colour is looked up
    // along the path it was stored on.
    return (c[3] > node->mid[3] ? 1u : 0u) | (c[2] > node->mid[2] ? 2u : 0u) | (c[1] > node->mid[1] ? 4u : 0u) |
           (c[0] > node->mid[0] ? 8u : 0u);
}

// Bit of channel k in a child index.
inline uint32_t ChannelBit(int k) { return 8u >> k; }

// A node block: kNodesPerBlock nodes, then the pointer to the block allocated before it.
constexpr uint32_t kNodeBlockSize = QuantizerCube::kNodesPerBlock * sizeof(QuantizerNode) + sizeof(uint8_t*);

// The link sits behind the last node, so FreeNodes can walk from the newest block to the oldest
// without a separate list.
inline uint8_t*& PreviousBlock(uint8_t* block) {
    return *reinterpret_cast<uint8_t**>(block + QuantizerCube::kNodesPerBlock * sizeof(QuantizerNode));
}

}  // namespace

// --- Images ---

QuantizerImage::QuantizerImage()
    : m_height(0), m_width(0), m_pixelCount(0), m_pixels(nullptr), m_indices(nullptr), m_palette(nullptr),
      m_paletteSize(0), m_missingPixels(false) {}

QuantizerImage::QuantizerImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                               uint32_t layout)
    : QuantizerImage() {
    // The delegated default constructor has already set m_pixels to null, which matters because
    // SetPixels frees the old block first.
    SetPixels(pixels, width, height, stride, layout);
}

QuantizerImage::~QuantizerImage() {
    FreeBlock(m_pixels);
    FreeBlock(reinterpret_cast<uint8_t*>(m_indices));
    FreeBlock(m_palette);
}

// The stride is the byte distance from one pixel to the next, not from row to row, so the source
// rows must follow each other without padding. Indices and palette of an earlier run stay in place
// until Assign replaces them.
bool QuantizerImage::SetPixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                               uint32_t layout) {
    FreeBlock(m_pixels);
    m_pixels = nullptr;
    // The size is recorded even when taking the pixels fails. m_pixelCount stays 0 in that case,
    // so the count and not the size tells whether there are pixels to read.
    m_width = width;
    m_height = height;
    const uint64_t count = static_cast<uint64_t>(width) * height;
    m_pixelCount = 0;
    m_missingPixels = false;
    // An empty image is a success and is not marked as missing. One with a size but no usable
    // source sets m_missingPixels, which QuantizeImages turns into a false answer.
    if (count == 0) return true;
    if (pixels == nullptr || layout > kQuantizerLayoutBGR || count * 4 > UINT32_MAX ||
        (m_pixels = AllocateBlock(static_cast<uint32_t>(count * 4))) == nullptr) {
        m_missingPixels = true;
        return false;
    }
    m_pixelCount = static_cast<uint32_t>(count);
    const int* bytes = kLayoutBytes[layout];
    const uint8_t* source = pixels;
    uint8_t* out = m_pixels;
    for (uint32_t i = 0; i < m_pixelCount; ++i, source += stride, out += 4) {
        // Under the layout row {2, 1, 0, -1}, source bytes 10, 20, 30 are stored as 30, 20, 10,
        // 255.
        for (int k = 0; k < 4; ++k) out[k] = bytes[k] < 0 ? 255 : source[bytes[k]];
    }
    return true;
}

// --- Tree ---

QuantizerCube& QuantizerCube::GetInstance() {
    // Every call returns the same cube. Its tree, counters and palette pointer are working state
    // of the current run and nothing here locks them, so one run from Initialize to FreeNodes must
    // end before another begins.
    static QuantizerCube cube;
    return cube;
}

QuantizerCube::QuantizerCube()
    : m_root(nullptr), m_target{}, m_palette(nullptr), m_paletteCapacity(0), m_bestDistance(0), m_depth(0),
      m_colors(0), m_pruningThreshold(0), m_nextThreshold(0), m_squares{}, m_levelWeights{}, m_nodeCount(0),
      m_freeNodes(0), m_bestIndex(0), m_nextNode(nullptr), m_blocks(nullptr) {}

QuantizerCube::~QuantizerCube() { FreeNodes(); }

// Starts a run by dropping the tree of the one before. A depth of 0 or 1 asks for a derived depth:
// 256 colours give k = 3, hence depth 5 with closest-colour mapping and 4 without. A larger depth
// is used as given, up to kMaxDepth.
bool QuantizerCube::Initialize(uint32_t maxColors, uint32_t depth, bool closestColor) {
    FreeNodes();
    maxColors = std::max(1u, maxColors);
    if (depth >= 2) {
        m_depth = std::min(depth, kMaxDepth);
    } else {
        // 5 is never used: past 1024 colours the tree goes straight to 6.
        const uint32_t k = maxColors <= 4 ? 0 : maxColors <= 16 ? 1 : maxColors <= 64 ? 2 : maxColors <= 256 ? 3
                         : maxColors <= 1024 ? 4 : 6;
        m_depth = k + (closestColor ? 2 : 1);
    }
    // For 256 colours the bit length is 9 and the shift 23, so level 1 gets weight 22 and level 8
    // weight 15. Classify adds 1 << weight, so one pixel counts half as much with each level down,
    // until the weight reaches 0. That makes deep nodes with few pixels the first that Reduce
    // merges.
    uint32_t bitLength = 0;
    while (bitLength < 32 && (maxColors >> bitLength) != 0) ++bitLength;
    const int shift = 32 - static_cast<int>(bitLength);
    for (uint32_t j = 0; j <= kMaxDepth; ++j) m_levelWeights[j] = static_cast<uint32_t>(std::max(shift - int(j), 0));

    const uint8_t mid[4] = {128, 128, 128, 128};
    m_root = NewNode(nullptr, 0, 0, mid);
    if (m_root == nullptr) {
        Log::Warning(kLogCategoryNone, kNodeFailure);
        return false;
    }
    // ReduceColors uses thresholds of at most this value minus 1, so the root is never pruned.
    // Pruning it would add its sums to themselves, because it is its own parent.
    m_root->error = 0xFFFFFFFFu;
    m_colors = 0;
    // Differences from -255 to 255 are shifted by 255 into indices 0 to 510; FindClosestColor
    // applies the same shift.
    for (int d = -255; d <= 255; ++d) m_squares[d + 255] = static_cast<uint32_t>(d * d);
    return true;
}

QuantizerNode* QuantizerCube::NewNode(QuantizerNode* parent, uint32_t childIndex, uint32_t level,
                                      const uint8_t mid[4]) {
    // Nodes are handed out in sequence from the newest block and are not returned one by one.
    // Pruning lowers m_nodeCount but releases no memory; only FreeNodes does.
    if (m_freeNodes == 0) {
        uint8_t* block = AllocateBlock(kNodeBlockSize);
        if (block == nullptr) return nullptr;
        PreviousBlock(block) = m_blocks;
        m_blocks = block;
        m_nextNode = reinterpret_cast<QuantizerNode*>(block);
        m_freeNodes = kNodesPerBlock;
    }
    QuantizerNode* node = m_nextNode++;
    --m_freeNodes;
    ++m_nodeCount;
    std::memset(node, 0, sizeof(*node));
    // The root points to itself, which lets FindColorIndex start from the parent of any node
    // without a null test.
    node->parent = parent != nullptr ? parent : node;
    node->childIndex = static_cast<uint8_t>(childIndex);
    node->level = static_cast<uint8_t>(level);
    std::memcpy(node->mid, mid, 4);
    return node;
}

bool QuantizerCube::Classify(const QuantizerImage& image) {
    if (m_root == nullptr) return false;
    const uint8_t* pixel = image.m_pixels;
    for (uint32_t i = 0; i < image.m_pixelCount && pixel != nullptr; ++i, pixel += 4) {
        // When the tree grows past kMaxNodes, its deepest level is merged into the level above.
        // The prune must come before the decrement, because PruneLevel picks the nodes whose level
        // equals m_depth. Keeping the depth at 1 or more leaves the root out of this.
        if (m_nodeCount > kMaxNodes && m_depth > 1) {
            PruneLevel(m_root);
            --m_depth;
        }
        QuantizerNode* node = m_root;
        for (uint32_t level = 1; level <= m_depth; ++level) {
            const uint32_t index = ChildIndex(node, pixel);
            if ((node->childMask & (1u << index)) == 0) {
                // The split value moves by 64 at level 1, 32 at level 2 and so on down to 1 at
                // level 7, then by 0 at level 8. Starting from 128 it stays between 1 and 255 and
                // fits the byte.
                const int half = (1 << (8 - level)) / 2;
                uint8_t mid[4];
                for (int k = 0; k < 4; ++k) {
                    mid[k] = static_cast<uint8_t>(node->mid[k] + ((index & ChannelBit(k)) ? half : -half));
                }
                QuantizerNode* child = NewNode(node, index, level, mid);
                if (child == nullptr) {
                    Log::Warning(kLogCategoryNone, kNodeFailure);
                    return false;
                }
                node->children[index] = child;
                node->childMask = static_cast<uint16_t>(node->childMask | (1u << index));
                // Only leaves are counted. After a level has been merged the figure still includes
                // the leaves that vanished, so it is an upper bound until Reduce counts again.
                if (level == m_depth) ++m_colors;
            }
            node = node->children[index];
            // Each node on the path below the root collects error, but only the last one receives
            // the pixel and its sums. Inner nodes therefore hold no colour until pruning moves one
            // up to them.
            node->error += 1u << m_levelWeights[level];
        }
        ++node->pixelCount;
        for (int k = 0; k < 4; ++k) node->sums[k] += pixel[k];
    }
    return true;
}

// The link has to be read before its block is freed. Clearing m_freeNodes makes the next NewNode
// allocate instead of using released memory.
void QuantizerCube::FreeNodes() {
    while (m_blocks != nullptr) {
        uint8_t* previous = PreviousBlock(m_blocks);
        FreeBlock(m_blocks);
        m_blocks = previous;
    }
    m_root = nullptr;
    m_nextNode = nullptr;
    m_freeNodes = 0;
    m_nodeCount = 0;
}

// --- Reduction ---

void QuantizerCube::PruneChild(QuantizerNode* node) {
    QuantizerNode* parent = node->parent;
    parent->pixelCount += node->pixelCount;
    for (int k = 0; k < 4; ++k) parent->sums[k] += node->sums[k];
    // Clearing the mask bit is what removes the child. Its pointer stays in children, so that
    // array may only be read where the mask has the bit set.
    parent->childMask = static_cast<uint16_t>(parent->childMask & ~(1u << node->childIndex));
    --m_nodeCount;
}

void QuantizerCube::PruneLevel(QuantizerNode* node) {
    for (uint32_t i = 0; i < 16; ++i) {
        if (node->childMask & (1u << i)) PruneLevel(node->children[i]);
    }
    if (node->level == m_depth) PruneChild(node);
}

void QuantizerCube::Reduce(QuantizerNode* node) {
    // Children come first, so pixels they pass up are already in this node when it is counted and
    // perhaps merged itself.
    for (uint32_t i = 0; i < 16; ++i) {
        if (node->childMask & (1u << i)) Reduce(node->children[i]);
    }
    // The count is taken before the prune, so it includes nodes merged in this same pass and is
    // never below the number of colours that remain.
    if (node->pixelCount != 0) ++m_colors;
    if (node->error < m_nextThreshold) m_nextThreshold = node->error;
    if (node->error <= m_pruningThreshold) PruneChild(node);
}

// Merges the nodes with the lowest error, pass by pass, until the count fits. If the smallest
// error is 32768, the pass with threshold 1 merges nothing and only finds that value, the next
// merges the nodes at 32768, and the one after finds the next larger error. A tree that already
// fits is left alone.
void QuantizerCube::ReduceColors(uint32_t maxColors) {
    if (m_root == nullptr) return;
    maxColors = std::max(1u, maxColors);
    m_nextThreshold = 1;
    while (m_colors > maxColors) {
        m_pruningThreshold = m_nextThreshold;
        m_nextThreshold = m_root->error - 1;
        m_colors = 0;
        Reduce(m_root);
    }
}

// --- Mapping ---

void QuantizerCube::DefineColormap(QuantizerNode* node) {
    for (uint32_t i = 0; i < 16; ++i) {
        if (node->childMask & (1u << i)) DefineColormap(node->children[i]);
    }
    // The reduction's count bounds the entries; the capacity test keeps a miscount from writing past them.
    const uint64_t n = node->pixelCount;
    // Nodes without pixels get no entry, which also keeps the division below from dividing by
    // zero.
    if (n == 0 || m_colors >= m_paletteCapacity) return;
    uint8_t* entry = m_palette + 4 * m_colors;
    // Half the count is added so that the mean is rounded: a sum of 301 over 2 pixels gives 302 /
    // 2 = 151.
    for (int k = 0; k < 4; ++k) entry[k] = static_cast<uint8_t>((node->sums[k] + n / 2) / n);
    // From here on error holds the palette index and no longer a pruning weight, so ReduceColors
    // must be finished before this runs. Repeating the walk for another image visits the nodes in
    // the same order and gives the same indices.
    node->error = m_colors++;
}

void QuantizerCube::FindClosestColor(const QuantizerNode* node) {
    for (uint32_t i = 0; i < 16; ++i) {
        if (node->childMask & (1u << i)) FindClosestColor(node->children[i]);
    }
    if (node->pixelCount == 0 || node->error >= m_paletteCapacity) return;
    const uint8_t* p = m_palette + 4 * node->error;
    const uint32_t distance = m_squares[255 + p[0] - m_target[0]] + m_squares[255 + p[1] - m_target[1]] +
                              m_squares[255 + p[2] - m_target[2]] + m_squares[255 + p[3] - m_target[3]];
    // On a tie the entry met first wins, and children are met before their parent. The largest
    // possible distance is 4 * 65025 = 260100, so the first entry examined always replaces the
    // starting value.
    if (distance < m_bestDistance) {
        m_bestDistance = distance;
        m_bestIndex = static_cast<uint16_t>(node->error);
    }
}

const QuantizerNode* QuantizerCube::FindDeepestNode(const uint8_t c[4]) const {
    const QuantizerNode* node = m_root;
    for (;;) {
        const uint32_t index = ChildIndex(node, c);
        if ((node->childMask & (1u << index)) == 0) return node;
        node = node->children[index];
    }
}

// The search covers the subtree of the deepest node's parent, so siblings compete too, but not the
// whole palette. The result is the nearest entry of that neighbourhood, found at a fraction of the
// cost.
uint16_t QuantizerCube::FindColorIndex(const uint8_t c[4]) {
    const QuantizerNode* deepest = FindDeepestNode(c);
    std::memcpy(m_target, c, 4);
    m_bestDistance = 0xFFFFFFFFu;
    m_bestIndex = 0;
    FindClosestColor(deepest->parent);
    return m_bestIndex;
}

// Builds the image's palette, then its indices. The old results are freed and nulled first, so a
// failed allocation leaves no stale pointers. The cube only borrows the palette block; the image
// owns and frees it.
bool QuantizerCube::Assign(QuantizerImage& image, bool dither, bool closestColor) {
    if (m_root == nullptr) return false;
    FreeBlock(image.m_palette);
    FreeBlock(reinterpret_cast<uint8_t*>(image.m_indices));
    image.m_palette = nullptr;
    image.m_indices = nullptr;
    image.m_paletteSize = 0;
    if (m_colors == 0) return true;
    image.m_palette = AllocateBlock(4 * m_colors);
    if (image.m_palette == nullptr) return false;
    m_palette = image.m_palette;
    // The previous count becomes the capacity and m_colors restarts at 0, so DefineColormap can
    // use it as the next free index. Afterwards it holds the real number of entries, ready for the
    // next image.
    m_paletteCapacity = m_colors;
    m_colors = 0;
    DefineColormap(m_root);
    image.m_paletteSize = m_colors;

    if (image.m_pixelCount == 0 || image.m_pixels == nullptr) return true;
    image.m_indices = reinterpret_cast<uint16_t*>(AllocateBlock(2 * image.m_pixelCount));
    if (image.m_indices == nullptr) return false;

    const bool search = closestColor && !dither;
    // Diffusion runs for every flag pair except closest colour without dither. If its buffers
    // cannot be allocated, the plain mapping below still fills the indices and the call succeeds.
    if (!search && Dither(image) == 0) return true;
    const uint8_t* pixel = image.m_pixels;
    for (uint32_t i = 0; i < image.m_pixelCount; ++i, pixel += 4) {
        // Without diffusion buffers and without the closest-colour flag, each pixel takes the entry of its
        // deepest node when that node holds one, else the search's.
        const QuantizerNode* deepest = closestColor ? nullptr : FindDeepestNode(pixel);
        const bool own = deepest != nullptr && deepest->pixelCount != 0 && deepest->error < m_paletteCapacity;
        image.m_indices[i] = own ? static_cast<uint16_t>(deepest->error) : FindColorIndex(pixel);
    }
    return true;
}

// Returns 0 on success and 1 when nothing was mapped, which Assign takes as the signal to map
// without diffusion.
int QuantizerCube::Dither(QuantizerImage& image) {
    if (m_root == nullptr || image.m_palette == nullptr || image.m_indices == nullptr) return 1;
    // Two rows of width + 2 cells of four accumulators, and the clamp table.
    const uint64_t cellBytes = (static_cast<uint64_t>(image.m_width) + 2) * 2 * 4 * sizeof(int32_t);
    uint8_t* cells = cellBytes > UINT32_MAX ? nullptr : AllocateBlock(static_cast<uint32_t>(cellBytes));
    uint8_t* clamp = AllocateBlock(768);
    if (cells == nullptr || clamp == nullptr) {
        Log::Warning(kLogCategoryNone, kDitherFailure);
        FreeBlock(cells);
        FreeBlock(clamp);
        return 1;
    }
    std::memset(cells, 0, static_cast<size_t>(cellBytes));
    // The table covers values from -256 to 511, offset by 256: -20 reads entry 236 and gives 0,
    // while 300 reads entry 556 and gives 255.
    for (int v = 0; v < 768; ++v) clamp[v] = static_cast<uint8_t>(std::min(std::max(v - 256, 0), 255));
    m_palette = image.m_palette;
    m_paletteCapacity = image.m_paletteSize;
    Diffuse(image, reinterpret_cast<int32_t*>(cells), clamp);
    FreeBlock(cells);
    FreeBlock(clamp);
    return 0;
}

void QuantizerCube::Diffuse(QuantizerImage& image, int32_t* cells, const uint8_t* clamp) {
    const uint32_t width = image.m_width;
    const size_t rowCells = static_cast<size_t>(width) + 2;
    int32_t* rows[2] = {cells, cells + 4 * rowCells};
    for (uint32_t y = 0; y < image.m_height; ++y) {
        // Odd rows run left to right, even rows (row 0 included) right to left.
        const bool leftToRight = (y & 1) != 0;
        // The two rows swap roles on each line, so what was written as next becomes current one
        // line later.
        int32_t* current = rows[leftToRight ? 0 : 1];
        int32_t* next = rows[leftToRight ? 1 : 0];
        const int step = leftToRight ? 1 : -1;
        for (uint32_t n = 0; n < width; ++n) {
            const uint32_t x = leftToRight ? n : width - 1 - n;
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint8_t* pixel = image.m_pixels + 4 * i;
            // Cells are shifted by one, so errors pushed past either end of the row land in a
            // border cell that is never read back as a pixel.
            const int k = static_cast<int>(x) + 1;
            int32_t* cell = current + 4 * k;
            uint8_t adjusted[4];
            for (int c = 0; c < 3; ++c) {
                // Accumulators hold sixteenths: a stored 20 adds (20 + 8) / 16 = 1 to the channel.
                const int value = pixel[c] + (cell[c] + 8) / 16;
                adjusted[c] = clamp[std::min(std::max(value + 256, 0), 767)];
            }
            // The fourth channel receives no error but still counts in the colour distance.
            adjusted[3] = pixel[3];
            const uint16_t index = FindColorIndex(adjusted);
            image.m_indices[i] = index;
            const uint8_t* entry = image.m_palette + 4 * index;
            // The cell is cleared once used, because this row becomes the next row of the
            // following line and has to start from zero.
            std::memset(cell, 0, 4 * sizeof(int32_t));
            for (int c = 0; c < 3; ++c) {
                // The error is measured from the clamped value, so an amount cut off by the clamp
                // is not passed on. A difference of 10 spreads as 70, 30, 50 and 10, which is 160
                // sixteenths; step mirrors the pattern on lines that run right to left.
                const int32_t error = adjusted[c] - entry[c];
                current[4 * (k + step) + c] += 7 * error;
                next[4 * (k - step) + c] += 3 * error;
                next[4 * k + c] += 5 * error;
                next[4 * (k + step) + c] += error;
            }
        }
    }
}

// --- Entry points ---

bool QuantizeTo256Colors(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* source,
                         uint8_t* paletteOut, uint8_t* indicesOut) {
    // paletteOut must hold 1024 bytes, 256 entries of four, and entries beyond the palette found
    // stay zero. indicesOut needs one byte per pixel; with at most 256 colours each index fits.
    if (paletteOut == nullptr || bytesPerPixel < 3) return false;
    std::memset(paletteOut, 0, 1024);
    QuantizerImage image(source, width, height, bytesPerPixel,
                         bytesPerPixel == 3 ? kQuantizerLayoutRGB : kQuantizerLayoutRGBA);
    if (image.GetPixelCount() != 0 && indicesOut == nullptr) return false;
    // Depth 8 with the level weights of 256 colours, closest-colour mapping.
    if (!QuantizeImage(image, 256, QuantizerCube::kMaxDepth, false, true)) return false;
    if (image.GetPalette() != nullptr) std::memcpy(paletteOut, image.GetPalette(), 4 * image.GetPaletteSize());
    for (uint32_t i = 0; i < image.GetPixelCount(); ++i) indicesOut[i] = static_cast<uint8_t>(image.GetIndices()[i]);
    return true;
}

bool QuantizeImage(QuantizerImage& image, uint32_t maxColors, uint8_t depth, bool dither, bool closestColor) {
    return QuantizeImages(&image, 1, nullptr, maxColors, depth, dither, closestColor);
}

bool QuantizeImages(QuantizerImage* images, uint32_t count, const QuantizerImage* reference, uint32_t maxColors,
                    uint8_t depth, bool dither, bool closestColor) {
    if (images == nullptr && count != 0) return false;
    maxColors = std::min(std::max(1u, maxColors), QuantizerCube::kMaxColors);
    QuantizerCube& cube = QuantizerCube::GetInstance();
    // An image whose pixels could not be taken counts as one without pixels, and the answer is false.
    bool complete = true;
    bool built = cube.Initialize(maxColors, depth, closestColor);
    if (built && reference != nullptr) {
        complete = !reference->HasMissingPixels();
        built = cube.Classify(*reference);
        // Only the reference shapes the palette, so the images may hold colours with no node of
        // their own and are mapped by search. The flag changes after Initialize, so a derived
        // depth still follows the caller's value.
        closestColor = true;
    } else if (built) {
        // Large sets are sampled: 100 images give a step of 116 / 32 = 3, so images 0, 3, 6 up to
        // 99 build the tree. The skipped ones are still mapped below.
        const uint32_t step = std::max(1u, (count + 16) / 32);
        for (uint32_t i = 0; i < count && built; i += step) built = cube.Classify(images[i]);
    }
    if (built) {
        cube.ReduceColors(maxColors);
        // Each image gets its own palette block with the same entries; one that fails leaves the others.
        for (uint32_t i = 0; i < count; ++i) {
            if (!cube.Assign(images[i], dither, closestColor) || images[i].HasMissingPixels()) complete = false;
        }
    }
    // The nodes are released on failure as well, so the shared cube holds no tree between runs.
    cube.FreeNodes();
    return built && complete;
}

// Writes three bytes per pixel and then moves by stride, so with a stride of 4 the fourth
// destination byte keeps its value. Palette entries are four bytes apart, as QuantizeTo256Colors
// writes them.
void ApplyPalette(uint32_t width, uint32_t height, uint32_t stride, const uint8_t* palette, const uint8_t* indices,
                  uint8_t* destination) {
    if (palette == nullptr || indices == nullptr || destination == nullptr) return;
    const uint64_t count = static_cast<uint64_t>(width) * height;
    uint8_t* out = destination;
    for (uint64_t i = 0; i < count; ++i, out += stride) std::memcpy(out, palette + 4 * indices[i], 3);
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
