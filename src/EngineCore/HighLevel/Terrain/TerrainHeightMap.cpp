// The height map resource: its creator, its file and its bilinear sampling.
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Terrain/TerrainBilinear.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The reader takes any version: the format has only ever had one.
constexpr uint8_t kFileVersion = 0;
// The largest uint8_t, so no stored version byte can exceed it.
constexpr uint8_t kAnyVersion = 0xFF;

}  // namespace

bool TerrainHeightMap::Create(Resource** out) {
    return CreateResourceOf<TerrainHeightMap>(out, kMemoryTagTerrain, "Not enough memory to allocate height map.");
}

TerrainHeightMap::TerrainHeightMap()
    : Resource(kResourceTypeHeightMap), m_width(0), m_height(0), m_parameter0(1), m_parameter1(0), m_parameter2(0) {
    SetFlag(kResourceFlagSaveable, true);
}

TerrainHeightMap::~TerrainHeightMap() {
    SetLocked(true);
    SetLocked(false);
    m_heights.Clear();
}

// --- File ---

bool TerrainHeightMap::Load() {
    File file;
    uint8_t version = 0;
    // Past this point the file is open and the map locked, so each later return first closes the
    // file and calls SetLocked(false).
    if (!LockAndOpenForLoad(file, version, kAnyVersion)) return false;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t parameter0 = 0;
    uint8_t parameter1 = 0;
    uint8_t parameter2 = 0;
    uint32_t stored = 0;
    file.ReadUInt16(width).ReadUInt16(height).ReadUInt16(parameter0).ReadUInt8(parameter1).ReadUInt8(parameter2);
    file.ReadUInt32(stored);
    // The header is read into locals and checked here, before this method changes any member; a
    // file cut short therefore leaves the size and settings as they were.
    if (file.HasReadFailed()) {
        file.Close();
        Log::WarningF(kLogCategoryLoadSave, "Height map '%s' : the file ends before its heights",
                      PrintableText(GetName()).GetBuffer());
        SetLocked(false);
        return false;
    }
    // Zeroing the size gets Resize past its same-size shortcut. Without it, reloading a map of
    // unchanged size would return early with the heights just removed and never put back.
    m_width = 0;
    m_height = 0;
    m_heights.RemoveAll(false, true);
    // This only reports the size; the refusal comes from Resize below, which makes the load fail.
    // The product cannot wrap, since 65535 * 65535 still fits in 32 bits.
    if (static_cast<uint32_t>(width) * height > kLargestHeightCount) {
        Log::WarningF(kLogCategoryLoadSave, "Height map '%s' : %u x %u heights is beyond the largest map",
                      PrintableText(GetName()).GetBuffer(), static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    }
    if (!Resize(width, height)) {
        file.Close();
        SetLocked(false);
        return false;
    }
    m_parameter0 = parameter0;
    m_parameter1 = parameter1;
    m_parameter2 = parameter2;
    const uint32_t wanted = m_heights.GetCount();
    // Resize leaves the heights undefined, so they are zeroed first and those the file lacks stay
    // 0. The test avoids handing memset the item pointer of an empty array.
    if (wanted != 0) std::memset(m_heights.GetItems(), 0, sizeof(float) * wanted);
    // Never more than the file holds, never more than the map's own size.
    const uint32_t readable = std::min(stored, file.GetRemainingSize() / 4);
    // For a 4 x 4 map with 20 heights stored but 40 bytes left, readable is 10 and wanted 16: ten
    // heights are read, six stay 0, and the warning below is logged.
    for (uint32_t k = 0; k < std::min(readable, wanted); ++k) file.ReadFloat(m_heights[k]);
    // The second test catches a count that fits the size in a file that ends too early.
    if (stored != wanted || readable != stored) {
        Log::WarningF(kLogCategoryLoadSave, "Height map '%s' : %u heights stored for %u x %u, %u read",
                      PrintableText(GetName()).GetBuffer(), static_cast<unsigned>(stored), static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(std::min(readable, wanted)));
    }
    file.Close();
    SetLocked(false);
    SetModified(false);
    return true;
}

// The heights go first but the old width and height stay until Load replaces them. If Load fails
// before that, the map has a size without heights, which the count checks in Sample and SetHeight
// handle. The lock is released before Load, which does its own locking.
bool TerrainHeightMap::LoadAndNotify() {
    SetLocked(true);
    m_heights.RemoveAll(false, true);
    SetLocked(false);
    if (!Load()) return false;
    return OnLoaded();
}

bool TerrainHeightMap::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    const uint32_t count = m_heights.GetCount();
    // Settings and count take 12 bytes, in the order Load reads them; the count comes from the
    // array, not from width * height.
    file.WriteUInt16(m_width).WriteUInt16(m_height).WriteUInt16(m_parameter0).WriteUInt8(m_parameter1);
    file.WriteUInt8(m_parameter2).WriteUInt32(count);
    file.Write(m_heights.GetItems(), sizeof(float), count);
    return EndSave(file);
}

// --- Content ---

bool TerrainHeightMap::Resize(uint16_t width, uint16_t height) {
    if (width == m_width && height == m_height) return true;
    const uint32_t count = static_cast<uint32_t>(width) * height;
    // Storage is reused only when its capacity matches exactly: going from 4 x 4 to 2 x 8 keeps
    // the 16 places, going to 3 x 3 frees them and takes 9.
    m_heights.RemoveAll(m_heights.GetCapacity() != count, true);
    // The limit is tested first, so an oversized request never reaches an allocation.
    if (count > kLargestHeightCount || (count != 0 && m_heights.GetCapacity() < count && !m_heights.Grow(count)) ||
        m_heights.AddEmpty(count) == decltype(m_heights)::kInvalidIndex) {
        m_heights.Clear();
        m_width = 0;
        m_height = 0;
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void TerrainHeightMap::SetHeight(uint16_t column, uint16_t row, float value) {
    if (m_width == 0 || m_height == 0) return;
    assert(column < m_width && row < m_height);
    // Heights lie row by row, as Sample expects: in a map 5 wide, row 2, column 3 is index 13.
    const uint32_t index = static_cast<uint32_t>(row) * m_width + column;
    if (index < m_heights.GetCount()) m_heights[index] = value;
}

uint32_t TerrainHeightMap::Fill(float value) {
    for (float& height : m_heights) height = value;
    return m_heights.GetCount();
}

// --- Queries ---

void TerrainHeightMap::GetMinMax(float& lowest, float& highest) const {
    lowest = FLT_MAX;
    highest = FLT_MIN;
    if (m_heights.IsEmpty()) return;
    // FLT_MIN is the smallest positive normal float, not the most negative one. Starting the
    // search from it would give a wrong highest value for heights such as -5 and -2, where -2 is
    // right.
    highest = -FLT_MAX;
    for (float height : m_heights) {
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
    }
}

float TerrainHeightMap::Sample(float u, float v) const {
    const uint32_t width = m_width;
    const uint32_t height = m_height;
    // An empty side (or heights short of the size after a failed load) has nothing to interpolate.
    if (width == 0 || height == 0 || m_heights.GetCount() < width * height) return 1.0f;
    // Coordinates are scaled by the full size while the last index is passed as the limit: width 4
    // and u 0.5 give 2.0 with limit 3. The zero test above also keeps width - 1 from wrapping.
    const TerrainBilinear::Cell cell =
        TerrainBilinear::Locate(static_cast<float>(width) * u, width - 1, static_cast<float>(height) * v, height - 1);
    const float* h = m_heights.GetItems();
    return cell.Mix(h[cell.j0 * width + cell.i0], h[cell.j0 * width + cell.i1], h[cell.j1 * width + cell.i0],
                    h[cell.j1 * width + cell.i1]);
}

}  // namespace EngineCore
}  // namespace Nalvora
