// Resource kind codes: what the factory creates, where each kind's files live (the factory's kind table) and
// the flags every resource carries.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// The kind of a resource, fixed at construction. 0 and 7 name no kind; codes above 24 are unknown.
enum ResourceType : uint32_t {
    kResourceTypeNone        = 0,
    kResourceTypeTexture     = 1,
    kResourceTypeMesh        = 2,
    kResourceTypeMaterial    = 3,
    kResourceTypeFont        = 4,
    kResourceTypeScript      = 5,
    kResourceTypeXML         = 6,
    kResourceTypeAIModel     = 8,
    kResourceTypeAnimClip    = 9,
    kResourceTypeAnimBank    = 10,
    kResourceTypeSkeleton    = 11,
    kResourceTypeSound       = 12,
    kResourceTypeMusic       = 13,
    kResourceTypeParticle    = 14,
    kResourceTypeCursor      = 15,
    kResourceTypeMovie       = 16,
    kResourceTypeTextureClip = 17,
    kResourceTypeSoundBank   = 18,
    kResourceTypeHUD         = 19,
    kResourceTypeTrail       = 20,
    kResourceTypeTextureCube = 21,
    kResourceTypeRenderMap   = 22,
    kResourceTypeHeightMap   = 23,
    kResourceTypePixelMap    = 24,
};

// Codes 0..24: the size of every per-kind table.
constexpr uint32_t kResourceTypeCount = 25;
// The last code with a folder and an extension.
constexpr uint32_t kResourceTypeLast = 24;
// Type filter of Resource::CollectDependencies that lets every kind pass.
constexpr uint32_t kResourceTypeAll = 0x7fffffffu;
// The folder, under a root, that holds every kind's folder.
constexpr char kResourceRootFolder[] = "Resources/";
// Most extensions one kind may have.
constexpr uint32_t kResourceMaxExtensions = 16;

// Resource flags.
enum : uint32_t {
    kResourceFlagLoaded    = 0x01,  // content read from the resource's file by the factory's load
    kResourceFlagSaveable  = 0x02,  // set by kinds with a writer; the save opens refuse a resource without it
    kResourceFlagModified  = 0x04,  // answered by the base IsModified
    kResourceFlagNamed     = 0x08,  // lives in its kind's name table, else in its kind's temporary array
    kResourceFlagPending   = 0x10,  // in the factory's pending list (background load)
    kResourceFlagDeferred  = 0x20,  // in the factory's deferred-update list
};

// File flavour: chooses the magic at the head of a resource file ("NcP", "NcI", "NcX"; any other value
// writes "NcX").
enum : uint8_t {
    kResourceFileFlavourP = 1,
    kResourceFileFlavourI = 2,
    kResourceFileFlavourX = 3,
};

}  // namespace EngineCore
}  // namespace Nalvora
