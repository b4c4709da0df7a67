// Compact dump of an XML tree for the tests, built from the node fields (never through the writer), so that
// a tree can be compared with one line of text.
//
// Element: its name ("#" when unnamed), then [name=value,...] for attributes, ='value' for a value and
// (child;child) for children. Instruction: ?name[...]. Comment, CDATA, DOCTYPE: !--'v', !CDATA'v',
// !DOCTYPE'v'. Document: its children separated by ";".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"

namespace XMLTestTree {

inline std::string Text(const Nalvora::EngineCore::String& s) { return std::string(s.GetBuffer(), s.GetLength()); }

inline std::string Dump(const Nalvora::EngineCore::XMLNode* node);

inline std::string DumpChildren(const Nalvora::EngineCore::XMLNode* node) {
    std::string out;
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        if (i > 0) out += ";";
        out += Dump(node->GetChild(i));
    }
    return out;
}

inline std::string Dump(const Nalvora::EngineCore::XMLNode* node) {
    using namespace Nalvora::EngineCore;
    std::string out;
    switch (node->GetType()) {
        case kXMLNodeDocument:
            return DumpChildren(node);
        case kXMLNodeComment:
            return "!--'" + Text(node->GetValue()) + "'";
        case kXMLNodeCData:
            return "!CDATA'" + Text(node->GetValue()) + "'";
        case kXMLNodeDocType:
            return "!DOCTYPE'" + Text(node->GetValue()) + "'";
        case kXMLNodeProcessingInstruction:
            out = "?";
            break;
        default:
            break;
    }
    out += node->GetName().IsEmpty() ? std::string("#") : Text(node->GetName());
    if (node->GetAttributeCount() > 0) {
        out += "[";
        for (uint32_t i = 0; i < node->GetAttributeCount(); ++i) {
            if (i > 0) out += ",";
            out += Text(node->GetAttribute(i)->GetName()) + "=" + Text(node->GetAttribute(i)->GetValue());
        }
        out += "]";
    }
    if (!node->GetValue().IsEmpty()) out += "='" + Text(node->GetValue()) + "'";
    if (node->GetChildCount() > 0) out += "(" + DumpChildren(node) + ")";
    return out;
}

// The document's text as its writer produces it; the test fails where the writer produces none.
inline std::string DocumentText(const Nalvora::EngineCore::XMLDoc& document) {
    Nalvora::EngineCore::String text;
    EXPECT_TRUE(document.GetDocumentText(text));
    return Text(text);
}

}  // namespace XMLTestTree
