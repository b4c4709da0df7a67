// Robustness: trees of any depth built through the tree operations are counted, searched, copied, written
// and freed without recursion, and a bounded corpus of damaged documents parses or fails cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "XMLTestTree.h"

using namespace Nalvora::EngineCore;
using XMLTestTree::Text;

// Exercises the XML classes with extreme sizes and broken input. A single chain of nested elements
// goes through counting, search, paths, writing and copying; a long flat list checks order; and
// damaged variants of a few seed documents are parsed. Mutate takes the generator by reference, so
// all edits draw from one sequence and depend on those before them. Variants accepted without an
// error are written, parsed and written again, and both texts must agree.
TEST(XMLRobustness, TreesOfAnyDepthAreWalkedWithoutRecursion) {
    constexpr uint32_t kDepth = 100000;
    XMLDoc document;
    XMLNode* node = document.AppendChild("d", nullptr);
    // With the top element before the loop and the leaf after it, the chain holds exactly kDepth
    // nodes: kDepth - 1 named d and one leaf.
    for (uint32_t i = 1; i < kDepth - 1; ++i) node = node->AppendChild("d", nullptr);
    XMLNode* leaf = node->AppendChild("leaf", "bottom");
    ASSERT_NE(leaf, nullptr);

    EXPECT_EQ(document.GetDescendantCount(), kDepth);
    EXPECT_EQ(document.FindDescendant("leaf"), leaf);
    XMLFormat plain;
    plain.lineBreaks = 0;
    EXPECT_EQ(Text(document.GetText(&plain)), "bottom");

    const String path = leaf->GetPath();
    // The top element is not part of the path, which is why the search starts from it. Each of the
    // kDepth - 2 elements below it adds two characters, and the leaf with its separator five.
    EXPECT_EQ(path.GetLength(), 2 * (kDepth - 2) + 5);
    EXPECT_EQ(document.GetRootElement()->FindByPath(path.GetBuffer()), leaf);

    const String text = document.ToString(&plain);
    // "<d>" and "</d>" make 7 characters per level, with nothing between them because line breaks
    // are off.
    EXPECT_EQ(text.GetLength(), 7 * (kDepth - 1) + std::string("<leaf>bottom</leaf>").size());
    EXPECT_EQ(plain.depth, 0u);
    // Written text that nests too deeply is refused by the parser, not followed down.
    XMLDoc reparsed;
    EXPECT_EQ(reparsed.Parse(text.GetBuffer()), nullptr);
    EXPECT_EQ(reparsed.GetParseState().errorCode, kXMLErrorTooDeep);

    XMLDoc copy;
    ASSERT_TRUE(copy.Copy(&document));
    EXPECT_EQ(copy.GetDescendantCount(), kDepth);
    XMLNode* copyOfTop = copy.AppendChildCopy(copy.GetRootElement());
    ASSERT_NE(copyOfTop, nullptr);
    EXPECT_EQ(copy.GetDescendantCount(), 2 * kDepth);
    EXPECT_TRUE(copy.RemoveChild(copyOfTop));
    // The source lies inside the target, so its content must be taken over before the target's old
    // children are freed. The top element becomes its own child, one level shorter.
    copy.GetRootElement()->CopyFrom(copy.GetRootElement()->GetFirstChild());
    EXPECT_EQ(copy.GetDescendantCount(), kDepth - 1);
}

namespace {

// Small deterministic generator for the mutations.
struct Random {
    uint64_t state;
    // Gives 0 to bound - 1. The bound must not be 0, since it is a divisor; Mutate stops on an
    // empty text for that reason.
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    }
};

std::string Mutate(std::string text, Random& random) {
    static const char kBytes[] = "<>/=\"'!?-[]&;\\ \t\nax#";
    // One to four edits, fewer if the text runs empty.
    const uint32_t edits = 1 + random.Next(4);
    for (uint32_t e = 0; e < edits && !text.empty(); ++e) {
        const uint32_t at = random.Next(static_cast<uint32_t>(text.size()));
        switch (random.Next(5)) {
            case 0:
                // The size less one leaves out the array's terminating zero, which would otherwise
                // end the C string early.
                text[at] = kBytes[random.Next(sizeof(kBytes) - 1)];
                break;
            case 1:
                text.erase(at, 1 + random.Next(4));
                break;
            case 2:
                text.insert(at, 1, kBytes[random.Next(sizeof(kBytes) - 1)]);
                break;
            case 3:
                text.insert(at, text.substr(random.Next(static_cast<uint32_t>(text.size())), 1 + random.Next(12)));
                break;
            default:
                // Cuts the text off at the chosen place; at 0 nothing is left and the loop ends.
                text.resize(at);
                break;
        }
    }
    return text;
}

using XMLTestTree::DocumentText;

}  // namespace

// Past the lists' own growth step (1024), children and attributes keep arriving in order.
TEST(XMLRobustness, ThousandsOfChildrenAndAttributesKeepTheirOrder) {
    std::string text = "<list";
    for (int i = 0; i < 1500; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += ">";
    for (int i = 0; i < 3000; ++i) text += "<c n=\"" + std::to_string(i) + "\"/>";
    text += "</list>";
    XMLDoc document;
    ASSERT_NE(document.Parse(text.c_str()), nullptr);
    const XMLNode* list = document.GetRootElement();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetAttributeCount(), 1500u);
    ASSERT_EQ(list->GetChildCount(), 3000u);
    // The step of 499 samples 0, 499, 998 and 1497, on both sides of the growth step.
    for (uint32_t i = 0; i < 1500; i += 499) {
        EXPECT_STREQ(list->GetAttribute(i)->GetValue().GetBuffer(), std::to_string(i).c_str());
    }
    for (uint32_t i = 0; i < 3000; i += 997) {
        EXPECT_STREQ(list->GetChild(i)->GetAttributeValue("n"), std::to_string(i).c_str());
    }
}

TEST(XMLRobustness, DamagedDocumentsParseOrFailCleanly) {
    const char* const seeds[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r><!-- c --><r a='1' b=\"&amp;\"><x>t</x><y/><![CDATA[<z>]]></r>",
        "<r><a x=1 y z='v'>text<b>&lt;&gt;</b></a><c><!-- inner --><d e=\"f\"/></c></r>",
        "<m>v\\<w</m><n/>",
        "<?pi k='v'?><q><p>1</p><p>2</p><p>3</p></q><!-- tail -->",
    };
    // A fixed start value gives the same damaged inputs on each run, so a failure can be repeated.
    Random random{12345};
    uint32_t accepted = 0;
    for (const char* seed : seeds) {
        for (uint32_t round = 0; round < 600; ++round) {
            const std::string input = Mutate(seed, random);
            XMLDoc document;
            const char* stop = document.Parse(input.c_str());
            if (stop == nullptr) {
                // A failure may record nothing; if it records an error, the offset must lie within
                // the input or at its end.
                EXPECT_TRUE(document.GetParseState().errorCode == kXMLErrorNone ||
                            (document.GetParseState().errorOffset >= 0 &&
                             document.GetParseState().errorOffset <= static_cast<int32_t>(input.size())))
                    << input;
                continue;
            }
            EXPECT_LE(stop - input.c_str(), static_cast<ptrdiff_t>(input.size()));
            // A position can come back together with a recorded error when only the part after the
            // root is broken. The writer refuses such a document, so it is left out.
            if (document.HasError()) continue;
            ++accepted;
            // What was accepted is written so that it reads back the same.
            const std::string written = DocumentText(document);
            XMLDoc again;
            ASSERT_NE(again.Parse(written.c_str()), nullptr) << input << "\n--\n" << written;
            ASSERT_FALSE(again.HasError()) << input << "\n--\n" << written;
            EXPECT_EQ(DocumentText(again), written) << input;
        }
    }
    // Keeps the round trip from passing unnoticed with hardly any input: of 4 * 600 variants more
    // than 100 must get that far.
    EXPECT_GT(accepted, 100u);
}
