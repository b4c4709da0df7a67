// Notices: warnings that the user should read beside the log (a damaged pack entry, a game without sound). Each is
// logged as a warning and handed to the host's notice callback (the player writes it on standard error). Kept
// apart from Log.h, which nearly every file includes, for the few that post notices.
#pragma once

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

// Hands the text to the notice callback (muted or disabled levels included), then logs it as a warning. Any
// thread; the callback runs on the caller's.
void LogNotice(int category, const char* text);
void LogNoticeF(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Null: notices are only logged.
void SetLogNoticeCallback(Log::Callback callback);

}  // namespace EngineCore
}  // namespace Nalvora
