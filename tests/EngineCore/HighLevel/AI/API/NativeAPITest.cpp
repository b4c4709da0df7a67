// The engine function table that native plug-ins receive: its fixed identifiers (checked against the pairs
// the plug-ins rely on, written out here by hand, not taken from the table), the sorted lookup, the
// registration list in slot order, and slots that never hold an undefined function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"

namespace NativeAPITestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

// (slot, identifier) pairs that plug-ins built elsewhere use.
const std::pair<uint32_t, uint32_t> kPublishedPairs[] = {
    {1, 0x0C0B94C3}, {2, 0x731527B4}, {3, 0xB3FBBF64}, {4, 0x81EDCD7D}, {5, 0x26378D81},
    {18, 0xD4AE3510}, {48, 0xBE14F41B}, {49, 0x18689D05}, {50, 0xD034DD52}, {51, 0xC6593C30},
    {52, 0x3D1397B0}, {53, 0xBB4A7585}, {54, 0xC48499ED}, {57, 0x333B99AB}, {59, 0x807CA3DD},
    {60, 0xEB1E6A4B}, {61, 0x2A746424}, {62, 0x13182860}, {70, 0x96FBD1EF}, {73, 0xB0CBBD6B},
    {74, 0xB2CAFD15}, {75, 0x3B5F9AAD}, {78, 0x934BB704}, {79, 0xC5F5718E}, {80, 0xE1F91424},
    {81, 0x43850636}, {82, 0x403943F2}, {83, 0x10DC7B67}, {84, 0x44672DE9}, {85, 0xE553D031},
    {103, 0x8E7A08D6}, {108, 0x31571CBC}, {109, 0xCAEC0BD1}, {110, 0x1107FB0B}, {117, 0xCB81ED53},
    {122, 0xAC10CECA}, {123, 0x8D35DCF2}, {124, 0x8F37AFA0}, {125, 0xC52B6093}, {126, 0xC68799E8},
    {127, 0xD809AB6E}, {128, 0x39ECE510}, {129, 0x7EBDFD75}, {130, 0x4BBEFA7C}, {131, 0xB83322F3},
    {132, 0x78F451FB}, {133, 0x3A2B8193}, {134, 0x8561FEF1}, {148, 0x1247B807}, {150, 0xB08ABEBF},
    {152, 0x0C10BB8D}, {158, 0xBDB3342A}, {160, 0x6DFC4EC8}, {166, 0xE60B9C1F}, {168, 0xEC3864B7},
    {170, 0xB3AC86C4}, {172, 0x9F4D0800}, {174, 0xDD9A7425}, {181, 0xA132C84A}, {183, 0xEE349326},
    {191, 0x393077CB}, {202, 0xD91FAD31}, {203, 0xF47755F3}, {260, 0xE18C0C95}, {261, 0x4725A6E8},
    {262, 0x86E4742C}, {263, 0xC96D4E65}, {264, 0x47D4ECD3}, {265, 0xC6DB7C78}, {266, 0x305276FC},
    {267, 0x3C13DE47}, {268, 0x25D64D37}, {269, 0xF48155D2}, {270, 0x0A1E3C5C}, {271, 0x36130305},
    {272, 0xF9DE9F77}, {273, 0xB0FB5849}, {274, 0x5C0B6C12}, {275, 0xEA6C5C13}, {276, 0x73650DA9},
    {277, 0x8200340F}, {278, 0xBE0D0B56}, {279, 0x71C09724}, {280, 0x38E5501A}, {281, 0xF27DE27E},
    {282, 0xBF8B6AB5}, {283, 0xA824BD8E}, {284, 0xE1017AB0}, {285, 0xE3A02226}, {286, 0x91437E20},
    {287, 0x084A2F9A}, {288, 0xD774F5F7}, {289, 0xEB79CAAE}, {290, 0x24B456DC}, {291, 0x6D9191E2},
    {292, 0xAB15D02C}, {293, 0x9718EF75}, {294, 0x58D57307}, {295, 0x11F0B439}, {297, 0x15584248},
    {298, 0x2E7EC658}, {299, 0xAF89AA6A}, {300, 0x93849533}, {301, 0x5C490941}, {302, 0x156CCE7F},
    {303, 0xB2C224DE}, {314, 0xB2F5BD3B}, {315, 0x1DA72AD4}, {316, 0x76B14B62}, {318, 0xA9DAB697},
    {320, 0xB2D4E0AC}, {321, 0x32FF4930}, {322, 0xE2FCA5EC}, {326, 0xF405A5D2}, {327, 0x88910A5F},
    {328, 0x11603C8C}, {329, 0x7619A140}, {330, 0xD173E3B4}, {341, 0x590EF84F}, {345, 0x67FEBD1E},
    {346, 0xEB520D86}, {348, 0xBEF81C10}, {370, 0x61F82D87}, {381, 0x9D47346C}, {395, 0x9535F9EA},
    {422, 0xC32E827D}, {438, 0x28312D68}, {443, 0xB1BAA90C}, {461, 0x5AA50619}, {469, 0xA2065704},
    {485, 0x089E4E84}, {486, 0x4919F811}, {495, 0xA25CC7D1}, {511, 0x494368C4}, {518, 0xBE372D7B},
    {519, 0xCF2F17FF}, {527, 0x0DE0447F}, {529, 0xEE903298}, {537, 0xFC672486}, {543, 0xFB96AC8A},
    {544, 0x17E101EF}, {547, 0xBDCF31F4}, {554, 0x1C030942}, {570, 0x2824DD24}, {599, 0xCD43D18A},
    {600, 0xF55A54D2}, {601, 0x2E1393C6}, {609, 0x84408136}, {612, 0xDF2046B2}, {617, 0x0E4A7960},
    {618, 0xE1420EEF}, {619, 0xBBEBCD05}, {620, 0xE5697364}, {624, 0x9403E47A}, {625, 0x6F9B582E},
    {646, 0x73B8BF5D}, {659, 0x702FCEC4}, {667, 0xE1B80048}, {668, 0x48A88A31}, {670, 0x7BB71948},
    {692, 0x7347F97E}, {693, 0x85B455C7}, {694, 0x7069629B}, {697, 0xD2393966}, {698, 0xDA2969A9},
    {706, 0x50F70CB5}, {707, 0x6CFA33EC}, {708, 0x7AB5659E}, {710, 0xEFF03FF4}, {718, 0xD91F40C3},
    {722, 0x3CDF24BE}, {723, 0x2C09638D}, {724, 0xD7BFECAA}, {732, 0x5679BCBE}, {733, 0xF40C03FD},
    {737, 0x8033F48B}, {760, 0xC1022106}, {773, 0x85030657}, {774, 0xA32F193E}, {776, 0x315518DF},
    {783, 0x5D7ACD4F}, {785, 0x7C3D73DC}, {799, 0x0ADED058}, {829, 0x25A464A7}, {834, 0x8E441880},
    {853, 0x60981D3B}, {854, 0xCD0AC2A3}, {860, 0xC6CBBD4B}, {861, 0x53DB4CEE}, {862, 0x6EBB655E},
    {863, 0x291B1F8E}, {865, 0x9531DA22}, {870, 0x4E5374BC}, {877, 0xC223DA59}, {879, 0x2FF663C1},
    {893, 0x8FC8F3EC}, {894, 0x42D9BBB7}, {897, 0x4F34A55B}, {898, 0xB28114A1}, {899, 0x4C197394},
    {900, 0x38A7BFD8}, {901, 0x9D1006E1}, {902, 0x68796CA1}, {903, 0x48484C56}, {911, 0x8DAB6F09},
    {917, 0xE7850B96}, {923, 0xECE6BC5B}, {926, 0x3C356EA3}, {928, 0xD27289FB}, {937, 0x09B99A08},
    {938, 0xF7A2E6DD}, {939, 0x11149B5F}, {941, 0x30EB5356}, {942, 0x4FF5E021}, {943, 0x987E212D},
    {944, 0x1B57E047}, {946, 0x12E5DB84}, {949, 0xC8ADC8C9}, {955, 0x64D2909B}, {966, 0xC187D194},
    {975, 0x23D81920}, {976, 0x6AF56808}, {980, 0xC8D8D8E3}, {982, 0x2E1E9923}, {983, 0x61011526},
    {990, 0xDF433351}, {997, 0xEE2A38DA}, {1020, 0xC40FB1E2}, {1026, 0x8F59B934}, {1115, 0x0C251F55},
    {1116, 0xE69419E0}, {1124, 0xEA809C6B}, {1146, 0xC4465867}, {1147, 0x58F99992}, {1148, 0x7EE8C38C},
    {1149, 0xECF36802}, {1150, 0x17711488}, {1171, 0x39D1A3F6}, {1183, 0x3B1409C8}, {1185, 0xE132789A},
    {1197, 0x52429319}, {1198, 0x1FA051EE}, {1199, 0xAAB1ABEF}, {1200, 0x219E450E}, {1237, 0x11C3EC14},
    {1241, 0xE5B1625F}, {1244, 0x0002D229}, {1245, 0x3CBADFC5}, {1246, 0x231DB192}, {1247, 0x067CE1E5},
    {1255, 0x8994761C}, {1256, 0xE77D5836}, {1257, 0x1BF90495}, {1258, 0x44E25843}, {1259, 0xE7EC6973},
    {1260, 0xBBE6B0C9}, {1261, 0x0A5B163C}, {1262, 0xCF7AA55B}, {1265, 0x8D0CA525}, {1267, 0x7F0EAC89},
    {1268, 0x5848B56B}, {1269, 0x08099C1F}, {1270, 0x2F4F85FD}, {1271, 0x667ED10C}, {1272, 0x2226997D},
    {1273, 0xA708685C}, {1274, 0xE92BAD11}, {1310, 0xC0F899D0}, {1311, 0xE2B33E2F}, {1312, 0xB1A963F4},
    {1313, 0x4B2154ED}, {1314, 0x18FAF082}, {1315, 0x9D9DE3B3}, {1316, 0xA0FDCA03}, {1317, 0xE75DB0D3},
    {1318, 0xA5B274D1}, {1321, 0x241D5560}, {1323, 0x0603411E}, {1324, 0xF6938578}, {1325, 0x83812D5A},
    {1326, 0x93B51667}, {1327, 0xE70BDA2B}, {1328, 0xF33C206F}, {1329, 0xAA04CDDB}, {1330, 0x6D4D2EAB},
    {1331, 0x335F82EA}, {1332, 0xD637AB71}, {1333, 0x9812BFC2}, {1334, 0x6C0F2586}, {1335, 0xEE8C9E7D},
    {1337, 0xDE609259}, {1338, 0x01B0F27B}, {1340, 0x502EEAB5}, {1345, 0x9056140E}, {1347, 0xDF4DF717},
    {1348, 0xBB1E6826}, {1349, 0xE5BA6306}, {1350, 0xE48CC89A}, {1351, 0xEF6CD15F}, {1352, 0x0C0E3CCE},
    {1353, 0x1A63DDAC}, {1354, 0x67DE2E80}, {1355, 0x55470A9B}, {1356, 0x52C863A7}, {1357, 0x3620EA7F},
    {1359, 0xE75B1C0A}, {1379, 0x15025591}, {1380, 0x0B56F67D}, {1381, 0xEF7286D4}, {1382, 0xBD71835C},
    {1383, 0x784F3D2E}, {1384, 0x54EE00B7}, {1385, 0x39C875D4}, {1386, 0x48EB519B}, {1387, 0x20A135E6},
    {1388, 0xC307213E}, {1389, 0xA3C28581}, {1390, 0xCA2CAD07}, {1391, 0x6405F622}, {1392, 0x62368943},
    {1393, 0x6B475F85}, {1394, 0x796E9EDF}, {1395, 0xDEA5887C}, {1396, 0xC91B1136}, {1397, 0x193F2749},
    {1398, 0x74A8D2AA}, {1399, 0x69D8EFCF}, {1400, 0x23C9E7DA}, {1401, 0x82F2C94A}, {1402, 0x59153DDF},
    {1403, 0x0FD0C4E5}, {1410, 0xF7AB0529}, {1415, 0x4B5C2BD4}, {1420, 0x3C424530}, {1437, 0x5CFC8557},
    {1441, 0xAC9B728E}, {1442, 0x2B9E917E}, {1443, 0x8F3D70A6}, {1444, 0x0B52C391}, {1445, 0x94BB1235},
    {1446, 0x8498F015}, {1448, 0xAD5A4502}, {1449, 0x64306CB7}, {1451, 0x47F3F4BD}, {1455, 0xFDF16C72},
    {1458, 0x68915D30}, {1460, 0xF935CC34}, {1461, 0x9FAA74A8}, {1464, 0x5D962875}, {1465, 0x52C3F5E2},
    {1468, 0x3A4D29B0}, {1469, 0xF072B90C}, {1470, 0x541C5B59}, {1471, 0x7A597ACB}, {1473, 0x52641753},
    {1477, 0x8FE9D183}, {1478, 0x227B0E1B}, {1487, 0x8A61EF29}, {1488, 0xD6D5A226}, {1500, 0xDD76A46D},
    {1501, 0xA2B02C17}, {1503, 0x0AFBCD9B}, {1504, 0x7E4501D7}, {1505, 0x58454C93}, {1506, 0x4A9DB99E},
    {1507, 0x043B05B8}, {1510, 0x0507B27E}, {1514, 0x32DEF213}, {1516, 0x4687610C}, {1518, 0xF024FBBB},
    {1522, 0xA6B37047}, {1523, 0x53E5A906}, {1524, 0x4731F6E5}, {1525, 0x154A098E}, {1526, 0xEEEE8738},
    {1527, 0x58995F33}, {1528, 0x943D49A3}, {1531, 0x7AD7D0AC}, {1533, 0x7E8A3677}, {1534, 0xD178EFB3},
    {1535, 0x016B6034}, {1540, 0x59E05D94}, {1541, 0xA92B7513}, {1542, 0x45B5601B}, {1546, 0x02E77B6A},
    {1548, 0x592FB142}, {1553, 0xBC1804D7}, {1557, 0xCFEFA36B}, {1558, 0x9C9E7823}, {1559, 0xE532D37F},
    {1560, 0xBDAB8EAE}, {1565, 0xD7FE4C99}, {1569, 0x75E44CAE}, {1571, 0xC551B4DC}, {1574, 0xDD46F9E5},
    {1575, 0x14EB8309}, {1576, 0x32060199}, {1581, 0x01532FFF},
};

// A table that records every SetFunction call.
class RecordingTable : public Q3VX::AIEngineAPI {
public:
    // Appends without looking up the identifier or checking for repeats, so a slot registered
    // twice shows up as two entries and a null function would be kept for the test to find.
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override {
        calls.push_back({identifier, function});
    }
    // Pairs in call order. The registration test walks them by index, so the order and the repeats
    // matter as much as the contents.
    std::vector<std::pair<uint32_t, Q3VX::AINativeFunction>> calls;
};

// Slots count from 1 and rows from 0, so slot 1 reads row 0 and slot 1581 reads row 1580. Slot 0
// must not be passed: the unsigned subtraction would wrap to a huge index.
uint32_t IdentifierOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].identifier; }

// A function with an address of its own, told apart from the natives by comparing pointers. The
// tests store it in tables but never call it; its result 7 would also differ from the 0 that
// Native_NoResult gives.
int Marker(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 7; }

// Copies the table's functions into a vector, so a later SetFunction on the table does not change
// an earlier snapshot. Index 0 is slot 1, which is why the tests write slot n as [n - 1].
std::vector<Q3VX::AINativeFunction> Slots(const AINativeAPI& table) {
    std::vector<Q3VX::AINativeFunction> slots;
    for (uint32_t slot = 0; slot < AINativeAPI::kFunctionCount; ++slot) slots.push_back(table.GetFunctionAt(slot));
    return slots;
}

TEST(NativeAPI, IdentifiersAreDistinctAndMatchThePublishedPairs) {
    std::set<uint32_t> identifiers;
    for (uint32_t slot = 1; slot <= Q3VX::kAIFunctionSlotCount; ++slot) {
        // IdentifierOf finds a row by position alone, so the slot number stored in the row has to
        // agree with that position; a row inserted or moved would shift the identifiers after it.
        EXPECT_EQ(Q3VX::kAIFunctionIdentifiers[slot - 1].slot, slot);
        identifiers.insert(IdentifierOf(slot));
        // The round trip from slot to identifier and back exercises the lookup for each entry, the
        // first and last of the sorted order included, where a search is most easily off by one.
        EXPECT_EQ(AINativeAPI::FindSlot(IdentifierOf(slot)), slot);
    }
    // The set drops duplicates, so its size reaches 1581 only when no two slots share an
    // identifier. With a shared one, FindSlot could answer just one of the two slots.
    EXPECT_EQ(identifiers.size(), 1581u);
    // Guards the handwritten list itself: a pair lost or added while editing changes the count,
    // whereas the loop over the pairs would still pass with fewer of them.
    EXPECT_EQ(std::size(kPublishedPairs), 398u);
    for (const auto& pair : kPublishedPairs) EXPECT_EQ(IdentifierOf(pair.first), pair.second) << "slot " << pair.first;
    EXPECT_EQ(IdentifierOf(314), 0xB2F5BD3Bu);
    EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[314 - 1].package, "hashtable");
    EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[314 - 1].function, "get");
    EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[191 - 1].function, "drawLine");
    EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[1581 - 1].package, "xml");
    // Slot 0 is the answer for an identifier that is not in the table. It cannot be mistaken for a
    // real slot because those start at 1.
    EXPECT_EQ(AINativeAPI::FindSlot(0), 0u);
}

// The packages' native tables against the identifier table: every slot named by a function has exactly one native,
// in the package the row names; every native fills a slot of the table, no empty one, and no slot twice. The
// unnamed slots hold at most one (user's number pair) and the empty ones none.
TEST(NativeAPI, EveryNamedIdentifierHasExactlyOneNativeAndEveryNativeOneIdentifier) {
    // One entry more than there are slots, so the slot number is the index without subtracting 1.
    // Entry 0 stays zero.
    std::vector<uint32_t> natives(Q3VX::kAIFunctionSlotCount + 1, 0);
    ScriptAPIPackage* const* packages = AIScriptAPI::GetPackages();
    for (uint32_t p = 0; p < kScriptPackageCount; ++p) {
        for (uint32_t n = 0; n < packages[p]->GetNativeCount(); ++n) {
            const ScriptAPINative* native = packages[p]->GetNativeAt(n);
            // The two range checks are assertions because the slot is used as an index right after
            // them: slot 0 would read before the first identifier row, and one above the count
            // would write past the end of natives. The checks that follow index nothing new, so
            // they let the loop go on and report further mismatches.
            ASSERT_GE(native->slot, 1u) << packages[p]->GetName() << " native " << n;
            ASSERT_LE(native->slot, Q3VX::kAIFunctionSlotCount) << packages[p]->GetName() << " native " << n;
            EXPECT_NE(native->function, nullptr) << native->slot;
            EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[native->slot - 1].package, packages[p]->GetName()) << native->slot;
            ++natives[native->slot];
        }
    }
    uint32_t total = 0;
    for (uint32_t slot = 1; slot <= Q3VX::kAIFunctionSlotCount; ++slot) {
        const Q3VX::AIFunctionIdentifier& row = Q3VX::kAIFunctionIdentifiers[slot - 1];
        if (row.function[0] != '\0') {
            EXPECT_EQ(natives[slot], 1u) << row.package << "." << row.function;
        } else {
            // A row without a function name may have a native or not, so this check sets just the
            // upper limit. The exact counts for such slots are pinned after the loop.
            EXPECT_LE(natives[slot], 1u) << row.package << " slot " << slot;
        }
        total += natives[slot];
    }
    // The loop above would accept one native in an unnamed slot, so the slots that must stay empty
    // are checked for exactly zero here.
    for (uint32_t empty : {Q3VX::AISlot::kDynamicsEmpty1, Q3VX::AISlot::kDynamicsEmpty2, Q3VX::AISlot::kHUDEmpty,
                           Q3VX::AISlot::kApplicationNoNative}) {
        EXPECT_EQ(natives[empty], 0u) << empty;
    }
    // The number pair is checked for exactly one native each, since for unnamed slots the loop
    // above would also let zero pass.
    EXPECT_EQ(natives[Q3VX::AISlot::kUserSetUserNumber], 1u);
    EXPECT_EQ(natives[Q3VX::AISlot::kUserGetUserNumber], 1u);
    // 1581 slots less the four empty ones leave 1577. As no slot may hold more than one native,
    // this total also means that each remaining slot has its native.
    EXPECT_EQ(total, 1577u);
    // The names keep the published numbers.
    EXPECT_EQ(Q3VX::AISlot::kAnimationSetCurrentClip, 1u);
    EXPECT_EQ(Q3VX::AISlot::kDebugDrawLine, 191u);
    EXPECT_EQ(Q3VX::AISlot::kHashTableGet, 314u);
    EXPECT_EQ(Q3VX::AISlot::kSystemGetInstallationStatus, 1445u);
    EXPECT_EQ(Q3VX::AISlot::kXMLCreateFromResource, 1581u);
}

TEST(NativeAPI, SlotsHoldTheNoResultNativeUntilRegisteredAndUnknownIdentifiersChangeNothing) {
    AINativeAPI table;
    for (uint32_t slot = 0; slot < AINativeAPI::kFunctionCount; ++slot) {
        // An assertion, so a table that starts out wrong stops at the first bad slot instead of
        // printing a failure for each of them.
        ASSERT_EQ(table.GetFunctionAt(slot), &Native_NoResult) << slot;
    }
    // The index counts from 0, so kFunctionCount is the first one past the end. Out of range gives
    // null, which differs from an unfilled slot, where Native_NoResult is found.
    EXPECT_EQ(table.GetFunctionAt(AINativeAPI::kFunctionCount), nullptr);

    // Identifiers no slot has (the neighbours of known ones among them): the table stays byte for byte.
    const std::vector<Q3VX::AINativeFunction> before = Slots(table);
    // Proves that the identifiers tried below really are unknown. If one of them ever entered the
    // table, SetFunction would rightly fill its slot, and the comparison would fail for a
    // misleading reason.
    std::set<uint32_t> known;
    for (const Q3VX::AIFunctionIdentifier& row : Q3VX::kAIFunctionIdentifiers) known.insert(row.identifier);
    // 0x0C0B94C2 and 0x0C0B94C4 lie on either side of slot 1's 0x0C0B94C3, and 0x01532FFE is one
    // below slot 1581's 0x01532FFF. A sorted search that settled for the nearest entry without
    // testing for equality would store Marker for them. 0 and 0xFFFFFFFF try both ends of the
    // range.
    for (uint32_t identifier : {0u, 1u, 0xFFFFFFFFu, 0x0C0B94C2u, 0x0C0B94C4u, 0x01532FFEu}) {
        ASSERT_EQ(known.count(identifier), 0u);
        table.SetFunction(identifier, Marker);
    }
    const std::vector<Q3VX::AINativeFunction> after = Slots(table);
    // Both snapshots have kFunctionCount entries, so the byte size taken from the first is right
    // for the second too.
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(before[0])), 0);
    // A known identifier fills exactly its slot.
    table.SetFunction(0x94BB1235u, Marker);
    // 0x94BB1235 belongs to slot 1445, found at index 1444. The neighbours at 1443 and 1445 are
    // checked as well, because mixing up slots and indexes would put Marker in one of them.
    EXPECT_EQ(table.GetFunctionAt(1445 - 1), &Marker);
    EXPECT_EQ(table.GetFunctionAt(1444 - 1), &Native_NoResult);
    EXPECT_EQ(table.GetFunctionAt(1446 - 1), &Native_NoResult);
}

TEST(NativeAPI, RegistrationCallsEverySlotInOrderButTheEmptyOnesWithSlot1445Twice) {
    RecordingTable table;
    // Has to exist before RegisterFunctions runs, since the message checked at the end is logged
    // during that call.
    LogRecorder log;
    ASSERT_TRUE(AINativeAPI::RegisterFunctions(&table));
    // 1581 slots, less the three skipped ones, plus the second call for slot 1445, make 1579. This
    // is an assertion because the loop below indexes the calls without checking their number.
    ASSERT_EQ(table.calls.size(), 1579u);
    EXPECT_EQ(AINativeAPI::GetRegisteredFunctionCount(), 1579u);
    // Runs apart from the slot number. Slot 296 is call 295, and slot 299 is call 296 because 297
    // and 298 are skipped. Slot 1445 takes calls 1441 and 1442, so slot 1446 is call 1443 and slot
    // 1581 the last, 1578.
    size_t call = 0;
    for (uint32_t slot = 1; slot <= 1581; ++slot) {
        if (slot == 297 || slot == 298 || slot == 646) continue;
        // Stops at the first mismatch: one missing or extra call shifts those after it, and each
        // would fail in turn.
        ASSERT_EQ(table.calls[call].first, IdentifierOf(slot)) << slot;
        ASSERT_NE(table.calls[call].second, nullptr);
        ++call;
        if (slot == 1445) {
            // The index has already moved on, so this is the repeated call and call - 1 the first
            // one. Both must carry the same function, so that it does not matter which of them a
            // table keeps.
            EXPECT_EQ(table.calls[call].first, 0x94BB1235u);
            EXPECT_EQ(table.calls[call].second, table.calls[call - 1].second);
            ++call;
        }
    }
    // The identifiers of slots 297, 298 and 646 written as literals, so this check does not depend
    // on the identifier table that the loop above reads through IdentifierOf.
    for (const auto& entry : table.calls) {
        EXPECT_NE(entry.first, 0x15584248u);
        EXPECT_NE(entry.first, 0x2E7EC658u);
        EXPECT_NE(entry.first, 0x73B8BF5Du);
    }
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].text, "Registered 1579 native API functions");
    EXPECT_EQ(log.Get()[0].category, 1);
    // A null table is refused with false. This comes after the log checks, so anything logged by
    // the refusal cannot upset the count of one message.
    EXPECT_FALSE(AINativeAPI::RegisterFunctions(nullptr));
}

TEST(NativeAPI, TheEngineTableHoldsThePackagesNativesAndRegisteringTwiceChangesNothing) {
    AINativeAPI table;
    // Slots that receive no function keep what they held; the engine's table starts with the no-result
    // native there.
    table.SetFunction(0x15584248u, Marker);
    ASSERT_TRUE(AINativeAPI::RegisterFunctions(&table));
    const std::vector<Q3VX::AINativeFunction> first = Slots(table);
    EXPECT_EQ(first[297 - 1], &Marker);
    EXPECT_EQ(first[298 - 1], &Native_NoResult);
    EXPECT_EQ(first[646 - 1], &Native_NoResult);
    EXPECT_EQ(first[191 - 1], &Native_debug_drawLine);
    // Unlike 297, 298 and 646, slot 105 does get a SetFunction call during registration; the
    // function it receives is Native_NoResult itself.
    EXPECT_EQ(first[105 - 1], &Native_NoResult);
    ASSERT_TRUE(AINativeAPI::RegisterFunctions(&table));
    // The snapshot includes Marker in slot 297, so the second registration must leave the skipped
    // slots alone as well as store the same functions again.
    EXPECT_EQ(Slots(table), first);

    // Slots 105, 298, 646 and drawLine answer no result and write none.
    Q3VX::AIVariable arguments[10];
    // Gives all ten arguments a number, so that drawLine is called with filled-in values and not
    // with default ones.
    for (Q3VX::AIVariable& argument : arguments) argument.SetNumberValue(1.0f);
    // Slot 297 is left out because it still holds Marker, which would answer 7 and not 0.
    for (uint32_t slot : {105u, 298u, 646u, 191u}) {
        Q3VX::AIVariable results[2];
        // The return value is the number of results, and 0 alone would not show that nothing was
        // written. The handle 0xABCD is set beforehand and must survive the call. The array is
        // made anew for each slot, so a write by one cannot be blamed on the next.
        results[0].SetHandleValue(0xABCD);
        EXPECT_EQ(table.GetFunctionAt(slot - 1)(10, arguments, results), 0) << slot;
        EXPECT_EQ(results[0].GetHandleValue(), 0xABCDu);
    }
}

// The plug-in constant table holds, package after package in alphabetical order, each script package's constants
// in its table's order with the same values, and nothing else but the final nil.
TEST(NativeAPI, ThePlugInConstantsAreEveryPackagesScriptConstantsInOrder) {
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    // Must hold before going on: with a count of 0, count - 1 would wrap around and the read of
    // the final row would leave the table.
    ASSERT_GT(count, 0u);
    std::vector<std::string> names(kScriptPackageNames, kScriptPackageNames + kScriptPackageCount);
    // Sorts a copy, so the shared name array keeps its order. The plug-in rows are grouped by
    // package name in this order, which need not be that of GetPackages; hence the search by name
    // for each package below.
    std::sort(names.begin(), names.end());
    ScriptAPIPackage* const* packages = AIScriptAPI::GetPackages();
    uint32_t row = 0;
    std::vector<std::string> withRows;
    for (const std::string& name : names) {
        const ScriptAPIPackage* package = nullptr;
        for (uint32_t p = 0; p < kScriptPackageCount; ++p) {
            if (name == packages[p]->GetName()) package = packages[p];
        }
        ASSERT_NE(package, nullptr) << name;
        // The test row + 1 < count has to come before the name comparison. It keeps the final row
        // out, whose package is null, and comparing a std::string with a null pointer is
        // undefined. A package is noted when it has constants and the current row carries its
        // name.
        if (package->GetConstantCount() > 0 && row + 1 < count && name == rows[row].package) withRows.push_back(name);
        // The row index carries on from package to package and is never reset. The loop also ends
        // when the row's package changes, so constants of one package are not compared with rows
        // of the next.
        for (uint32_t c = 0; c < package->GetConstantCount() && row + 1 < count && name == rows[row].package; ++c) {
            const ScriptAPIConstant* constant = package->GetConstantAt(c);
            EXPECT_STREQ(rows[row].name, constant->name) << name << " row " << row;
            EXPECT_EQ(rows[row].value.GetNumberValue(), constant->value.GetNumberValue())
                << name << "." << constant->name;
            ++row;
        }
    }
    // Exactly the final row may be left over. If a package had one row more than its script
    // constants, the index would stay on that row, no later name would match it, and this check
    // would fail.
    EXPECT_EQ(row + 1, count);
    // The closing row is marked by a null package, which is why the loops above must stop before
    // it.
    EXPECT_EQ(rows[count - 1].package, nullptr);
    // The names were collected in sorted order, so the expected list is alphabetical too. It pins
    // which packages contribute rows: one that gains its first constant, or whose rows vanish from
    // the plug-in table, changes this list.
    EXPECT_EQ(withRows, (std::vector<std::string>{"animation", "application", "cache", "camera", "debug", "dynamics",
                                                  "hud", "input", "light", "math", "mesh", "network", "object",
                                                  "pixelmap", "projector", "scene", "sensor", "server", "session",
                                                  "sfx", "shape", "system", "user"}));
}

}  // namespace

}  // namespace NativeAPITestFile
