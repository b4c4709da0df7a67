// The keyboard step of the HUD's input: the focused component's key actions, Return on buttons and edits, the
// wheel on a list, and typing into an edit, from the key maps of the update (a fixed order, each key once) or
// from the host's key events.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Text/UTF8.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The characters of the punctuation keys, in the order the key maps type them: the key code, its byte, and the
// character it stands for (written as UTF-8 into an edit that holds UTF-8).
struct CharacterKey {
    uint8_t key;
    // Inserted as it stands into an edit that does not hold UTF-8. It can differ from the
    // character: key 98 has the byte 0x80 but the character 0x20AC.
    uint8_t byte;
    uint16_t character;
};
// The order of the entries is the typing order when several keys go down in one update. They are
// not sorted by key code (114 stands before 107), so a lookup has to go through them all.
constexpr CharacterKey kCharacterKeys[] = {
    {77, ',', ','},   {78, '!', '!'},   {79, ':', ':'},   {80, ';', ';'},   {81, '<', '<'},   {82, '=', '='},
    {83, '>', '>'},   {84, '?', '?'},   {85, '@', '@'},   {86, '[', '['},   {87, ']', ']'},   {88, '{', '{'},
    {89, '}', '}'},   {90, '(', '('},   {91, ')', ')'},   {92, '_', '_'},   {93, '.', '.'},   {94, '#', '#'},
    {95, '/', '/'},   {96, '\\', '\\'}, {97, '$', '$'},   {99, '&', '&'},   {100, '-', '-'},  {101, '+', '+'},
    {102, '*', '*'},  {103, '\'', '\''}, {104, '`', '`'}, {105, '"', '"'},  {106, '|', '|'},  {114, '%', '%'},
    {107, 0xE8, 0xE8}, {108, 0xE9, 0xE9}, {109, 0xE0, 0xE0}, {110, 0xE7, 0xE7}, {111, 0xF9, 0xF9},
    {98, 0x80, 0x20AC},
};

// The editing keys, in the order the key maps apply them.
constexpr uint8_t kEditingKeys[] = {INPDevice::kKeyBackspace, INPDevice::kKeyDelete, INPDevice::kKeyLeft,
                                    INPDevice::kKeyRight,     INPDevice::kKeyEnd,    INPDevice::kKeyHome};

const CharacterKey* FindCharacterKey(uint8_t key) {
    for (const CharacterKey& entry : kCharacterKeys) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

void InsertCharacter(HUDElement* edit, uint16_t character) {
    char bytes[4];
    const uint32_t count = UTF8::EncodeUCS2(character, bytes);
    // The encoded bytes are inserted in one call, so that a character of several bytes is not
    // split. A count of 0 means nothing could be encoded, and the edit stays unchanged.
    if (count != 0) edit->InsertEditBytes(reinterpret_cast<const uint8_t*>(bytes), count);
}

}  // namespace

// Needs a focused component, which HandleComponentInput checks before the call. Actions are only
// queued here, while scrolling and typing change the component at once.
void HUDTree::HandleKeyboardInput() {
    HUDElement* focused = m_focusedComponent;
    static const uint8_t kActionKeys[4] = {INPDevice::kKeyUp, INPDevice::kKeyDown, INPDevice::kKeyRight,
                                           INPDevice::kKeyLeft};
    static const HUDEventAction kKeyActions[4] = {kEventActionKeyUp, kEventActionKeyDown, kEventActionKeyRight,
                                                  kEventActionKeyLeft};
    // The two tables are matched by index, so a key and its action must stay at the same place in
    // both.
    for (int i = 0; i < 4; ++i) {
        if (IsKeyPressed(kActionKeys[i])) QueueAction(focused->eventActions[kKeyActions[i]]);
    }
    const uint8_t kind = focused->type;
    if (IsKeyPressed(INPDevice::kKeyReturn) && (kind == kComponentTypeButton || kind == kComponentTypeEdit)) {
        QueueAction(focused->secondaryAction);
    }
    // The wheel moves the focused list by one item per update. Where the cursor stands is not
    // looked at here.
    if (kind == kComponentTypeList && (focused->kindFlags & kHUDListMouseWheel) != 0) {
        if (m_wheel > 0) focused->ScrollListUpOneItem();
        else if (m_wheel < 0) focused->ScrollListDownOneItem();
    }
    if (kind != kComponentTypeEdit) return;
    const INPDevice* device = KernelServices::GetInputDevice();
    if (device != nullptr && device->IsKeyEventQueueEnabled()) TypeFromKeyEvents(focused);
    else TypeFromKeyMaps(focused);
}

// Types each newly pressed key once, in a fixed order: letters, digits, space, punctuation, then
// the editing keys. If B and then A go down within one update, the edit gets "ab".
void HUDTree::TypeFromKeyMaps(HUDElement* edit) {
    for (uint8_t k = INPDevice::kKeyA; k <= INPDevice::kKeyZ; ++k) {
        if (IsKeyPressed(k)) TypeKey(edit, k);
    }
    for (uint8_t n = 0; n < 10; ++n) {
        const uint8_t key = static_cast<uint8_t>(INPDevice::kKey0 + n);
        // Each digit has two key codes, ten apart. Both pressed in the same update still type the
        // digit once.
        if (IsKeyPressed(key) || IsKeyPressed(static_cast<uint8_t>(key + 10))) TypeKey(edit, key);
    }
    if (IsKeyPressed(INPDevice::kKeySpace)) TypeKey(edit, INPDevice::kKeySpace);
    for (const CharacterKey& entry : kCharacterKeys) {
        if (IsKeyPressed(entry.key)) TypeKey(edit, entry.key);
    }
    // Editing keys come last, so a letter and Backspace pressed in the same update insert the
    // letter first and then delete before the cursor.
    for (uint8_t key : kEditingKeys) {
        if (IsKeyPressed(key)) TypeKey(edit, key);
    }
}

// Follows the host's events in their order, and a key with several press events is typed several
// times. Release events type nothing.
void HUDTree::TypeFromKeyEvents(HUDElement* edit) {
    const bool utf8 = edit->textEncoding == kEncodingUTF8;
    for (const KeyEvent& event : m_keyEvents) {
        if (event.pressed == 0) continue;
        // An edit that does not hold UTF-8 is typed by key code through TypeKey. A UTF-8 edit
        // takes the character the host supplies with the event instead.
        if (!utf8) {
            TypeKey(edit, event.key);
            continue;
        }
        switch (event.key) {
            case INPDevice::kKeyRight:
            case INPDevice::kKeyLeft:
            case INPDevice::kKeySpace:
            case INPDevice::kKeyHome:
            case INPDevice::kKeyEnd:
            case INPDevice::kKeyDelete:
            case INPDevice::kKeyBackspace: TypeKey(edit, event.key); break;
            // These keys insert nothing, even if the host sent a character with them; without the
            // case they would reach the default branch and be typed.
            case INPDevice::kKeyEscape:
            case INPDevice::kKeyReturn:
            case INPDevice::kKeyPageUp:
            case INPDevice::kKeyPageDown:
            case INPDevice::kKeyTab:
            case INPDevice::kKeyLAlt:
            case INPDevice::kKeyRAlt: break;
            default:
                if (event.key >= INPDevice::kKeyLControl && event.key <= INPDevice::kKeyDown) break;
                // A character of 0 means that the event carries no text.
                if (event.character != 0) InsertCharacter(edit, event.character);
                break;
        }
    }
}

// Applies one key to the edit, whether it types a character or moves or deletes. Returns false
// only for a key that has no meaning in an edit.
bool HUDTree::TypeKey(HUDElement* edit, uint8_t key) {
    const bool utf8 = edit->textEncoding == kEncodingUTF8;
    if (key <= INPDevice::kKeyZ) {
        // Shift is taken from the key map, so it is the state after all events of this reading
        // have been applied.
        const bool shift = IsKeyDown(INPDevice::kKeyLShift) || IsKeyDown(INPDevice::kKeyRShift);
        // This relies on the letter codes starting at 0: key 2 gives 'a' + 2 = 'c', or 'C' with
        // Shift.
        edit->InsertEditChar(static_cast<uint8_t>((shift ? 'A' : 'a') + key));
        return true;
    }
    if (key >= INPDevice::kKey0 && key < INPDevice::kKey0 + 20) {
        // Covers both sets of ten digit codes: kKey0 + 3 and kKey0 + 13 both give '3'.
        edit->InsertEditChar(static_cast<uint8_t>('0' + (key - INPDevice::kKey0) % 10));
        return true;
    }
    switch (key) {
        case INPDevice::kKeySpace: edit->InsertEditChar(' '); return true;
        case INPDevice::kKeyBackspace: edit->DeleteEditCharBeforeCursor(); return true;
        case INPDevice::kKeyDelete: edit->DeleteEditCharAfterCursor(); return true;
        case INPDevice::kKeyLeft: edit->MoveEditCursorLeft(); return true;
        case INPDevice::kKeyRight: edit->MoveEditCursorRight(); return true;
        case INPDevice::kKeyEnd:
            edit->SetEditCursorPosition(static_cast<uint16_t>(edit->text.GetLength()), false);
            return true;
        case INPDevice::kKeyHome: edit->SetEditCursorPosition(0, false); return true;
        default: break;
    }
    const CharacterKey* entry = FindCharacterKey(key);
    if (entry == nullptr) return false;
    // An edit holding UTF-8 takes the characters past ASCII as UTF-8, so that its text stays valid.
    if (utf8 && entry->byte >= 0x80) InsertCharacter(edit, entry->character);
    else edit->InsertEditChar(entry->byte);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
