// Applies arbitrary texts and sequences of edit operations (texts set, bytes and characters typed, deletions,
// cursor moves in bytes and characters, encoding and length changes) to a HUD edit component; the cursor must
// stay within the text after every operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace HUDEditTextHarness {

HUDTree* MakeTree() {
    return Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
}

// Reads the input byte by byte; 0 past its end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

void Check(const HUDElement* edit) {
    if (edit->editCursor > edit->text.GetLength()) abort();
    if (edit->GetEditCursorPosition(true) > edit->text.GetLength()) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    static HUDTree* tree = MakeTree();
    HUDElement* edit = tree->NewComponent(kComponentTypeEdit, nullptr);
    if (edit == nullptr) return 0;
    Reader in{data, size};
    edit->textEncoding = in.Next() & 1;
    edit->editMaxLength = static_cast<uint16_t>(in.Next() * 4);
    volatile uint32_t sink = 0;
    while (in.More()) {
        const uint8_t op = in.Next();
        switch (op % 10) {
            case 0: {
                const uint32_t n = in.Next() % 48;
                String text;
                for (uint32_t i = 0; i < n && in.More(); ++i) text += static_cast<char>(in.Next());
                edit->SetEditText(text);
                break;
            }
            case 1: edit->InsertEditChar(in.Next()); break;
            case 2: {
                uint8_t bytes[6] = {};
                const uint32_t n = in.Next() % 7;
                for (uint32_t i = 0; i < n; ++i) bytes[i] = in.Next();
                edit->InsertEditBytes(bytes, n);
                break;
            }
            case 3: edit->DeleteEditCharAfterCursor(); break;
            case 4: edit->DeleteEditCharBeforeCursor(); break;
            case 5: edit->MoveEditCursorLeft(); break;
            case 6: edit->MoveEditCursorRight(); break;
            case 7: edit->SetEditCursorPosition(static_cast<uint16_t>(in.Next() * 3), (op & 0x10) != 0); break;
            case 8: edit->SetEditTextEncoding(edit->textEncoding ^ 1); break;
            default: edit->editMaxLength = in.Next(); break;
        }
        Check(edit);
        sink = sink + edit->GetEditTextBeforeCursor().GetLength() + edit->GetEditTextAfterCursor().GetLength();
    }
    (void)sink;
    tree->DestroyComponent(edit);
    return 0;
}

}  // namespace HUDEditTextHarness
