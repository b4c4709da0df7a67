// Tests of the hud package's tables and shared rules, and of its component functions: the registration order with
// texts, notes and flags, the constants in table order (also rows of the plug-in constant table), the conversions
// of bytes, percents, degrees and the corner radius, the users resolved strictly or with fallback, every function
// with bad, remote, stale and wrong-kind handles, and the component functions' own edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/HUDPackageFixture.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace HUDPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Splits on whitespace of any length, so a trailing blank adds no empty word and an empty text
// gives an empty vector. The long name lists here are adjacent string literals that the compiler
// joins without a separator: each piece must end in a blank, or its last name and the first name
// of the next piece become one word.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// For results compared with a tolerance. std::stod throws when the text does not begin with a
// number, so a getter that answers "nil" ends the test with an exception and not with a mismatch.
// It stops at the first character that cannot belong to the number, so of "10, 20" it would give
// just 10.
double Number(const std::string& text) { return std::stod(text); }

// Adds nothing to the fixture; it gives the tests below their suite name and their access to the
// fixture's helpers, such as Run, Call, Eval, Global, SetHandle and Tree.
class HUDPackage : public HUDPackageFixture {};

// The position of a name in this list is the index the function must have in the package. A
// function added, removed or moved in the package therefore needs the same change here, at the
// same place.
TEST_F(HUDPackage, FunctionsAreRegisteredInOrderWithTheirTextsNotesAndFlags) {
    const ScriptAPIPackage& package = AIScriptAPI_HUD::GetInstance();
    const std::vector<std::string> names = Words(
        "checkValidity newTemplateInstance destroyTemplateInstance newComponent newAction newTimer "
        "destroyComponent destroyAction destroyTimer getComponentCount getActionCount getTimerCount "
        "getComponentAt getActionAt getTimerAt setInitialAction setDefaultFont getDefaultFontName "
        "setDefaultTextShadowColor getDefaultTextShadowColor getComponent getAction getTimer setFocus killFocus "
        "setSoundBank getSoundBankName playSound pauseSound resumeSound stopSound stopAllSounds setSoundVolume "
        "getSoundPlaybackProgress isSoundPlaying isSoundPaused getSoundName setCursorVisible setCursorPosition "
        "getCursorPosition forceCursorShape getComponentType setComponentZOrder getComponentZOrder "
        "setComponentContainer getComponentContainer setComponentOrigin getComponentOrigin "
        "setComponentOffscreenOutput setComponentPosition getComponentPosition setComponentSize getComponentSize "
        "setComponentRotation getComponentRotation setComponentOpacity getComponentOpacity setComponentVisible "
        "setComponentActive setComponentBackgroundImage getComponentBackgroundImageName "
        "setComponentBackgroundColor getComponentBackgroundColor setComponentForegroundColor "
        "getComponentForegroundColor setComponentBorderColor getComponentBorderColor setComponentFillMode "
        "getComponentFillMode setComponentBlendMode getComponentBlendMode setComponentShapeType "
        "getComponentShapeType setComponentShapeRoundRectangleCornerRadius "
        "getComponentShapeRoundRectangleCornerRadius setComponentShapeEllipseMinAngle "
        "getComponentShapeEllipseMinAngle setComponentShapeEllipseMaxAngle getComponentShapeEllipseMaxAngle "
        "setComponentOpacityWaveModifier setComponentAspectInvariant isComponentAspectInvariant "
        "setComponentIgnoredByMouse isComponentIgnoredByMouse setComponentAdjustedToNearestPixels "
        "addComponentEventHandler removeComponentEventHandler getComponentScreenSpaceCenter "
        "getComponentScreenSpaceBottomLeftCorner getComponentScreenSpaceTopLeftCorner "
        "getComponentScreenSpaceBottomRightCorner getComponentScreenSpaceTopRightCorner "
        "matchComponentScreenSpaceCenter matchComponentScreenSpaceBottomLeftCorner "
        "matchComponentScreenSpaceTopLeftCorner matchComponentScreenSpaceBottomRightCorner "
        "matchComponentScreenSpaceTopRightCorner setComponentBackgroundImageUVOffset "
        "getComponentBackgroundImageUVOffset setComponentBackgroundImageUVScale "
        "getComponentBackgroundImageUVScale setComponentBackgroundImageAddressingMode "
        "getComponentBackgroundImageAddressingMode setComponentBackgroundImageFilteringMode "
        "getComponentBackgroundImageFilteringMode isComponentVisible isComponentActive getComponentTag "
        "getActionTag getTimerTag enableOffscreenOutput getContainerChildCount getContainerChildAt "
        "setContainerClipChildren getContainerClipChildren setLabelText getLabelText setLabelTextHeight "
        "getLabelTextHeight setLabelTextLetterSpacing getLabelTextLetterSpacing setLabelTextLineSpacing "
        "getLabelTextLineSpacing setLabelTextAlignment getLabelTextAlignment setLabelTextCase getLabelTextCase "
        "setLabelTextEncoding getLabelTextEncoding setLabelTextDirection getLabelTextDirection "
        "setLabelTextDisplayRange getLabelTextDisplayRange setLabelIcon setLabelFont getLabelFontName "
        "enableLabelTextAntialiasing isLabelTextAntialiasingEnabled getLabelTextTotalLineCount setEditText "
        "getEditText setEditTextHeight getEditTextHeight setEditTextLetterSpacing getEditTextLetterSpacing "
        "setEditTextLineSpacing getEditTextLineSpacing setEditTextAlignment getEditTextAlignment setEditTextCase "
        "getEditTextCase setEditTextEncoding getEditTextEncoding setEditTextDirection getEditTextDirection "
        "setEditTextDisplayRange getEditTextDisplayRange setEditTextMaxLength getEditTextMaxLength setEditFont "
        "getEditFontName setEditOnChangedAction setEditSecure isEditSecure enableEditTextAntialiasing "
        "isEditTextAntialiasingEnabled getEditTextTotalLineCount setEditCursorPosition getEditCursorPosition "
        "getEditTextBeforeCursor getEditTextAfterCursor setCheckText getCheckText setCheckTextHeight "
        "getCheckTextHeight setCheckTextLetterSpacing getCheckTextLetterSpacing setCheckTextLineSpacing "
        "getCheckTextLineSpacing setCheckTextAlignment getCheckTextAlignment setCheckTextCase getCheckTextCase "
        "setCheckTextEncoding getCheckTextEncoding setCheckTextDirection getCheckTextDirection setCheckIcons "
        "setCheckFont getCheckFontName setCheckOnCheckedAction setCheckOnUncheckedAction getCheckState "
        "setCheckState enableCheckTextAntialiasing isCheckTextAntialiasingEnabled getCheckTextTotalLineCount "
        "setButtonText getButtonText setButtonTextHeight getButtonTextHeight setButtonTextLetterSpacing "
        "getButtonTextLetterSpacing setButtonTextLineSpacing getButtonTextLineSpacing setButtonTextAlignment "
        "getButtonTextAlignment setButtonTextCase getButtonTextCase setButtonTextEncoding getButtonTextEncoding "
        "setButtonTextDirection getButtonTextDirection setButtonFont getButtonFontName setButtonOnClickAction "
        "setButtonOnClickedAction getButtonOnClickAction getButtonOnClickedAction enableButtonTextAntialiasing "
        "isButtonTextAntialiasingEnabled getButtonTextTotalLineCount setMovieClip setMovieExternalClip "
        "setMovieOnStopAction getMovieBufferingProgress getMoviePlaybackProgress getMoviePlaybackCursor "
        "setMovieTransparentColor playMovie pauseMovie stopMovie setRenderMap getRenderMapName setPixelMap "
        "getPixelMapName getPixelMap setProgressValue getProgressValue setProgressType getProgressType "
        "getListItemCount addListItem removeListItemAt selectListItemAt enableListItemSelectionAt "
        "removeListAllItems selectListAllItems getListItemTextAt getListItemIconAt getListItemChildAt "
        "setListItemTextAt setListItemIconAt setListItemChildAt setListItemsHeight getListItemsHeight "
        "setListItemsBackgroundImage getListItemsBackgroundImageName setListItemsBackgroundColor "
        "setListItemsBackgroundColorOdd getListItemsBackgroundColorOdd setListItemsBackgroundColorEven "
        "getListItemsBackgroundColorEven setListItemsBackgroundImageSelected "
        "getListItemsBackgroundImageSelectedName setListItemsBackgroundColorSelected "
        "getListItemsBackgroundColorSelected setListItemsForegroundColorSelected "
        "getListItemsForegroundColorSelected setListTextLeftMargin getListTextLeftMargin setListTextRightMargin "
        "getListTextRightMargin setListTextHeight getListTextHeight setListTextLetterSpacing "
        "getListTextLetterSpacing setListTextLineSpacing getListTextLineSpacing setListTextFont "
        "getListTextFontName setListTextCase getListTextCase setListTextEncoding getListTextEncoding "
        "setListTextDirection getListTextDirection enableListTextAntialiasing isListTextAntialiasingEnabled "
        "setListIconsHeight getListColumnCount addListColumn removeListColumnAt setListColumnTextAlignmentAt "
        "setListColumnWidthAt getListColumnWidthAt enableListSelection enableListSingleSelection "
        "enableListSingleSelectionToggling enableListSmoothScrolling enableListFingerScrolling "
        "enableListMouseWheelHandling getListSelectedItemCount getListSelectedItemAt "
        "setListFingerScrollingInertia getListFingerScrollingInertia setListVerticalScrollPos "
        "getListVerticalScrollPos setListVerticalScrollBarWidth setListVerticalScrollBarArrowHeight "
        "setListScrollBarBackgroundColor setListScrollBarForegroundColor setListScrollBarArrowColor "
        "setListScrollBarBackgroundImages setListScrollBarForegroundImages setListScrollBarArrowImages "
        "setListOnSelectionChangedAction setSliderType getSliderType setSliderRange getSliderRange "
        "setSliderValue getSliderValue setSliderThumbImage setSliderOnChangedAction beginActionCommand "
        "pushActionCommandArgument pushActionCommandRuntimeArgument endActionCommand setTimerOnTickAction "
        "setTimerTickTime startTimer stopTimer callAction stopAction pauseAction resumeAction finishAction "
        "isActionRunning isActionPaused stopAllActions pauseAllActions resumeAllActions finishAllActions "
        "getUnderCursorComponent getUnderCursorListItem getFocusedComponent enterModalMode leaveModalMode "
        "getComponentAtPoint setDefaultOnClickAction setDefaultOnClickedAction setDefaultOnKeyUpAction "
        "setDefaultOnKeyDownAction setDefaultHilightedBackgroundColor setDefaultHilightedForegroundColor "
        "setDefaultHilightedBorderColor setDefaultFocusedBackgroundColor setDefaultFocusedForegroundColor "
        "setDefaultFocusedBorderColor setDefaultClickedBackgroundColor setDefaultClickedForegroundColor "
        "setDefaultClickedBorderColor setComponentPositionUnits setComponentSizeUnits "
    );
    // Fatal, because the loop below uses one index for both lists: with fewer functions than
    // names, GetFunctionAt would be asked for an entry past the end, and its result is
    // dereferenced without a check.
    ASSERT_EQ(package.GetFunctionCount(), names.size());
    // Functions whose table entry carries flag 1; for each name not listed here the loop expects
    // 0. A function that gains or loses its flag has to be added or removed here, and the size
    // check further down changes with it.
    const std::set<std::string> flagged = {
        "checkValidity", "setInitialAction", "setMovieOnStopAction", "setDefaultOnClickAction",
        "setDefaultOnClickedAction", "setDefaultOnKeyUpAction", "setDefaultOnKeyDownAction",
        "setDefaultHilightedBackgroundColor", "setDefaultHilightedForegroundColor", "setDefaultHilightedBorderColor",
        "setDefaultFocusedBackgroundColor", "setDefaultFocusedForegroundColor", "setDefaultFocusedBorderColor",
        "setDefaultClickedBackgroundColor", "setDefaultClickedForegroundColor", "setDefaultClickedBorderColor",
        "setComponentPositionUnits", "setComponentSizeUnits", "setLabelIcon", "getListItemChildAt", "setListIconsHeight",
        "removeListColumnAt"};
    // Filled by the order loop and used for the rest of the test to reach entries by name. It
    // holds pointers to the package's own entries, not copies.
    std::map<std::string, const ScriptAPIFunction*> byName;
    for (uint32_t i = 0; i < names.size(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        EXPECT_EQ(entry->name, names[i]) << i;
        // count on a set is 0 or 1, so the expected flag follows from membership alone and both
        // directions are checked: a listed function without the flag fails, and so does an
        // unlisted one that has it.
        EXPECT_EQ(entry->flag, flagged.count(names[i]) != 0 ? 1u : 0u) << names[i];
        byName[names[i]] = entry;
    }
    // A sample of the table's texts, not the whole of it. The rows include near twins that are
    // easily mixed up: getEditTextHeight names its result nTextHeight while getListTextHeight
    // calls it nHeight, and setListTextFont takes sFont. The texts are compared character by
    // character, including the blanks after commas.
    const struct {
        const char* name;
        const char* results;
        const char* arguments;
        const char* note;
    } texts[] = {
        {"newComponent", "hComponent", "hUser, kType, sOptionalTag", ""},
        {"callAction", "bOK", "hUser, sActionTag, ...", ""},
        {"playSound", "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", ""},
        {"getComponentBackgroundColor", "nRed, nGreen, nBlue, nAlpha", "hComponent", ""},
        {"getComponentScreenSpaceTopRightCorner", "x, y", "hComponent", ""},
        {"setRenderMap", "bOK", "hComponent, sRenderMap", ""},
        {"setComponentOpacityWaveModifier", "",
         "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", ""},
        {"setDefaultOnClickAction", "", "", "Deprecated"},
        {"setDefaultOnKeyDownAction", "", "", "Deprecated"},
        {"setDefaultClickedBorderColor", "", "hUser, nRed, nGreen, nBlue, nAlpha", ""},
        {"setComponentPositionUnits", "", "", "Not already available"},
        {"setComponentSizeUnits", "", "", "Not already available"},
        {"setLabelIcon", "bOK", "hComponent, sIconName", ""},
        {"setCheckIcons", "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", ""},
        {"setEditTextHeight", "", "hComponent, nHeight", ""},
        {"getEditTextHeight", "nTextHeight", "hComponent", ""},
        {"getListTextHeight", "nHeight", "hComponent", ""},
        {"setListTextFont", "bOK", "hComponent, sFont", ""},
        {"getLabelTextDisplayRange", "nRangeMin, nRangeMax", "hComponent", ""},
        {"setListItemChildAt", "bOK", "hComponent, nItem, nColumn, hChild", ""},
        {"getListItemChildAt", "hChild", "hComponent, nItem, nColumn", ""},
        {"setListColumnTextAlignmentAt", "", "hComponent, nColumn, kHAlignment, kVAlignment", ""},
        {"getUnderCursorListItem", "nIndex", "hUser", ""},
        {"setListScrollBarForegroundImages", "bOK", "hComponent, sTop, sMiddle, sBottom", ""},
        {"getListItemsForegroundColorSelected", "nRed, nGreen, nBlue, nAlpha", "hComponent", ""},
    };
    for (const auto& text : texts) {
        // operator[] adds a null entry for a name the package does not have. The fatal check that
        // follows stops the test there, before the null is dereferenced here or in the loop that
        // counts the notes.
        const ScriptAPIFunction* entry = byName[text.name];
        ASSERT_NE(entry, nullptr) << text.name;
        // EXPECT_STREQ compares the characters. EXPECT_EQ on two C strings would compare the
        // pointers, which differ for equal texts stored in different places.
        EXPECT_STREQ(entry->results, text.results) << text.name;
        EXPECT_STREQ(entry->arguments, text.arguments) << text.name;
        EXPECT_STREQ(entry->note, text.note) << text.name;
    }
    // Counts over all functions, so a note on a function outside the sample above is found too.
    // The sample holds four rows with a note, two "Deprecated" and two "Not already available";
    // the total must be six.
    int notes = 0;
    for (const auto& entry : byName) notes += entry.second->note[0] != '\0' ? 1 : 0;
    EXPECT_EQ(notes, 6);
    // Closes a gap in the order loop, which looks up only the names of real functions: an entry of
    // the set that matches no function would never be visited there, but it raises the size above
    // 22.
    EXPECT_EQ(flagged.size(), 22u);

    // The eleven default setters without effect share one function; the two unit setters have one each. None
    // of the thirteen pushes anything, whatever it is given.
    const lua_CFunction shared = byName["setDefaultOnKeyUpAction"]->function;
    // Compares the C function pointers themselves, so these entries must lead to the very same
    // function and not merely to functions that behave alike.
    for (const char* name : {"setDefaultOnKeyDownAction", "setDefaultHilightedBackgroundColor",
                             "setDefaultFocusedBorderColor", "setDefaultClickedBorderColor"}) {
        EXPECT_EQ(byName[name]->function, shared) << name;
    }
    EXPECT_NE(byName["setComponentPositionUnits"]->function, shared);
    EXPECT_NE(byName["setComponentSizeUnits"]->function, byName["setComponentPositionUnits"]->function);
    // One name for the shared function's event setters, one for its colour setters, and both unit
    // setters, each with more arguments than some of them declare. Call gives the results as text
    // joined by ", ", and no result at all reads as "". A returned empty string reads the same, as
    // the tag test further down shows.
    for (const char* name : {"setDefaultOnKeyUpAction", "setDefaultFocusedForegroundColor", "setComponentPositionUnits",
                             "setComponentSizeUnits"}) {
        EXPECT_EQ(Call(name, "hLocal, 1, 2, 3, 4"), "") << name;
    }
}

// Checks the constants twice: picked rows by index, which fixes the order, and then all of them by
// name against the plug-in table, which fixes that both tables agree.
TEST_F(HUDPackage, ConstantsFollowTheTableOrderWithTheirFlags) {
    const ScriptAPIPackage& package = AIScriptAPI_HUD::GetInstance();
    // Fatal, since the rows below go up to index 180, the last one of 181.
    ASSERT_EQ(package.GetConstantCount(), 181u);
    // Many rows sit where one family of names ends and the next begins, such as 11 and 12 or 139
    // and 140, so an entry inserted or dropped inside a family shifts a later row and is noticed.
    // Rows 48 and 49 share the value 23 under two names and differ only in the flag, so the value
    // alone does not identify a constant.
    const struct {
        uint32_t index;
        const char* name;
        float value;
        uint32_t flag;
    } rows[] = {
        {0, "kComponentTypeContainer", 1, 0},     {11, "kComponentTypeCheck", 15, 0},
        {12, "kAddressingModeClamp", 1, 0},        {15, "kFilteringModeBilinearNoMipmaps", 4, 0},
        {16, "kEventTypeKeyUp", 1, 1},             {23, "kEventTypeLooseFocus", 8, 0},
        {24, "kCommandTypeSetViewMode", 1, 1},     {28, "kCommandTypeSendEventToObject", 3, 1},
        {48, "kCommandTypeSendMetaEventToUser", 23, 1}, {49, "kCommandTypeSendEventToUser", 23, 0},
        {94, "kCommandTypeFinishAction", 68, 0},   {107, "kInterpolatorTypeSpring6", 13, 0},
        {108, "kRuntimeValueLastClickedZoneObject", 1, 1}, {113, "kRuntimeValueCurrentUserMainCamera", 6, 0},
        {119, "kRuntimeValueCurrentCursorScreenPointY", 12, 1}, {124, "kRuntimeValueRegister3", 17, 0},
        {126, "kFillModeHorizontalGradient", 1, 1}, {135, "kUnitTypePixels", 1, 1},
        {139, "kKeyLeft", 3, 0},                   {140, "kAlignCenter", 0, 0},
        {150, "kDirectionRightToLeft", 1, 0},      {151, "kOriginCenter", 0, 0},
        {159, "kOriginBottomRight", 8, 0},         {160, "kProgressTypeLeftToRight", 0, 0},
        {167, "kSliderTypeTopToBottom", 3, 0},     {174, "kWaveTypeSinusNoise", 6, 0},
        {175, "kCursorShapeNone", 1, 0},           {176, "kCursorShapeDefault", 0, 0},
        {178, "kCursorShapeWaiting", 6, 0},        {180, "kCursorShapeIBeam", 7, 0},
    };
    for (const auto& row : rows) {
        const ScriptAPIConstant* constant = package.GetConstantAt(row.index);
        EXPECT_STREQ(constant->name, row.name) << row.index;
        // An exact comparison is fine here: the values are small whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(constant->value.GetNumberValue(), row.value) << row.name;
        EXPECT_EQ(constant->flag, row.flag) << row.name;
    }
    // Each constant, once, as a row of the plug-in constant table under "hud", with its value; the 20 flagged ones.
    uint32_t count = 0;
    // The call also writes the number of rows into count, which bounds the search below.
    const Q3VX::AIConstant* plugin = Q3VX::GetAIConstants(count);
    std::set<std::string> seen;
    uint32_t flags = 0;
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        const ScriptAPIConstant* constant = package.GetConstantAt(i);
        // insert reports in second whether the name was new, so a name that occurs twice in the
        // package fails at its second occurrence.
        EXPECT_TRUE(seen.insert(constant->name).second) << constant->name;
        // Adding the flags counts the flagged constants as long as each flag is 0 or 1. A constant
        // with another flag value would shift the total checked after the loop.
        flags += constant->flag;
        const Q3VX::AIConstant* row = nullptr;
        // The last row of the plug-in table is left out of the search, so its texts are never
        // handed to strcmp. Writing the bound as k + 1 < count keeps it correct for a count of 0,
        // where count - 1 would wrap round to the largest unsigned number. The loop ends at the
        // first match.
        for (uint32_t k = 0; k + 1 < count && row == nullptr; ++k) {
            // Both the package and the name must match, because the plug-in table names a package
            // in each row and the same constant name could stand under another one.
            if (std::strcmp(plugin[k].package, "hud") == 0 && std::strcmp(plugin[k].name, constant->name) == 0) {
                row = &plugin[k];
            }
        }
        // Fatal, as the next line reads through the pointer. A constant without a row ends the
        // test at its name.
        ASSERT_NE(row, nullptr) << constant->name;
        EXPECT_EQ(row->value.GetNumberValue(), constant->value.GetNumberValue()) << constant->name;
    }
    EXPECT_EQ(flags, 20u);
    // Reads the constant through a script, so it also covers the way from the table to the hud
    // table in Lua. The value is 1 although kCursorShapeDefault, the next entry, is 0: table order
    // is not value order.
    EXPECT_EQ(Eval("hud.kCursorShapeNone"), "1");
}

// Each part sets a value by script and then looks at the stored field, the getter or both, so that
// an error in one direction is not hidden by the opposite error in the other.
TEST_F(HUDPackage, NumbersBecomeBytesPercentsAndRadians) {
    // The component is kept in a Lua global, so the later chunks and calls can name it, and Global
    // turns the same handle into the C++ object whose fields are checked.
    Run("c = hud.newComponent ( hLocal, hud.kComponentTypeLabel )");
    HUDElement* c = Global<HUDElement>("c");
    ASSERT_NE(c, nullptr);

    // Colour bytes: truncated (NaN gives 0), then the low byte.
    Run("hud.setComponentBackgroundColor ( c, 256, -1, 255.9, 0 / 0 )");
    // Traced per channel: 256 keeps its low byte 0, -1 becomes 255, 255.9 is cut to 255 and not
    // rounded to 256, and 0 / 0 is NaN and gives 0. Bytes 00 FF FF 00 read the same from both
    // ends, so this value does not tell which end holds red.
    EXPECT_EQ(c->backgroundColor, 0x00FFFF00u);
    EXPECT_EQ(Call("getComponentBackgroundColor", "c"), "0, 255, 255, 0");
    // Past 32 bits the low bits of the 64-bit truncation count, 0 past 64 bits.
    Run("hud.setComponentBorderColor ( c, 1e38, -1e38, 4294967551, 12.5 )");
    EXPECT_EQ(Call("getComponentBorderColor", "c"), "0, 0, 0, 12");

    // Positions: percent of the parent, 50 its centre.
    Run("hud.setComponentPosition ( c, 50, 50 )");
    EXPECT_EQ(c->position.x, 0.0f);
    EXPECT_EQ(c->position.y, 0.0f);
    // Written straight into the field, so the getter is checked without the setter's help and at
    // an edge, not only at the centre.
    c->position = Vector2(-1.0f, -1.0f);
    EXPECT_EQ(Call("getComponentPosition", "c"), "0, 0");
    // Sizes use the same scale without the shift, p / 50, because the parent is 2 units wide and
    // high: 25 percent is 0.5 and 100 percent is 2.
    Run("hud.setComponentSize ( c, 25, 100 )");
    EXPECT_NEAR(c->size.x, 0.5f, 1e-6f);
    EXPECT_NEAR(c->size.y, 2.0f, 1e-6f);

    // Rotations: a whole turn or more is reduced with its sign; read back without reduction.
    const struct {
        float degrees;
        double read;
    } rotations[] = {{370.0f, 10.0}, {-370.0f, -10.0}, {350.0f, 350.0}, {720.0f, 0.0}};
    // Reduction keeps the sign and touches only whole turns: 370 becomes 10, -370 becomes -10 and
    // not 350, and 350 stays as it is. The tolerance covers the trip from degrees to radians and
    // back in single precision.
    for (const auto& rotation : rotations) {
        Run("hud.setComponentRotation ( c, " + std::to_string(rotation.degrees) + " )");
        EXPECT_NEAR(Number(Call("getComponentRotation", "c")), rotation.read, 1e-3) << rotation.degrees;
    }
    // Looks at the field after the loop's last row, 720 degrees. It shows that the two turns were
    // removed when the value was stored and not when it was read.
    EXPECT_NEAR(c->rotation, 0.0f, 1e-5f);

    // Corner radius: the byte in percent, at most 50.
    const struct {
        const char* given;
        float stored;
    } radii[] = {{"80", 0.5f}, {"256", 0.0f}, {"-1", 0.5f}, {"20", 0.2f}};
    // The order of the two steps matters: the low byte is taken first and the limit applied after
    // it. So 256 becomes 0 and stays 0, where limiting first would give 50, and -1 becomes 255 and
    // is then held at 50. The field holds the fraction, 0.5 for 50 percent, and the getter gives
    // percent again.
    for (const auto& radius : radii) {
        Run(std::string("hud.setComponentShapeRoundRectangleCornerRadius ( c, ") + radius.given + " )");
        EXPECT_NEAR(c->shapeCornerRadius, radius.stored, 1e-6f) << radius.given;
        EXPECT_NEAR(Number(Call("getComponentShapeRoundRectangleCornerRadius", "c")), radius.stored * 100.0, 1e-4);
    }
    // Ellipse angles are not reduced.
    Run("hud.setComponentShapeEllipseMaxAngle ( c, 450 )");
    EXPECT_NEAR(Number(Call("getComponentShapeEllipseMaxAngle", "c")), 450.0, 1e-3);
}

// Functions differ in what a nil user means. The same nil creates a component in the local
// player's HUD through newComponent and counts none through getComponentCount, so changing which
// rule a function uses changes what existing scripts do.
TEST_F(HUDPackage, UsersAreResolvedStrictlyOrWithTheLocalPlayer) {
    // Fallback: nil is the local player. Strict: nil is no user.
    EXPECT_EQ(Call("newComponent", "nil, hud.kComponentTypeContainer, 'n'"), "handle");
    // Looks in the local user's tree from C++, to show where the component went and not only that
    // some handle was returned.
    EXPECT_NE(Tree()->GetComponent("n"), nullptr);
    // The tree holds one component at this point, so the 0 comes from refusing nil as a user; the
    // next line gives 1 for the same tree.
    EXPECT_EQ(Call("getComponentCount", "nil"), "0");
    EXPECT_EQ(Call("getComponentCount", "hLocal"), "1");
    EXPECT_EQ(Call("getComponent", "nil, 'n'"), "handle");
    // A remote user is no user, with fallback too.
    EXPECT_EQ(Call("newComponent", "hRemote, 1, 'r'"), "nil");
    // The results alone would not show a component that was made and then not returned, so the
    // remote tree's own count is checked after both calls.
    EXPECT_EQ(Call("newAction", "hRemote, 'r'"), "nil");
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
    // A component of a remote user's HUD is still acted on through its own handle.
    SetHandle("hRemoteLabel", kAIHandleKindHUDComponent, remote->GetHUDTree()->NewComponent(kComponentTypeLabel, "x"));
    // Component functions take the handle as the whole address and do not ask whether its user is
    // local. The local player rule applies where a user is the argument.
    Run("hud.setComponentOpacity ( hRemoteLabel, 7 )");
    EXPECT_EQ(remote->GetHUDTree()->GetComponent("x")->opacity, 7);
}

// Every function with a bad first argument gives its default while no user is local: nil, a user handle where a
// component is expected, a component destroyed since its handle was made, and remote users.
TEST_F(HUDPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    // The order is essential: the handle is made while the component exists and the component is
    // destroyed afterwards, which leaves a stale handle. The tree is used directly from C++, so no
    // script function takes part in the preparation.
    HUDElement* gone = Tree()->NewComponent(kComponentTypeLabel, "gone");
    SetHandle("hGone", kAIHandleKindHUDComponent, gone);
    Tree()->DestroyComponent(gone);
    // From here on no user is local, so nil has no local player to fall back to and hLocal is
    // refused like hRemote. With the user still local, functions such as newComponent would
    // succeed for nil and return a handle instead of their default.
    local->SetLocal(false);

    // Functions grouped by the exact text of their default. Defaults are not uniform: positions
    // give 50, 50 and not zeros, the display range is 0, 65535 and the filtering mode is 4. The
    // 4294967296 of addListColumn is 2^32, the single precision number nearest to 4294967295, the
    // largest 32-bit unsigned value.
    const struct {
        const char* result;
        const char* names;
    } groups[] = {
        {"nil",
         "newComponent newAction newTimer getComponentAt getActionAt getTimerAt getComponent getAction getTimer "
         "getComponentTag getActionTag getTimerTag getComponentType getComponentZOrder getComponentContainer "
         "getContainerChildAt getUnderCursorComponent getFocusedComponent getComponentAtPoint getPixelMap "
         "addListItem getUnderCursorListItem getButtonOnClickAction getButtonOnClickedAction"},
        {"nil, nil",
         "getComponentScreenSpaceCenter getComponentScreenSpaceBottomLeftCorner getComponentScreenSpaceTopLeftCorner "
         "getComponentScreenSpaceBottomRightCorner getComponentScreenSpaceTopRightCorner getSliderRange"},
        {"false",
         "checkValidity newTemplateInstance setDefaultFont setFocus killFocus setSoundBank setComponentContainer "
         "setComponentOffscreenOutput setComponentBackgroundImage isComponentVisible isComponentActive "
         "isComponentAspectInvariant isComponentIgnoredByMouse isSoundPlaying isSoundPaused enableOffscreenOutput "
         "getContainerClipChildren setMovieClip setMovieExternalClip callAction enterModalMode setLabelFont "
         "setButtonFont setCheckFont setEditFont setListTextFont setLabelIcon setCheckIcons isEditSecure getCheckState "
         "isLabelTextAntialiasingEnabled isEditTextAntialiasingEnabled isCheckTextAntialiasingEnabled "
         "isButtonTextAntialiasingEnabled isListTextAntialiasingEnabled setSliderThumbImage setListItemIconAt "
         "setListItemChildAt setListScrollBarBackgroundImages setListScrollBarForegroundImages "
         "setListScrollBarArrowImages"},
        {"0",
         "getComponentCount getActionCount getTimerCount getComponentOrigin getComponentRotation getComponentOpacity "
         "getComponentFillMode getComponentBlendMode getComponentShapeType "
         "getComponentShapeRoundRectangleCornerRadius getComponentShapeEllipseMinAngle getSoundPlaybackProgress "
         "getMovieBufferingProgress getMoviePlaybackProgress getMoviePlaybackCursor getContainerChildCount "
         "getLabelTextHeight getButtonTextHeight getCheckTextHeight getEditTextHeight getListTextHeight "
         "getLabelTextLetterSpacing getButtonTextLetterSpacing getCheckTextLetterSpacing getEditTextLetterSpacing "
         "getListTextLetterSpacing getLabelTextLineSpacing getButtonTextLineSpacing getCheckTextLineSpacing "
         "getEditTextLineSpacing getListTextLineSpacing getLabelTextCase getButtonTextCase getCheckTextCase "
         "getEditTextCase getListTextCase getLabelTextEncoding getButtonTextEncoding getCheckTextEncoding "
         "getEditTextEncoding getListTextEncoding getLabelTextDirection getButtonTextDirection "
         "getCheckTextDirection getEditTextDirection getListTextDirection getLabelTextTotalLineCount "
         "getEditTextTotalLineCount getCheckTextTotalLineCount getButtonTextTotalLineCount getEditTextMaxLength "
         "getEditCursorPosition getSliderType getSliderValue getProgressType getProgressValue getListItemCount "
         "getListColumnCount getListColumnWidthAt getListSelectedItemCount getListSelectedItemAt getListItemsHeight "
         "getListTextLeftMargin getListTextRightMargin getListFingerScrollingInertia getListVerticalScrollPos"},
        {"360", "getComponentShapeEllipseMaxAngle"},
        {"50, 50", "getComponentPosition getCursorPosition"},
        {"0, 0",
         "getComponentSize getLabelTextAlignment getButtonTextAlignment getCheckTextAlignment getEditTextAlignment"},
        {"0, 65535", "getLabelTextDisplayRange getEditTextDisplayRange"},
        {"4294967296", "addListColumn"},
        {"0, 0, 0, 0",
         "getComponentBackgroundColor getComponentForegroundColor getComponentBorderColor getDefaultTextShadowColor "
         "getListItemsBackgroundColorOdd getListItemsBackgroundColorEven getListItemsBackgroundColorSelected "
         "getListItemsForegroundColorSelected"},
        {"1, 1",
         "getComponentBackgroundImageUVOffset getComponentBackgroundImageUVScale "
         "getComponentBackgroundImageAddressingMode"},
        {"4", "getComponentBackgroundImageFilteringMode"},
    };
    // Everything else pushes nothing or the empty string (isActionRunning, isActionPaused,
    // setListItemsBackgroundImage, setListItemsBackgroundImageSelected and getListItemChildAt push nothing).
    std::map<std::string, std::string> defaults;
    const ScriptAPIPackage& package = AIScriptAPI_HUD::GetInstance();
    // Starts each registered function at the empty text, and the groups then overwrite the ones
    // they list. A newly registered function is therefore expected to give nothing until it is
    // entered in a group.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) defaults[package.GetFunctionAt(i)->name] = "";
    for (const auto& group : groups) {
        for (const std::string& name : Words(group.names)) {
            // Without this check a misspelt name would silently add an entry to the map that
            // belongs to no function, while the function that was meant kept the empty default.
            ASSERT_EQ(defaults.count(name), 1u) << name;
            defaults[name] = group.result;
        }
    }
    // The four texts in braces are the bad first arguments: nil, a user where a component is
    // expected, a user who is remote, and the stale handle.
    ScriptCaseTable::DriveEveryFunction(Lua(), package, "hLocal", {"nil", "hLocal", "hRemote", "hGone"}, defaults);
    // The defaults alone do not prove that nothing happened, so the trees are checked as well. The
    // component made at the start is already destroyed, hence 0, and the calls of newComponent,
    // newAction and newTimer must have left nothing behind for either user.
    EXPECT_EQ(Tree()->GetComponentCount(), 0u);
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
    EXPECT_EQ(Tree()->GetActionCount() + Tree()->GetTimerCount(), 0u);
}

// A handle carries its kind, and a function that finds another kind than it expects behaves as for
// a missing object: getters give their default and the others leave the objects as they were.
TEST_F(HUDPackage, AWrongKindOfHandleIsABadHandle) {
    // The three statements are joined without a blank or semicolon, which Lua accepts because a
    // name after a closing parenthesis starts a new statement. A following piece that began with
    // an opening parenthesis would instead be read as a call of the previous result.
    Run("label = hud.newComponent ( hLocal, hud.kComponentTypeLabel, 'label' )"
        "action = hud.newAction ( hLocal, 'act' )"
        "timer = hud.newTimer ( hLocal, 'tick' )");
    // A component where an action or a timer is expected, and the other way round.
    EXPECT_EQ(Call("getActionTag", "label"), "nil");
    EXPECT_EQ(Call("getTimerTag", "action"), "nil");
    EXPECT_EQ(Call("getComponentTag", "timer"), "nil");
    // None of these raises a script error, since the chunk runs to its end. The byte code size on
    // the next line shows that no command was begun in the only action there is.
    Run("hud.beginActionCommand ( label, 4 ) hud.setTimerTickTime ( action, 3 ) hud.startTimer ( label )");
    EXPECT_EQ(Global<HUDAction>("action")->GetByteCode().GetSize(), 0u);
    // Here the wrong handle is the action argument while the first argument is valid. The label
    // must not be stored as an action, so both slots have to be null afterwards.
    Run("hud.setTimerOnTickAction ( timer, label ) hud.addComponentEventHandler ( label, 5, label )");
    EXPECT_EQ(Global<HUDTimer>("timer")->onTickAction, nullptr);
    EXPECT_EQ(Global<HUDElement>("label")->eventActions[kEventActionMouseEnter], nullptr);
    // The action's own handle still works after the wrong uses, so the "nil" results above come
    // from the kind of handle and not from a broken object.
    EXPECT_EQ(Call("getActionTag", "action"), "act");
}

// Covers the rules for tags, for indices and for the life of a handle. The counts build on one
// another, so a component added to an early step changes the numbers expected later.
TEST_F(HUDPackage, ComponentsAreMadeFoundAndEnumerated) {
    Run("a = hud.newComponent ( hLocal, hud.kComponentTypeContainer, 'panel' )");
    // Tags are unique within the tree whatever the component type: a label cannot take the tag of
    // a container. The refusal gives nil and one log line, and the tag keeps naming the first
    // component, as the check after it shows.
    EXPECT_EQ(Call("newComponent", "hLocal, hud.kComponentTypeLabel, 'panel'"), "nil");
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"Could not create component : tag 'panel' already in use"});
    EXPECT_EQ(Tree()->GetComponent("panel"), Global<HUDElement>("a"));
    // Two arguments: no tag; a third nil argument: no tag either; "" is a tag.
    Run("b = hud.newComponent ( hLocal, hud.kComponentTypeButton ) e = hud.newComponent ( hLocal, 4, '' )");
    EXPECT_EQ(Call("getComponentTag", "b"), "nil");
    // An empty tag is returned as an empty string, distinct from the nil of an untagged component.
    EXPECT_EQ(Call("getComponentTag", "e"), "");
    EXPECT_EQ(Call("getComponentTag", "a"), "panel");
    EXPECT_EQ(Call("getComponentType", "b"), "2");
    // Three are a, b and e; the refused second 'panel' must not be counted.
    EXPECT_EQ(Call("getComponentCount", "hLocal"), "3");
    EXPECT_EQ(Call("getComponentAt", "hLocal, -1"), "nil");
    EXPECT_EQ(Call("getComponentAt", "hLocal, 3"), "nil");
    // The index is cut and not rounded: 2.9 gives 2, the last component of three, while rounding
    // to 3 would give nil as on the line before.
    EXPECT_EQ(Call("getComponentAt", "hLocal, 2.9"), "handle");
    EXPECT_EQ(Call("getComponent", "hLocal, nil"), "nil");
    EXPECT_EQ(Call("checkValidity", "hLocal"), "true");

    // A destroyed component's handle names nothing, within the same call too.
    EXPECT_EQ(Call("getComponentTag", "(function () local x = hud.newComponent ( hLocal, 1, 'x' ) "
                                      "hud.destroyComponent ( x ) return x end) ()"),
              "nil");
    // The count drops to two, the container a and the component e, while the global b still holds
    // its handle. Using it gives nil and not another component's type.
    Run("hud.destroyComponent ( b )");
    EXPECT_EQ(Call("getComponentType", "b"), "nil");
    EXPECT_EQ(Call("getComponentCount", "hLocal"), "2");
}

// Each refused call is followed by a look at the parent in C++, because a false result is only
// right if the tree was left as it was. The steps depend on the parents set before them.
TEST_F(HUDPackage, ContainersTakeComponentsAndRefuseOtherParents) {
    Run("box = hud.newComponent ( hLocal, hud.kComponentTypeContainer ) "
        "other = hud.newComponent ( hLocal, hud.kComponentTypeContainer ) "
        "label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) "
        "item = hud.newComponent ( hLocal, hud.kComponentTypeButton )");
    HUDElement* box = Global<HUDElement>("box");
    HUDElement* item = Global<HUDElement>("item");
    // A nil container means leaving the parent, and the result tells whether there was one to
    // leave. The same call near the end of this part gives true, because item then has a parent.
    EXPECT_EQ(Call("setComponentContainer", "item, nil"), "false") << "no parent to leave";
    EXPECT_EQ(Call("setComponentContainer", "item, box"), "true");
    EXPECT_EQ(item->GetParent(), box);
    // In order: a component in itself, a parent that is not a container, a container in itself,
    // and no component at all. item is in box beforehand and must still be there after each
    // attempt.
    const char* refused[] = {"item, item", "item, label", "box, box", "nil, box"};
    for (const char* arguments : refused) {
        EXPECT_EQ(Call("setComponentContainer", arguments), "false") << arguments;
        EXPECT_EQ(item->GetParent(), box) << arguments;
    }
    EXPECT_EQ(Call("getContainerChildCount", "box"), "1");
    // Child indices start at 0, so with one child the index 1 is already past the end.
    EXPECT_EQ(Call("getContainerChildAt", "box, 1"), "nil");
    EXPECT_EQ(Call("getComponentTag", "hud.getComponentContainer ( item )"), "nil");
    // A component moves from one container to another in one call; it does not have to leave the
    // first one before.
    EXPECT_EQ(Call("setComponentContainer", "item, other"), "true");
    EXPECT_EQ(item->GetParent(), Global<HUDElement>("other"));
    // No cycle and no parent in another user's HUD: a container under the component, or the remote user's.
    EXPECT_EQ(Call("setComponentContainer", "other, box"), "true");
    SetHandle("far", kAIHandleKindHUDComponent, remote->GetHUDTree()->NewComponent(kComponentTypeContainer, nullptr));
    // In order: a container into its own child, into a component further down, which is a button
    // as well, and a component into a container of the remote user's tree.
    for (const char* arguments : {"box, other", "box, item", "item, far"}) {
        EXPECT_EQ(Call("setComponentContainer", arguments), "false") << arguments;
    }
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_EQ(item->GetParent(), Global<HUDElement>("other"));
    EXPECT_EQ(Call("setComponentContainer", "item, nil"), "true");
    EXPECT_EQ(item->GetParent(), nullptr);
    Run("hud.setContainerClipChildren ( box, true )");
    EXPECT_EQ(Call("getContainerClipChildren", "box"), "true");
    // Compares the whole field and not one bit, so clipping must set this flag and leave no other
    // set for the container.
    EXPECT_EQ(box->kindFlags, kHUDKindFlagSecondary);

    // Screen space: a box at the centre, half the viewport wide and high.
    Run("hud.setComponentSize ( box, 50, 50 ) hud.setComponentPosition ( box, 50, 50 )");
    EXPECT_EQ(Call("getComponentScreenSpaceBottomLeftCorner", "box"), "25, 25");
    EXPECT_EQ(Call("getComponentScreenSpaceTopRightCorner", "box"), "75, 75");
    // The label's position becomes the corner point of box. The label has no parent, so its own
    // percentages equal the screen percentages and read 75, 75.
    Run("hud.matchComponentScreenSpaceTopRightCorner ( label, box )");
    EXPECT_EQ(Call("getComponentPosition", "label"), "75, 75");
}

TEST_F(HUDPackage, PropertiesAndFlagsOfEveryComponent) {
    Run("c = hud.newComponent ( hLocal, hud.kComponentTypeButton, 'c' ) a = hud.newAction ( hLocal, 'a' )");
    HUDElement* c = Global<HUDElement>("c");
    // Fatal: without the focus set first, the check that the focus is gone would pass without
    // showing anything.
    ASSERT_TRUE(Tree()->SetFocus(c));
    // 256 keeps only its low byte, 0, so the component becomes fully transparent. A value that
    // looks larger than the maximum thus hides the component and takes the focus from it.
    Run("hud.setComponentOpacity ( c, 256 )");
    EXPECT_EQ(c->opacity, 0);
    EXPECT_EQ(Tree()->GetFocusedComponent(), nullptr) << "a transparent component loses the focus";

    // The default for a bad component is 1, 1 even for the offset. The values set next differ from
    // it, so a getter that fell back to its default would be noticed.
    EXPECT_EQ(Call("getComponentBackgroundImageUVOffset", "nil"), "1, 1");
    // Two values go past a byte on purpose: the addressing mode 257 is stored as 1 and the Z order
    // 300 as 300 - 256 = 44. The offsets are not bytes: 0.25 and -2 come back unchanged, and both
    // are exact in binary, so they can be compared as text.
    Run("hud.setComponentBackgroundImageUVOffset ( c, 0.25, -2 ) hud.setComponentBackgroundImageAddressingMode ( c, "
        "0, 257 ) hud.setComponentBackgroundImageFilteringMode ( c, 3 ) hud.setComponentZOrder ( c, 300 ) "
        "hud.setComponentOrigin ( c, hud.kOriginTopLeft ) hud.setComponentFillMode ( c, 2 )");
    EXPECT_EQ(Call("getComponentBackgroundImageUVOffset", "c"), "0.25, -2");
    EXPECT_EQ(Call("getComponentBackgroundImageAddressingMode", "c"), "0, 1");
    EXPECT_EQ(Call("getComponentBackgroundImageFilteringMode", "c"), "3");
    EXPECT_EQ(Call("getComponentZOrder", "c"), "44");
    EXPECT_EQ(Call("getComponentOrigin", "c"), "5");
    EXPECT_EQ(Call("getComponentFillMode", "c"), "2");

    // The getter is null for the pixel adjustment because the package registers only a setter for
    // it. The bit is then checked in the flags field alone.
    const struct {
        const char* setter;
        const char* getter;
        uint32_t flag;
    } flags[] = {
        {"setComponentVisible", "isComponentVisible", kHUDElementVisible},
        {"setComponentActive", "isComponentActive", kHUDElementActive},
        {"setComponentAspectInvariant", "isComponentAspectInvariant", kHUDElementAspectInvariant},
        {"setComponentIgnoredByMouse", "isComponentIgnoredByMouse", kHUDElementIgnoredByMouse},
        {"setComponentAdjustedToNearestPixels", nullptr, kHUDElementAdjustedToPixels},
    };
    for (const auto& flag : flags) {
        // Setting true first gives the second half its meaning: the bit is known to be set when
        // nil has to clear it, whatever the component's initial flags were. nil counts as false
        // here and not as a missing argument that leaves the flag alone.
        Run(std::string("hud.") + flag.setter + " ( c, true )");
        EXPECT_NE(c->flags & flag.flag, 0u) << flag.setter;
        if (flag.getter != nullptr) {
            EXPECT_EQ(Call(flag.getter, "c"), "true") << flag.getter;
        }
        Run(std::string("hud.") + flag.setter + " ( c, nil )");
        EXPECT_EQ(c->flags & flag.flag, 0u) << flag.setter;
    }

    // Event handlers by event number: mouse enter (5) is the component's seventh slot.
    HUDAction* a = Global<HUDAction>("a");
    // The two valid handlers come first, then two numbers outside the event types: 9 follows
    // kEventTypeLooseFocus, which is 8, and 261 is 256 + 5. Event numbers are thus not cut to a
    // byte as colours and opacities are.
    Run("hud.addComponentEventHandler ( c, hud.kEventTypeMouseEnter, a ) "
        "hud.addComponentEventHandler ( c, hud.kEventTypeGainFocus, a ) hud.addComponentEventHandler ( c, 9, a ) "
        "hud.addComponentEventHandler ( c, 261, a )");
    EXPECT_EQ(c->eventActions[kEventActionMouseEnter], a);
    EXPECT_EQ(c->eventActions[kEventActionGainFocus], a);
    EXPECT_EQ(c->eventActions[kEventActionKeyDown], nullptr) << "261 is not event 5 in a byte";
    // Two ways to empty a slot: adding nil as the action, and the remove function. Each is used on
    // a slot that was filled just before.
    Run("hud.addComponentEventHandler ( c, hud.kEventTypeMouseEnter, nil ) "
        "hud.removeComponentEventHandler ( c, hud.kEventTypeGainFocus )");
    EXPECT_EQ(c->eventActions[kEventActionMouseEnter], nullptr);
    EXPECT_EQ(c->eventActions[kEventActionGainFocus], nullptr);

    // The arguments after the type are base 0.5, amplitude 0.25, phase 0 and frequency 2. Only the
    // existence of the wave is checked here, not the values it holds.
    Run("hud.setComponentOpacityWaveModifier ( c, hud.kWaveTypeSquare, 0.5, 0.25, 0, 2 )");
    ASSERT_NE(c->GetOpacityWave(), nullptr);
    // A name that cannot be a resource path: false, the component keeps none.
    EXPECT_EQ(Call("setComponentBackgroundImage", "c, '../Outside'"), "false");
    EXPECT_EQ(c->GetBackgroundImage(), nullptr);
    EXPECT_EQ(Call("setComponentBackgroundImage", "c, ''"), "true");
    EXPECT_EQ(Call("getComponentBackgroundImageName", "c"), "");
}

}  // namespace

}  // namespace HUDPackageTestFile
