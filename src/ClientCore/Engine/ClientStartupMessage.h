// The start-up description (Q3VStartUp) that a start-up pack receives: the application pack's URI and its
// configuration URI as two string variables of one environment.
#pragma once

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

// Longest description, in characters; a longer one is refused.
constexpr uint32_t kMaxStartupMessageLength = 2047;

// A URI as the client hands it on: unchanged when it holds "://", else "file://" followed by it.
String MakeClientURI(const char* uri);

// <Q3VStartUp><VE i="0" n="Startup"><V t="2" n="Q3VStartUpOptions.PackURI">pack</V><V t="2"
// n="Q3VStartUpOptions.ConfigURI">config</V></VE></Q3VStartUp>, the pack as MakeClientURI gives it, the
// configuration the same way, or "none" when it is null, empty or "none". Both values are escaped as XML
// text (the five entity characters; a value ending in an odd run of the parser's escape character gets a
// closing tab, which parsing trims), so that no URI can end its element or add one. False, out untouched,
// when the description would exceed kMaxStartupMessageLength.
bool BuildStartupMessage(const char* packURI, const char* configURI, String& out);

}  // namespace ClientCore
}  // namespace Nalvora
