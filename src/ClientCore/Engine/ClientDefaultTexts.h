// The client's built-in texts: its three languages (French, US English and "Unknown", the English wording
// used when the system language is not known) with the texts of its messages, options menu and dialog,
// about box, console window and launcher screen, keyed by their English wording under a group name.
//
// Texts are ISO-8859-1 bytes (the French accented letters are single bytes). Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {
class LocalizationTable;
}  // namespace EngineCore

namespace ClientCore {

// Registers the 144 entries in the table: the six base texts that describe languages 1 "FR", 2 "US" and 3
// "Unknown" first (a language accepts texts once it is described), then 41 French, 44 US and 53 Unknown
// texts. Each entry replaces itself, so a second call changes nothing.
void AddClientDefaultTexts(EngineCore::LocalizationTable& table);

}  // namespace ClientCore
}  // namespace Nalvora
