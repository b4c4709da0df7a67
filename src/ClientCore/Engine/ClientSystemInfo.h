// The client's description of the machine: processor, memory and kernel figures read from /proc texts for
// the start-up report and the options panel, and the platform hooks that answer fixed values here.
//
// No state: each query reads its file anew into a temporary Buffer (a file that cannot be read counts as
// empty), or works on a text read before, and returns a new String or a number. The paths are parameters so that tests can read fixture
// texts. Any thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

constexpr const char* kCPUInfoPath = "/proc/cpuinfo";
constexpr const char* kMemInfoPath = "/proc/meminfo";
constexpr const char* kVersionSignaturePath = "/proc/version_signature";

// --- /proc queries ---
// The "model name" value of processor `index` (its index-th occurrence, counted from 0), else "N/A".
String ReadProcessorName(int32_t index, const char* path = kCPUInfoPath);
// The "cpu MHz" value of processor `index`, else "N/A".
String ReadProcessorSpeed(int32_t index, const char* path = kCPUInfoPath);
// Lines that begin with the word "processor" (one per processor block).
int32_t CountProcessors(const char* path = kCPUInfoPath);
// The same three answers from a text read once (ReadCPUInfo), for reports that ask them of every processor.
String ReadCPUInfo(const char* path = kCPUInfoPath);
String FindProcessorName(const String& cpuInfo, int32_t index);
String FindProcessorSpeed(const String& cpuInfo, int32_t index);
int32_t CountProcessorsIn(const String& cpuInfo);
// The first "MemTotal" value (the blanks before the number included), else "N/A".
String ReadTotalMemory(const char* path = kMemInfoPath);
// The whole text, final newline included; empty when the file is missing (it is distribution-specific).
String ReadOSVersionSignature(const char* path = kVersionSignaturePath);

// --- Fixed answers on this platform ---
String GetDisplaySettingsText();
// No system proxy to offer: false, outputs untouched.
bool GetSystemSocksProxy(String& host, int32_t& port);
// The client's error texts are not translated here: the text itself.
String LookupClientText(const char* group, const String& text);

}  // namespace ClientCore
}  // namespace Nalvora
