// Tests of the system queries over fixture /proc texts.
#include "ClientCore/Engine/ClientSystemInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::ClientCore;
using TestFixtures::TempFolder;
using TestFixtures::Text;

// The blocks differ in each value, so an answer shows which block it came from. The second has
// neither vendor_id nor flags, and the word processor stands inside its model name.
const char kTwoProcessors[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
    "cpu MHz\t\t: 2200.000\n"
    "flags\t\t: fpu vme\n"
    "\n"
    "processor\t: 1\n"
    "model name\t: Fast processor model 7\n"
    "cpu MHz\t\t: 3400.5\n"
    "\n";

TEST(ClientSystemInfo, ReadsEachProcessorsOwnFields) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("cpuinfo", kTwoProcessors));
    const std::string path = folder.Path("cpuinfo");
    // "processor" inside a model name is no processor block.
    EXPECT_EQ(CountProcessors(path.c_str()), 2);
    // Processors are numbered from 0 in the order of their blocks.
    EXPECT_EQ(Text(ReadProcessorName(0, path.c_str())), "Intel(R) Xeon(R) CPU @ 2.20GHz");
    EXPECT_EQ(Text(ReadProcessorName(1, path.c_str())), "Fast processor model 7");
    EXPECT_EQ(Text(ReadProcessorSpeed(0, path.c_str())), "2200.000");
    EXPECT_EQ(Text(ReadProcessorSpeed(1, path.c_str())), "3400.5");
    // With two blocks, 2 is just past the end and -1 just before the start; both give N/A.
    EXPECT_EQ(Text(ReadProcessorName(2, path.c_str())), "N/A");
    EXPECT_EQ(Text(ReadProcessorName(-1, path.c_str())), "N/A");
}

TEST(ClientSystemInfo, FieldEdgeCases) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A field counts when its name starts the line in the same case, a colon follows and the line
    // ends in a newline. One blank after the colon is dropped and the others belong to the value,
    // so three blanks leave two.
    const Case cases[] = {
        {"model name\t: last line without newline", "N/A"},
        {"model name\t:\nnext line: other\n", "N/A"},  // an empty value never takes the next line
        {"model name\t: \n", "N/A"},
        {"model name\tno colon", "N/A"},
        {"Model Name\t: capitalised\n", "N/A"},
        {"xmodel name\t: not a whole word\nmodel name\t: whole\n", "whole"},
        {"model name\t:   three blanks\n", "  three blanks"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ASSERT_TRUE(folder.Write("cpuinfo", c.text));
        EXPECT_EQ(Text(ReadProcessorName(0, folder.Path("cpuinfo").c_str())), c.expected) << c.text;
    }
}

TEST(ClientSystemInfo, CountsOnlyLinesBeginningWithProcessor) {
    TempFolder folder;
    // The first and last lines count; the capitalised one and the one with processor as its value
    // do not.
    ASSERT_TRUE(folder.Write("cpuinfo", "processor : 0\nProcessor : 1\nmodel name : processor\nprocessor : 2\n"));
    EXPECT_EQ(CountProcessors(folder.Path("cpuinfo").c_str()), 2);
    EXPECT_EQ(CountProcessors(folder.Path("missing").c_str()), 0);
}

TEST(ClientSystemInfo, MemoryVersionAndFixedAnswers) {
    TempFolder folder;
    // The value loses one blank after the colon and keeps the rest of its padding and the unit.
    ASSERT_TRUE(folder.Write("meminfo", "MemTotal:       16318480 kB\nMemFree:         1000 kB\n"));
    ASSERT_TRUE(folder.Write("version", "Debian 6.1.0-1 6.1.4\n"));
    EXPECT_EQ(Text(ReadTotalMemory(folder.Path("meminfo").c_str())), "      16318480 kB");
    EXPECT_EQ(Text(ReadTotalMemory(folder.Path("missing").c_str())), "N/A");
    // The text comes back whole with its newline, and a missing file gives an empty string here,
    // not N/A.
    EXPECT_EQ(Text(ReadOSVersionSignature(folder.Path("version").c_str())), "Debian 6.1.0-1 6.1.4\n");
    EXPECT_EQ(Text(ReadOSVersionSignature(folder.Path("missing").c_str())), "");
    EXPECT_EQ(Text(GetDisplaySettingsText()), "N/A");
    // Both outputs start with known values, so a write by the failing call would show.
    String host("kept");
    int32_t port = 7;
    EXPECT_FALSE(GetSystemSocksProxy(host, port));
    EXPECT_EQ(Text(host), "kept");
    EXPECT_EQ(port, 7);
    // The answer for this key is the default text passed in.
    EXPECT_EQ(Text(LookupClientText("ClientCore_Error", String("Cannot load Application"))), "Cannot load Application");
}

TEST(ClientSystemInfo, ReadsTheRealProcFiles) {
    // The machine's own /proc/cpuinfo: at least one processor, each with a model name or "N/A".
    const int32_t processors = CountProcessors();
    EXPECT_GE(processors, 1);
    // The name differs from machine to machine, so the test asks only that there is some text.
    EXPECT_FALSE(ReadProcessorName(0).IsEmpty());
}

}  // namespace
