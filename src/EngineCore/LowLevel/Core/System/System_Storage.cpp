// Storage hooks of the platform: on this one no storage manager exists and nothing is ever pending.
#include "EngineCore/LowLevel/Core/System/System.h"

namespace Nalvora {
namespace EngineCore {

namespace {

float g_storageParameter1 = 0.0f;
float g_storageParameter2 = 0.0f;
int32_t g_storageDeviceState = 0;
bool g_storageOperationPending = false;  // nothing sets it on this platform
int32_t g_storageOperationResult = 0;

}  // namespace

bool System::SetPersistentStorageParameter1(float value) {
    g_storageParameter1 = value;
    return true;
}

bool System::SetPersistentStorageParameter2(float value) {
    g_storageParameter2 = value;
    return true;
}

void System::CloseLocalStorageDevice() { g_storageDeviceState = 0; }

bool System::IsStorageOperationPending() { return g_storageOperationPending; }

bool System::BeginStorageOperation() {
    if (g_storageOperationPending) return false;
    g_storageOperationResult = 0;
    return true;
}

int32_t System::GetStorageOperationResult() { return g_storageOperationResult; }

}  // namespace EngineCore
}  // namespace Nalvora
