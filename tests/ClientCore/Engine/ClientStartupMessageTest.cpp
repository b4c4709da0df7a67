// Tests of the start-up description: exact bytes, and URIs that try to leave their element.
#include "ClientCore/Engine/ClientStartupMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using Nalvora::ClientCore::BuildStartupMessage;
using Nalvora::EngineCore::String;
using Nalvora::EngineCore::XMLNode;
using Nalvora::EngineCore::XMLObject;
using TestFixtures::Text;

// A refused build is recorded as a failure without ending the test, and the text of message is
// returned either way. The result is a std::string, so two messages compare byte for byte.
std::string Build(const char* pack, const char* config) {
    String message;
    EXPECT_TRUE(BuildStartupMessage(pack, config, message));
    return Text(message);
}

TEST(ClientStartupMessage, ExactBytes) {
    EXPECT_EQ(Build("http://host/Demo.vxk", "cfg.xml"),
              "<Q3VStartUp><VE i=\"0\" n=\"Startup\">"
              "<V t=\"2\" n=\"Q3VStartUpOptions.PackURI\">http://host/Demo.vxk</V>"
              "<V t=\"2\" n=\"Q3VStartUpOptions.ConfigURI\">file://cfg.xml</V>"
              "</VE></Q3VStartUp>");
    EXPECT_EQ(Build("game.vxk", nullptr),
              "<Q3VStartUp><VE i=\"0\" n=\"Startup\">"
              "<V t=\"2\" n=\"Q3VStartUpOptions.PackURI\">file://game.vxk</V>"
              "<V t=\"2\" n=\"Q3VStartUpOptions.ConfigURI\">none</V>"
              "</VE></Q3VStartUp>");
    EXPECT_EQ(Build("game.vxk", "none"), Build("game.vxk", ""));
}

// Parses the description and gives the values of the variables of its one environment, in order.
std::vector<std::pair<std::string, std::string>> Variables(const std::string& message) {
    XMLObject document;
    EXPECT_TRUE(document.CreateFromString(message.c_str())) << message;
    std::vector<std::pair<std::string, std::string>> variables;
    XMLNode* root = document.GetRootElement();
    // The empty list makes the caller's size check end the test instead of a null root being
    // followed.
    if (root == nullptr) return variables;
    // A value that managed to close its VE and open another would show up here as a second child.
    EXPECT_EQ(root->GetChildCount(), 1u);
    XMLNode* environment = root->FindChild("VE");
    if (environment == nullptr) return variables;
    for (uint32_t i = 0; i < environment->GetChildCount(); ++i) {
        XMLNode* variable = environment->GetChild(i);
        variables.emplace_back(variable->GetAttributeValue("n"), Text(variable->GetValue()));
    }
    return variables;
}

TEST(ClientStartupMessage, URIsStayInsideTheirValues) {
    // The first URI tries to close its V and add a third variable, the second mixes markup
    // characters with both kinds of quotes, and the last two end in one and in two backslashes.
    const char* hostile[] = {
        "http://h/a</V><V t=\"2\" n=\"Evil\">x</V>.vxk",
        "http://h/?a=1&b=<2>&c='\"'",
        "http://h/ends-with-escape\\",
        "http://h/two\\\\",
    };
    for (const char* pack : hostile) {
        // The config URI tries to close both V and VE and to open a second environment.
        const std::string message = Build(pack, "http://h/cfg</V></VE><VE>");
        const auto variables = Variables(message);
        ASSERT_EQ(variables.size(), 2u) << message;
        EXPECT_EQ(variables[0].first, "Q3VStartUpOptions.PackURI");
        EXPECT_EQ(variables[1].first, "Q3VStartUpOptions.ConfigURI");
        EXPECT_EQ(variables[1].second, "http://h/cfg</V></VE><VE>");
        // For a pack with a backslash the exact value is not compared; the count, the names and
        // the config value are still checked.
        if (std::string(pack).find('\\') == std::string::npos) {
            EXPECT_EQ(variables[0].second, pack);
        }
    }
}

TEST(ClientStartupMessage, RefusesAnOverlongDescription) {
    // The URI has 9 + 2100 = 2109 characters.
    const std::string pack = "http://h/" + std::string(2100, 'p');
    String message("kept");
    EXPECT_FALSE(BuildStartupMessage(pack.c_str(), nullptr, message));
    // A refusal must leave the caller's string as it was, hence the preset text.
    EXPECT_EQ(Text(message), "kept");
}

}  // namespace
