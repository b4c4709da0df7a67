// One component of a user's HUD: a rectangle placed in its parent's frame with a background, a border and the
// content of its kind (text, edit, list, check, slider, progress, picture, movie, render map, pixel map, video
// capture picture), and its children when it is a container or a list.
//
// Memory contract: made only by HUDTree::NewComponent (Memory::New<HUDElement>(kMemoryTagHUD))
// and destroyed only by HUDTree::DestroyComponent and HUDTree::Clear. The children, the list's
// items and columns and each item's per-column arrays grow by the Array rule under kMemoryTagHUD. The resources
// marked counted hold one reference of their own, released when replaced and by the destructor. The opacity wave
// is made on first use (kMemoryTagHUD). Plain fields are written directly by the HUD's callers and read by the
// HUD renderer. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class HUDAction;
class HUDTree;
class MOVMovie;
struct Waveform;

// The kinds of components.
enum HUDComponentType : uint8_t {
    kComponentTypeContainer = 1,
    kComponentTypeButton = 2,
    kComponentTypeList = 3,
    kComponentTypeLabel = 4,
    kComponentTypePicture = 5,
    kComponentTypeEdit = 6,
    kComponentTypeMovie = 7,
    kComponentTypeProgress = 8,
    kComponentTypeVideoCapture = 10,
    kComponentTypeSlider = 11,
    kComponentTypeRenderMap = 12,
    kComponentTypePixelMap = 14,
    kComponentTypeCheck = 15,
};

// Which point of the component its position designates.
enum HUDOrigin : uint8_t {
    kOriginCenter = 0,
    kOriginLeft = 1,
    kOriginRight = 2,
    kOriginTop = 3,
    kOriginBottom = 4,
    kOriginTopLeft = 5,
    kOriginTopRight = 6,
    kOriginBottomLeft = 7,
    kOriginBottomRight = 8,
};

enum HUDShapeType : uint8_t {
    kShapeTypeRectangle = 0,
    kShapeTypeRoundRectangle = 1,
    kShapeTypeEllipsoid = 2,
};

// Component flags.
enum : uint32_t {
    kHUDElementVisible = 0x01,
    kHUDElementActive = 0x02,
    kHUDElementFocusable = 0x04,
    kHUDElementAspectInvariant = 0x08,
    kHUDElementTextAntialiasing = 0x10,
    kHUDElementIgnoredByMouse = 0x20,
    kHUDElementAdjustedToPixels = 0x40,
};

// The component events, by their script numbers 1 to 8.
enum HUDEventType : uint8_t {
    kEventTypeKeyUp = 1,
    kEventTypeKeyDown = 2,
    kEventTypeKeyRight = 3,
    kEventTypeKeyLeft = 4,
    kEventTypeMouseEnter = 5,
    kEventTypeMouseLeave = 6,
    kEventTypeGainFocus = 7,
    kEventTypeLooseFocus = 8,
};

// Entries of a component's eventActions.
enum HUDEventAction : uint8_t {
    kEventActionKeyUp,
    kEventActionKeyDown,
    kEventActionKeyRight,
    kEventActionKeyLeft,
    kEventActionGainFocus,
    kEventActionLooseFocus,
    kEventActionMouseEnter,
    kEventActionMouseLeave,
    kEventActionCount
};

// kindFlags 0x02: a container clips its children, an edit hides its text, a check is checked.
constexpr uint8_t kHUDKindFlagSecondary = 0x02;
// A list's kindFlags.
constexpr uint8_t kHUDListSingleSelection = 0x02;
constexpr uint8_t kHUDListSmoothScrolling = 0x04;
constexpr uint8_t kHUDListSelectionDisabled = 0x08;
constexpr uint8_t kHUDListMouseWheel = 0x10;
constexpr uint8_t kHUDListNoToggling = 0x20;
constexpr uint8_t kHUDListFingerScrolling = 0x40;

enum HUDTextEncoding : uint8_t { kEncodingASCII = 0, kEncodingUTF8 = 1 };
enum HUDSliderType : uint8_t {
    kSliderTypeLeftToRight = 0,
    kSliderTypeRightToLeft = 1,
    kSliderTypeBottomToTop = 2,
    kSliderTypeTopToBottom = 3,
};

// One row of a list: a text, an icon and a child component per column.
struct HUDListItem {
    static constexpr uint32_t kSelected = 0x02;
    static constexpr uint32_t kSelectionDisabled = 0x04;

    uint32_t flags = 0;
    Array<String, kMemoryTagHUD> texts;
    Array<GFXTexture*, kMemoryTagHUD> icons;  // counted
    Array<class HUDElement*, kMemoryTagHUD> cells;
};

struct HUDListColumn {
    float width = 1.0f;  // fraction of the items area's width
    uint8_t alignmentH = 0;
    uint8_t alignmentV = 0;
};

class HUDElement {
public:
    HUDElement();
    // Releases the counted resources and the list's items; detaches the component from its parent and destroys
    // its children through the tree.
    ~HUDElement();
    HUDElement(const HUDElement&) = delete;
    HUDElement& operator=(const HUDElement&) = delete;

    // Gives the component its kind and the flags the kind needs (buttons, edits, sliders and checks become active
    // and focusable, containers active, lists both with one default column); leaving the list kind removes its
    // items and columns, and the video capture kind takes and gives back one use of the capture device.
    void SetType(uint8_t kind);
    // The component's handle in the registry of live objects (kind HUD component); 0 when it got none.
    uint32_t GetHandle() const { return m_handle; }

    // --- Common setters (hiding, deactivating, making transparent or sizing to nothing the focused component
    // leaves the tree without focus) ---
    void SetVisible(bool visible);
    void SetActive(bool active);
    void SetOpacity(uint8_t value);
    void SetSize(const Vector2& value);
    // Stores the z-order and moves the component to its place among its siblings.
    void SetZOrder(uint8_t value);
    // Stores the angle, reduced below 2 pi in magnitude.
    void SetRotation(float angle);
    // The action of an event (1 to 8, other numbers change nothing); null removes it.
    void SetEventAction(uint8_t eventType, HUDAction* action);

    // --- Parent and children ---
    // Makes the component a child of this container or list, placed by its z-order (it leaves its old parent,
    // the tree's roots or an offscreen output). False, nothing changed, when this is no container or list, or the
    // child is not a live component of this tree, is this component or one of its ancestors (each with a warning),
    // or is already a child.
    bool AddChild(HUDElement* child);
    // Takes the child out of the children (it becomes a root of the tree again, placed by its z-order); false when
    // it is not a child.
    bool RemoveChild(HUDElement* child);
    HUDElement* GetParent() const { return m_parent; }
    HUDTree* GetTree() const { return m_tree; }
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    HUDElement* GetChildAt(uint32_t index) const { return m_children[index]; }

    // --- Counted resources (storing the one held already does nothing) ---
    void SetBackgroundImage(GFXTexture* texture);
    GFXTexture* GetBackgroundImage() const { return m_backgroundImage; }
    // Label icon, check icon while checked, slider thumb.
    void SetIcon(GFXTexture* texture);
    GFXTexture* GetIcon() const { return m_icon; }
    void SetUncheckedIcon(GFXTexture* texture);
    GFXTexture* GetUncheckedIcon() const { return m_uncheckedIcon; }
    void SetFont(GFXFont* font);
    GFXFont* GetFont() const { return m_font; }
    void SetMovie(MOVMovie* movie);
    MOVMovie* GetMovie() const { return m_movie; }
    void SetRenderMap(GFXRenderMap* map);
    GFXRenderMap* GetRenderMap() const { return m_renderMap; }
    void SetPixelMap(GFXPixelMap* map);
    GFXPixelMap* GetPixelMap() const { return m_pixelMap; }
    // List images, numbered as the fields: 0 items background, 1 selected items background, 2 and 3 arrows 1
    // and 2, 4 to 6 scroll bar background 1 to 3, 7 to 9 scroll bar foreground 1 to 3.
    enum ListImage : uint32_t {
        kListItemsBackground,
        kListItemsBackgroundSelected,
        kListArrow1,
        kListArrow2,
        kListBackground1,
        kListBackground2,
        kListBackground3,
        kListForeground1,
        kListForeground2,
        kListForeground3,
        kListImageCount
    };
    void SetListImage(ListImage which, GFXTexture* texture);
    GFXTexture* GetListImage(ListImage which) const { return m_listImages[which]; }

    // The opacity wave, made on first use (null when memory runs out); GetOpacityWave is null until then.
    Waveform* GetOrCreateOpacityWave();
    const Waveform* GetOpacityWave() const { return m_opacityWave; }
    // Stores the wave's five values (the wave made first; nothing stored when memory runs out).
    void SetOpacityWaveModifier(uint8_t waveType, float base, float amplitude, float phase, float frequency);

    // --- Geometry (HUDElement_Geometry.cpp). Frames span -1 .. 1, y up; a is the tree's inverse aspect factor.
    // A zero width or height maps every point to the position and gives a frame scale of 0. ---
    // The offset of the designated point from the centre, in half sizes.
    Vector2 GetOriginOffset() const;
    // The screen point of a point of the component's own frame (through the cells of a list parent).
    Vector2 LocalToScreenSpace(const Vector2& point, float a) const;
    // The point of the component's frame at a screen point; scale (set to 1 by the caller) returns the
    // component's frame scale. List cells play no part.
    Vector2 ScreenToLocalSpace(const Vector2& point, float a, float& scale) const;
    Vector2 ScreenToLocalSpace(const Vector2& point, float a) const;
    // Move the position onto that screen point of other; nothing for a null or foreign component or without tree.
    void MatchScreenSpaceCenter(const HUDElement* other);
    void MatchScreenSpaceBottomLeftCorner(const HUDElement* other);
    void MatchScreenSpaceTopLeftCorner(const HUDElement* other);
    void MatchScreenSpaceBottomRightCorner(const HUDElement* other);
    void MatchScreenSpaceTopRightCorner(const HUDElement* other);
    // Take other's screen width (height), keeping the other size value.
    void MatchScreenSpaceWidth(const HUDElement* other);
    void MatchScreenSpaceHeight(const HUDElement* other);
    // The lines the text takes in its box with the component's own font; 0 without font or text.
    uint32_t GetTextTotalLineCount();
    // The character position of an edit text nearest to a screen point; editCursor when the text is not laid out.
    uint16_t GetEditCursorPositionAtPoint(const Vector2& point) const;

    // --- Texts, edits, checks, sliders (HUDElement_Text.cpp) ---
    // A dynamic own font renders the glyphs of the text.
    void PrepareTextGlyphs();
    // The text's layout depends on the size, the aspect-invariant flag, the font and the text settings (height,
    // spacings, alignment, case, encoding, direction, maximum length, secure mark): a change of one of them moves
    // the revision on, so that a layout cached for an older revision is made again; an unchanged value leaves it.
    void MarkTextLayoutChanged() { ++textLayoutRevision; }
    // Stores a text setting and marks the layout changed when the value differs; nothing when it is equal.
    template <typename T>
    void SetTextSetting(T HUDElement::*field, T value) {
        if (this->*field == value) return;
        this->*field = value;
        MarkTextLayoutChanged();
    }
    // Sets or clears the aspect-invariant flag; a change marks the text layout changed.
    void SetAspectInvariant(bool invariant);
    void SetText(const String& value);
    void SetTextEncoding(uint8_t encoding);
    // One font setter under the names the kinds use: a counted store that prepares the glyphs of a new font.
    void SetLabelFont(GFXFont* font);
    void SetButtonFont(GFXFont* font) { SetLabelFont(font); }
    void SetCheckFont(GFXFont* font) { SetLabelFont(font); }
    void SetEditFont(GFXFont* font) { SetLabelFont(font); }
    void SetListTextFont(GFXFont* font) { SetLabelFont(font); }
    void SetEditTextEncoding(uint8_t encoding) { SetTextEncoding(encoding); }
    void SetListTextEncoding(uint8_t encoding);
    // Stores at most editMaxLength bytes and puts the cursor at their end.
    void SetEditText(const String& value);
    // The cursor in bytes, or (UTF-8 only) in characters starting before it.
    uint16_t GetEditCursorPosition(bool inCharacters = false) const;
    void SetEditCursorPosition(uint16_t position, bool inCharacters);
    void MoveEditCursorRight();
    void MoveEditCursorLeft();
    void InsertEditChar(uint8_t byte);
    // One character of count bytes; nothing when it does not fit within editMaxLength.
    void InsertEditBytes(const uint8_t* bytes, uint32_t count);
    void DeleteEditCharAfterCursor();
    void DeleteEditCharBeforeCursor();
    String GetEditTextBeforeCursor() const;
    String GetEditTextAfterCursor() const;
    void SetEditSecure(bool secure);
    void SetCheckState(bool checked);
    bool GetCheckState() const { return (kindFlags & kHUDKindFlagSecondary) != 0; }
    // The slider's thumb corners in its [0, 1] box; r is its screen height over its screen width.
    Vector2 GetSliderThumbMin(float r) const;
    Vector2 GetSliderThumbMax(float r) const;
    void SetSliderValue(int16_t value);

    // --- List items, columns and scrolling ---
    // Appends an item with the text and icon (retained); its index, or 0xFFFFFFFF when the array cannot grow.
    uint32_t AddListItem(const String& text, GFXTexture* icon);
    // The cell setters grow an item's arrays up to the column; a column at or past this bound is refused, so that
    // a stray index can neither loop long nor exhaust memory.
    static constexpr uint32_t kListCellColumnLimit = 256;
    // Stores the text of a column of an item (the item's texts grown with empty strings); nothing past the count
    // or the column bound.
    void SetListItemTextAt(uint32_t index, uint32_t column, const String& text);
    // Stores the icon of a column of an item (retained); nothing past the count or the column bound.
    void SetListItemIconAt(uint32_t index, uint32_t column, GFXTexture* icon);
    // Makes the component the child shown in a column of an item (null clears the cell); nothing past the count or
    // the column bound.
    void SetListItemChildAt(uint32_t index, uint32_t column, HUDElement* component);
    // Whether the item's selection changed, by the rules of single and multiple selection.
    bool SelectListItemAt(uint32_t index, bool select);
    // --- More list operations (HUDElement_List.cpp) ---
    // Releases the item's icons, destroys its cell components; the scroll positions are not re-clamped.
    void RemoveListItemAt(uint32_t index);
    // Removes every item and resets the scroll positions to 0.
    void RemoveListAllItems();
    void DisableListItemSelectionAt(uint32_t index, bool disable);
    bool ClickListItemAt(uint32_t index);
    void SelectListAllItems(bool select);
    uint32_t GetListSelectedItemCount() const;
    // The index of the n-th selected item, or -1.
    int32_t GetListSelectedItemAt(uint32_t n) const;
    void EnableListSelection(bool enable);
    void EnableListSingleSelection(bool enable);
    void EnableListSingleSelectionToggling(bool enable);
    void EnableListSmoothScrolling(bool enable);
    void EnableListMouseWheelHandling(bool enable);
    void EnableListFingerScrolling(bool enable);
    void ScrollListDownOneItem();
    void ScrollListUpOneItem();
    void SetListFingerScrollingInertia(float seconds);
    uint32_t GetListItemCount() const { return m_listItems.GetCount(); }
    const HUDListItem& GetListItemAt(uint32_t index) const { return m_listItems[index]; }
    // Appends a column of width 1 with both alignments 0; its index, or 0xFFFFFFFF.
    uint32_t AddListColumn();
    uint32_t GetListColumnCount() const { return m_listColumns.GetCount(); }
    const HUDListColumn& GetListColumnAt(uint32_t index) const { return m_listColumns[index]; }
    void SetListColumnWidthAt(uint32_t column, float width);
    void SetListColumnAlignmentAt(uint32_t column, uint8_t horizontal, uint8_t vertical);
    // The largest scroll position: 1 - 1/c with c = items x items height when c > 1.000001, else 0.
    float GetListMaxVerticalScrollPos() const;
    // Target (and, without smooth scrolling, position) clamped to 0 .. the largest position; speed 0.
    void SetListVerticalScrollPos(float position);
    // One step of the scroll motion towards the target.
    void UpdateListScrolling();
    // The item at the top edge and the fraction of it scrolled out above; -1 for an empty list.
    int32_t GetListFirstVisibleItem(float& hidden) const;
    // The item at the bottom edge and the fraction of it inside the list; -1 for an empty list.
    int32_t GetListLastVisibleItem(float& shown) const;
    // Rectangles of the list's own [0, 1] frame (y up).
    Vector2 GetListItemsAreaMin() const { return Vector2(0.0f, 0.0f); }
    Vector2 GetListItemsAreaMax() const { return Vector2(1.0f - listScrollBarWidth, 1.0f); }
    Vector2 GetListLowerArrowMin() const { return Vector2(1.0f - listScrollBarWidth, 0.0f); }
    Vector2 GetListLowerArrowMax() const { return Vector2(1.0f, listScrollBarArrowHeight); }
    Vector2 GetListScrollTrackMin() const { return Vector2(1.0f - listScrollBarWidth, listScrollBarArrowHeight); }
    Vector2 GetListScrollTrackMax() const { return Vector2(1.0f, 1.0f - listScrollBarArrowHeight); }
    Vector2 GetListUpperArrowMin() const { return Vector2(1.0f - listScrollBarWidth, 1.0f - listScrollBarArrowHeight); }
    Vector2 GetListUpperArrowMax() const { return Vector2(1.0f, 1.0f); }
    Vector2 GetListScrollThumbMin() const;
    Vector2 GetListScrollThumbMax() const;

    // --- Plain fields ---
    // The fields the hit test reads of every root lie together at the start (within 32 bytes).
    uint32_t sortKey = 0;
    uint32_t flags = kHUDElementVisible;
    Vector2 position{0.0f, 0.0f};
    Vector2 size{0.0f, 0.0f};
    uint8_t origin = kOriginCenter;
    uint8_t type = 0;
    uint8_t opacity = 255;
    uint8_t shapeType = kShapeTypeRectangle;
    uint8_t zOrder = 127;
    uint8_t fillMode = 0;
    uint8_t blendMode = 0;
    float rotation = 0.0f;
    uint16_t editCursor = 0;
    float shapeCornerRadius = 0.05f;
    float shapeEllipseMinAngle = 0.0f;
    float shapeEllipseMaxAngle = 6.2831855f;
    String text;
    uint32_t backgroundColor = 0x444444CCu;
    uint32_t foregroundColor = 0xFFFFFFFFu;
    uint32_t borderColor = 0x000000FFu;
    Vector2 backgroundImageUVOffset{0.0f, 0.0f};
    Vector2 backgroundImageUVScale{1.0f, 1.0f};
    uint8_t backgroundImageAddressingModeU = 1;
    uint8_t backgroundImageAddressingModeV = 1;
    uint8_t backgroundImageFilteringMode = 4;
    uint8_t progressValue = 0;
    uint8_t barType = 0;
    uint8_t textAlignmentH = 0;
    uint8_t textAlignmentV = 0;
    int16_t sliderRangeMin = 0;
    int16_t sliderRangeMax = 255;
    int16_t sliderValue = 0;
    float listIconsHeight = 1.0f;  // fraction of the item height
    float textHeight = 0.5f;
    float textLetterSpacing = 0.05f;
    float textLineSpacing = 0.05f;
    float listTextLeftMargin = 0.0f;
    float listTextRightMargin = 0.0f;
    uint16_t textDisplayRangeMin = 0;
    uint16_t textDisplayRangeMax = 0xFFFF;
    uint16_t editMaxLength = 1024;  // bytes
    uint16_t editMarkers[2] = {0xFFFF, 0xFFFF};
    uint8_t textCase = 0;
    uint32_t listItemsBackgroundColorOdd = 0x444444CCu;
    uint32_t listItemsBackgroundColorEven = 0x444444CCu;
    uint32_t listItemsBackgroundColorSelected = 0x444444FFu;
    uint32_t listItemsForegroundColorSelected = 0xFFFF00FFu;
    float listItemsHeight = 0.125f;
    float listScrollTarget = 0.0f;
    float listScrollPos = 0.0f;
    float listScrollSpeed = 0.0f;
    float listScrollBarWidth = 0.05f;
    float listScrollBarArrowHeight = 0.05f;
    float listFingerScrollingInertia = 0.0f;
    uint8_t kindFlags = 0;
    uint8_t textEncoding = 0;
    uint8_t textDirection = 0;
    uint32_t textLayoutRevision = 0;
    uint32_t listScrollBarBackgroundColor = 0x000000FFu;
    uint32_t listScrollBarForegroundColor = 0x666666FFu;
    uint32_t listScrollBarArrowColor = 0x555555FFu;
    Timer listScrollTimer;
    HUDAction* primaryAction = nullptr;
    HUDAction* secondaryAction = nullptr;
    HUDAction* eventActions[kEventActionCount] = {};

private:
    friend class HUDTree;

    void RemoveListItems();
    // Take and give back one use of the video capture device.
    static void TakeCaptureUse();
    static void ReleaseCaptureUse();
    // Leaves the tree without focus when this component holds it.
    void LoseFocus();

    HUDElement* m_parent = nullptr;
    HUDTree* m_tree = nullptr;
    uint32_t m_handle = 0;
    // The tag the tree knows the component by, when m_isTagged (the empty tag is a tag).
    bool m_isTagged = false;
    String m_tag;
    Array<HUDElement*, kMemoryTagHUD> m_children;
    Array<HUDListItem, kMemoryTagHUD> m_listItems;
    Array<HUDListColumn, kMemoryTagHUD> m_listColumns;
    GFXTexture* m_backgroundImage = nullptr;
    GFXTexture* m_icon = nullptr;
    GFXTexture* m_uncheckedIcon = nullptr;
    GFXFont* m_font = nullptr;
    MOVMovie* m_movie = nullptr;
    GFXRenderMap* m_renderMap = nullptr;
    GFXPixelMap* m_pixelMap = nullptr;
    GFXTexture* m_listImages[kListImageCount] = {};
    Waveform* m_opacityWave = nullptr;
};

// An offscreen output of a tree: the components drawn into a render map instead of the screen.
struct HUDOutput {
    static constexpr uint32_t kEnabled = 0x01;

    HUDOutput() {}
    // Releases the render map.
    ~HUDOutput();
    HUDOutput(const HUDOutput&) = delete;
    HUDOutput& operator=(const HUDOutput&) = delete;

    // Counted store of the render map.
    void SetRenderMap(GFXRenderMap* map);
    // False when the output holds the component already.
    bool AddComponent(HUDElement* component);
    // Remove the first entry of the component (nothing when absent), or the entry at that index (nothing past the
    // count); the others keep their order.
    void RemoveComponent(HUDElement* component);
    void RemoveComponentAt(uint32_t index);
    GFXRenderMap* GetRenderMap() const { return renderMap; }

    uint32_t flags = 0;
    GFXRenderMap* renderMap = nullptr;
    Array<HUDElement*, kMemoryTagHUD> components;
};

}  // namespace EngineCore
}  // namespace Nalvora
