// Helpers the attribute kinds share: the kinds of map an attribute may hold, counted resource slots, resources
// named by records, the listing of held resources and boxes around points.
//
// Stateless; main thread only (the resource factory is).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class Resource;
class ResourceRefArray;
class String;
class Transform;
struct Box;
struct Frustum;
struct Vector3;

// What a map slot holds, as records and scripts number it.
enum MapType : uint8_t {
    kMapTypeUnknown     = 0,  // none
    kMapTypeTexture     = 1,  // GFXTexture
    kMapTypeTextureClip = 2,  // GFXTextureClip
    kMapTypeRenderMap   = 3,  // GFXRenderMap
    kMapTypeMovie       = 4,  // MOVMovie
    kMapTypePixelMap    = 5,  // GFXPixelMap
};

// The resource kind of a map kind; kResourceTypeNone for kMapTypeUnknown and unknown values.
uint32_t ResourceTypeOfMap(uint32_t mapType);

// Points the slot at the resource: the new one gains a reference, the old one loses its own. Nothing when they
// are the same. False when nothing changed.
bool AssignResource(Resource*& slot, Resource* resource);
// Releases what the slot holds and empties it.
void ReleaseResource(Resource*& slot);

// The resource of the kind a record names, relative to the current load folder, with one reference for the
// caller; null for an empty name or when the factory has none (the factory checks the name before any path is
// built, and logs its own failure).
Resource* GetNamedResource(uint32_t type, const String& name);

// Appends (type, the resource's name) when the resource is set, the kind asked is that type or every kind
// (0x7FFFFFFF) and, with onlyModified, the resource is modified. True when the entry was appended.
bool ListResource(const Resource* resource, uint32_t type, uint32_t kind, ResourceRefArray& list, bool onlyModified);

// Whether all six components are zero: the box of an attribute that has none.
bool IsZeroBox(const Box& box);
// The box around the points (count > 0).
Box BoxOfPoints(const Vector3* points, uint32_t count);

// The local-to-world matrix of a transform, from its conversions (so a dirty transform gives its current
// placement, shear included).
Matrix44 LocalToWorldMatrix(const Transform& transform);

// The eight corners of a frustum: the meeting points of one plane of each opposite pair; a corner whose three
// planes do not meet in one point is the origin.
void GetFrustumCorners(const Frustum& frustum, Vector3 corners[8]);

}  // namespace EngineCore
}  // namespace Nalvora
