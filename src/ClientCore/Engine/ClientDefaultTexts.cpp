// The client's built-in texts in French, US English and the "Unknown" language, and their registration.
#include "ClientCore/Engine/ClientDefaultTexts.h"

#include <cstddef>
#include <cstdint>

#include "ClientCore/Engine/ClientEngine.h"
#include "EngineCore/Engine/LocalizationTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::LocalizationTable;

namespace {

// One text of one language under its group and key; a null text is the key itself.
struct DefaultText {
    // Passed on to the table as it is. A key can stand under two groups with different texts: in
    // the Unknown language "Options" is "Options" under "TavrinLauncher" but "Olvik3D Web Player
    // Options" under "Menu_Options".
    const char* group;
    // Doubles as the displayed wording wherever the text is null, so rewording a key changes both
    // what callers must ask for and what the user reads.
    const char* key;
    // Besides null, one pointer has a meaning of its own: kVersionTextStart, which AddOne
    // recognises by its address and completes with the client version.
    const char* text;
};

// A message the client logs, keyed by its English wording: its US and Unknown text (null: the key) and its
// French text.
struct MessageText {
    const char* group;
    const char* key;
    // Serves both the US and the Unknown language. It is set only where the wording shown differs
    // from the key, sometimes by just a capital: "server type missing" is shown as "Server type
    // missing".
    const char* english;
    // Set in every row. A null here would not be refused: AddOne would register the English key as
    // the French text.
    const char* french;
};

// The numbers are handed to the table as they stand, and 1 to 3 are also the digits that end the
// description keys in kLanguages. Renumbering a language means changing its two keys there as
// well.
enum : uint32_t {
    // Not a language of its own: the slot the base texts describing the other three are registered
    // under.
    kLanguageDescriptions = 0,
    kLanguageFrench = 1,
    kLanguageUS = 2,
    kLanguageUnknown = 3,
};

// The about box's version text: this start, then the client version.
const char kVersionTextStart[] = "ver. ";

// Base texts describing the three languages; the group is not used by the table.
const DefaultText kLanguages[] = {
    {"_Localization", "Short_Language_Description_1", "FR"},
    {"_Localization", "Short_Language_Description_2", "US"},
    {"_Localization", "Short_Language_Description_3", "Unknown"},
    {"_Localization", "Long_Language_Description_1", "Fran\xE7" "ais"},
    {"_Localization", "Long_Language_Description_2", "English"},
    {"_Localization", "Long_Language_Description_3", "Unknown"},
};

// The French console entry is keyed "Copy to Clipbloard", the English ones "Copy to Clipboard".
const DefaultText kFrenchTexts[] = {
    {"Console", "Copy to Clipbloard", "Copier vers le presse-papier"},
    {"Console", "Hide", "Cacher"},
    {"TavrinLauncher", "Demo", "Applications"},
    {"TavrinLauncher", "Options", nullptr},
    {"TavrinLauncher", "Quitter", nullptr},
    {"TavrinLauncher", "Back", "Retour"},
    {"Menu_Options", "FullScreen", "Plein \xE9" "cran"},
    {"Menu_Options", "Mute", "Muet"},
    {"Menu_Options", "Music", "Musique"},
    {"Menu_Options", "Options...", nullptr},
    {"Menu_Options", "About Quelbrook...", "A propos de Olvik3D Player..."},
};

// Texts the US and Unknown languages share.
const DefaultText kEnglishTexts[] = {
    {"Console", "Copy to Clipboard", nullptr},
    {"Console", "Hide", nullptr},
    {"About", "Version", kVersionTextStart},
    {"About", "Web : www.example.org", nullptr},
    {"About", "Contact : contact@example.org", nullptr},
    {"TavrinLauncher", "Demo", "Applications"},
    {"TavrinLauncher", "Options", nullptr},
    {"TavrinLauncher", "Quitter", "Quit"},
    {"TavrinLauncher", "Back", nullptr},
    {"Menu_Options", "FullScreen", nullptr},
    {"Menu_Options", "Music", nullptr},
    {"Menu_Options", "Options...", nullptr},
};

// Kept out of the shared list because the Unknown language differs on both rows: it has no "Mute"
// entry, and its about entry has its own wording in kUnknownTexts.
const DefaultText kUSTexts[] = {
    {"Menu_Options", "Mute", nullptr},
    {"Menu_Options", "About Quelbrook...", "About Olvik3D Player..."},
};

// The options dialog's texts; the about entry has two blanks after "About".
const DefaultText kUnknownTexts[] = {
    {"Menu_Options", "Sound Effect", nullptr},
    {"Menu_Options", "Send Log", nullptr},
    {"Menu_Options", "Show Log", nullptr},
    {"Menu_Options", "Video", nullptr},
    {"Menu_Options", "Sound", nullptr},
    {"Menu_Options", "Tools", nullptr},
    {"Menu_Options", "Options", "Olvik3D Web Player Options"},
    {"Menu_Options", "About Quelbrook...", "About  Olvik3D Player..."},
    {"Menu_Options", "Online support", nullptr},
    {"Menu_Options", "Ok", nullptr},
    {"Menu_Options", "Cancel", nullptr},
};

// Every message has a text in all three languages.
const MessageText kMessageTexts[] = {
    {"ClientCore_Error", "Quelbrook Engine Error", nullptr, "Erreur Quelbrook"},
    {"ClientCore_Error", "An application is already running", nullptr,
     "Ce plugin est dej\xE0 en cours d'utilisation."},
    {"ClientCore_Error", "Unexpected Error occured",
     "An unexpected error occured. if the problem persists, contact your system administrator.",
     "Une erreur inattendue s'est produite. Si le probl\xE8me persiste, contactez un responsable informatique."},
    {"ClientCore_Error", "Cannot authenticate to server", nullptr,
     "Impossible de s'authentifier aupr\xE8s du serveur"},
    {"ClientCore_Error", "Cannot create Graphics Device",
     "Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D graphics.",
     "Votre mat\xE9riel ne permet pas d'afficher des graphismes 3D en temps r\xE9" "el. "
     "Tentez de mettre \xE0 jour vos pilotes d'affichage."},
    {"ClientCore_Error", "Cannot load Application", nullptr, "Impossible de charger l'application"},
    {"ClientCore_Error", "Cannot connect to proxy server", nullptr, "Impossible de se connecter au serveur proxy"},
    {"ClientCore_Error", "Need Authentification for Proxy Connection", nullptr,
     "Le serveur proxy requiert une authentification"},
    {"ClientCore_Error", "Proxy Connection Denied", nullptr, "Connexion au serveur proxy refus\xE9" "e"},
    {"ClientCore_Error", "Unable to connect to", nullptr, "Impossible de se connecter \xE0"},
    {"ClientCore_Error", "No Application File specified", nullptr,
     "Aucun fichier sp\xE9" "cifi\xE9 pour le chargement de l'application"},
    {"ClientCore_Error", "Local File doesn't exist", nullptr, "Ce fichier local n'existe pas"},
    {"ClientCore_Error", "Cannot create connection", nullptr, "Impossible de cr\xE9" "er la connexion"},
    {"ClientCore_Error", "Distant File doesn't exist", nullptr, "Ce fichier distant n'existe pas"},
    {"ClientCore_Error", "Malformed network configuration", nullptr, "Fichier de configuration r\xE9seau corrompu"},
    {"ClientCore_Error", "server declaration missing", "Server declaration missing",
     "D\xE9" "claration du serveur manquante"},
    {"ClientCore_Error", "server type missing", "Server type missing", "Type du serveur manquant"},
    {"ClientCore_Error", "Server owner missing", nullptr, "Utilisateur du serveur manquant"},
    {"ClientCore_Error", "Server address missing", nullptr, "Adresse du serveur manquant"},
    {"ClientCore_Error", "User declaration missing", nullptr, "D\xE9" "claration des utilisateurs manquante"},
    {"ClientCore_Error", "User id missing", nullptr, "Identification d'utilisateurs manquante"},
    {"ClientCore_Error", "User connection missing", nullptr, "Connexion d'utilisateur manquante"},
    {"ClientCore_Error", "No Information Server set", nullptr, "Information sur le serveur manquante"},
    {"ClientCore_Error", "No connection set for user", nullptr, "Aucune connexion \xE9tablie pour l'utilisateur"},
    {"ClientCore_Error", "Application CRC Failed", nullptr, "V\xE9rification CRC de l'application a echou\xE9" "e"},
    {"ClientCore_Error", "Unable to load data file", nullptr, "Impossible de charger le fichier"},
    {"ClientCore_Error", "Disconnect from server", nullptr, "La connexion au serveur a \xE9t\xE9 perdue"},
    {"ClientCore_Error", "Disconnect by server", nullptr, "La connexion au serveur a \xE9t\xE9 arr\xE9t\xE9" "e"},
    {"ClientCore_Error", "Cannot connect to server", nullptr, "Impossible de se connecter au serveur"},
    {"ClientCore_Message", "Some changes will be effective at next use of this plugin", nullptr,
     "Certains changements ne seront effectifs qu'au prochain d\xE9marrage du plugin."},
};

// Every entry of every list ends here, so the two special texts, null and the version start, are
// resolved in this one place. For example, the key "Mute" with a null text registers "Mute" for
// US, while the French row registers "Muet".
void AddOne(LocalizationTable& table, uint32_t language, const char* group, const char* key, const char* text) {
    const String groupName(group);
    String keyText(key);
    // Only null falls back to the key; an empty text would be registered as empty.
    String textValue(text != nullptr ? text : key);
    if (text == kVersionTextStart) textValue += ClientEngine::kVersionText;
    table.AddText(language, groupName, keyText, textValue);
}

// The row count N is deduced from the array itself, so a row added to a list is registered with no
// count to update here. A plain pointer to rows would not compile.
template <size_t N>
void AddAll(LocalizationTable& table, uint32_t language, const DefaultText (&texts)[N]) {
    for (const DefaultText& entry : texts) AddOne(table, language, entry.group, entry.key, entry.text);
}

// Walks the one message list for a single language, so it runs once per language and a new message
// row reaches all three.
void AddMessages(LocalizationTable& table, uint32_t language) {
    for (const MessageText& entry : kMessageTexts) {
        // Any language other than French takes the English column, so a further language would get
        // English messages until it is given a column and a case here. A null is passed through
        // and becomes the key in AddOne: "Cannot load Application" stays as it is, while "Cannot
        // create Graphics Device" becomes the longer "Sorry, but your hardware is too old..."
        // text.
        const char* text = language == kLanguageFrench ? entry.french : entry.english;
        AddOne(table, language, entry.group, entry.key, text);
    }
}

}  // namespace

// Each language is its own lists plus the 30 messages: French 11 + 30 = 41, US 12 + 2 + 30 = 44,
// Unknown 12 + 11 + 30 = 53, and with the 6 descriptions 144. A row added to kEnglishTexts
// therefore counts twice and a message three times in the totals the header gives.
void AddClientDefaultTexts(LocalizationTable& table) {
    // The descriptions come first: the table takes a language's texts only once the language is described.
    AddAll(table, kLanguageDescriptions, kLanguages);
    // The French list has no "About" rows, so the version text is registered for US and Unknown
    // only.
    AddAll(table, kLanguageFrench, kFrenchTexts);
    AddMessages(table, kLanguageFrench);
    AddAll(table, kLanguageUS, kEnglishTexts);
    // Shares no group and key pair with kEnglishTexts, so the order of these two calls does not
    // matter.
    AddAll(table, kLanguageUS, kUSTexts);
    AddMessages(table, kLanguageUS);
    AddAll(table, kLanguageUnknown, kEnglishTexts);
    // Adds to the shared texts without overriding one: "Options" here and "Options..." there are
    // different keys.
    AddAll(table, kLanguageUnknown, kUnknownTexts);
    AddMessages(table, kLanguageUnknown);
}

}  // namespace ClientCore
}  // namespace Nalvora
