// The input device's joysticks through scripted devices: where the scan looks, the description it logs, the
// events read into the joypad records, and what a failed scan or an unplug leaves; the system calls' own form over
// a FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "ScriptedJoysticks.h"

using namespace Nalvora::EngineCore;
using JoystickTestSupport::Event;
using JoystickTestSupport::ScriptedJoystick;
using JoystickTestSupport::ScriptedJoystickIO;

namespace {

constexpr uint8_t kButton = JoystickEvent::kTypeButton;
constexpr uint8_t kAxis = JoystickEvent::kTypeAxis;
constexpr uint8_t kInitial = JoystickEvent::kTypeInitial;

// Records the message lines while it exists.
class MessageRecorder {
public:
    // The list outlives each recorder, so it is emptied before the callback goes in; otherwise
    // lines of an earlier recorder would show up in this one's result.
    MessageRecorder() {
        Lines().clear();
        Log::SetMessageCallback(&OnMessage);
    }
    ~MessageRecorder() { Log::SetMessageCallback(nullptr); }
    const std::vector<std::string>& Get() const { return Lines(); }

private:
    // The callback is a plain function with no object to reach, so the lines sit in one static
    // list. Two recorders alive at once would share it, and the first one destroyed would end the
    // recording for both.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void OnMessage(int category, const char* text) {
        if (category == 0) Lines().push_back(text);
    }
};

// A pad of two sticks (X, Y, Rx, Ry) and the given buttons, codes from 0x120 on.
ScriptedJoystick& AddPad(ScriptedJoystickIO& io, const std::string& path, uint8_t buttons) {
    // The reference stays valid while further pads are added, because the scripted layer keeps its
    // devices in a std::map. A second call for the same path would replace the axis map but append
    // the button codes again.
    ScriptedJoystick& pad = io.Add(path);
    pad.axes = 4;
    pad.axisMap = {ABS_X, ABS_Y, ABS_RX, ABS_RY};
    pad.buttons = buttons;
    for (uint16_t b = 0; b < buttons; ++b) pad.buttonMap.push_back(static_cast<uint16_t>(0x120 + b));
    return pad;
}

// The scripted layer is declared before the device, so that the device's shutdown closes into it.
struct Joysticks : ::testing::Test {
    ScriptedJoystickIO io;
    INPDevice input;
    void SetUp() override { input.SetJoystickIO(&io); }
};

}  // namespace

TEST_F(Joysticks, TheScanFallsBackToDevJsAndLogsEachPad) {
    // This path opens but refuses every request. The scan still takes it as a pad, logged as
    // "unknown" with counts of 0, and it ends up with the standard type.
    io.Add("/dev/js0").answers = false;
    // Twenty buttons go past the limit of 16: the logged count is 16, yet all twenty names are
    // logged.
    AddPad(io, "/dev/js1", 20).name = "Twenty";
    MessageRecorder log;
    ASSERT_TRUE(input.ScanJoysticks());
    EXPECT_TRUE(input.AreJoypadsAvailable());

    // The sixteen paths in order, all read-only and non-blocking.
    ASSERT_EQ(io.opens.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // The index i = 9 expects "/dev/js1": the first eight tries go through /dev/input, the
        // next eight through /dev, each numbered 0 to 7.
        EXPECT_EQ(io.opens[i].path, (i < 8 ? "/dev/input/js" : "/dev/js") + std::to_string(i % 8));
        EXPECT_EQ(io.opens[i].flags, O_RDONLY | O_NONBLOCK);
    }

    std::vector<std::string> expected = {
        "INPDevice : --> inputs name : unknown",      "INPDevice : --> axis count : 0",
        "INPDevice : --> button count : 0",           "INPDevice : --> inputs name : Twenty",
        "INPDevice : --> axis count : 4",             "INPDevice : --> button count : 16",
        "INPDevice : --> Axis found : X",             "INPDevice : --> Axis found : Y",
        "INPDevice : --> Axis found : Rx",            "INPDevice : --> Axis found : Ry",
    };
    const char* const names[20] = {"Trigger",  "ThumbBtn", "ThumbBtn2", "TopBtn",    "TopBtn2", "PinkieBtn", "BaseBtn",
                                   "BaseBtn2", "BaseBtn3", "BaseBtn4",  "BaseBtn5",  "BaseBtn6", "BtnDead",  "BtnA",
                                   "BtnB",     "BtnC",     "BtnX",      "BtnY",      "BtnZ",    "BtnTL"};
    for (int b = 0; b < 20; ++b) {
        // The suffix follows the name with no space between them, from button 16 on.
        expected.push_back("INPDevice : --> Button " + std::to_string(b) + " found : " + names[b] +
                           (b >= 16 ? "(not supported)" : ""));
    }
    // Comparing the whole list fixes the order of the lines too, and fails on any extra one.
    EXPECT_EQ(log.Get(), expected);
    EXPECT_EQ(input.GetJoypadType(0), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(input.GetJoypadType(1), INPDevice::kJoypadTypeStandard);
    EXPECT_EQ(input.GetJoypadType(2), INPDevice::kJoypadTypeNone);

    // Once joypads are available the scan does nothing.
    EXPECT_TRUE(input.ScanJoysticks());
    EXPECT_EQ(io.opens.size(), 16u);
}

TEST_F(Joysticks, ButtonNamesFollowTheirCodesToTheEndOfTheTable) {
    const struct {
        uint16_t code;
        const char* name;
    } rows[] = {
        {0x0FF, "?"}, {0x100, "Btn0"}, {0x10A, "?"}, {0x13B, "BtnThumbR"}, {0x13C, "?"}, {0x149, "?"}, {0x14A, "?"},
        {0x14B, "?"}, {0x14C, "?"}, {0x14D, "WheelBtn"}, {0x14E, "Gear up"}, {0x14F, "?"}, {0x2FF, "?"},
    };
    ScriptedJoystick& pad = io.Add("/dev/input/js0");
    // Each row becomes one button of a single pad, so the row's position is its button number. The
    // 13 rows stay within the limit of 16; more than that would bring in the "(not supported)"
    // suffix, which the expected lines here leave out.
    pad.buttons = sizeof(rows) / sizeof(rows[0]);
    for (const auto& row : rows) pad.buttonMap.push_back(row.code);
    MessageRecorder log;
    ASSERT_TRUE(input.ScanJoysticks());
    std::vector<std::string> expected = {"INPDevice : --> inputs name : Pad", "INPDevice : --> axis count : 0",
                                         "INPDevice : --> button count : 13"};
    for (size_t b = 0; b < sizeof(rows) / sizeof(rows[0]); ++b) {
        expected.push_back("INPDevice : --> Button " + std::to_string(b) + " found : " + rows[b].name);
    }
    EXPECT_EQ(log.Get(), expected);
}

TEST_F(Joysticks, DevInputJsHidesDevJsAndDescriptorZeroIsAJoystick) {
    AddPad(io, "/dev/input/js0", 2);
    AddPad(io, "/dev/js1", 2);
    ASSERT_TRUE(input.ScanJoysticks());
    // One pad found under /dev/input is enough for the scan to leave the /dev paths untried, so
    // the pad at /dev/js1 stays unknown.
    EXPECT_EQ(io.opens.size(), 8u);
    // The first path to open gets descriptor 0, so a check for an open pad has to compare with -1
    // or test for a negative number; treating 0 as "none" would lose this pad.
    ASSERT_EQ(input.GetJoystick(0).fd, 0);
    EXPECT_EQ(input.GetJoypadType(1), INPDevice::kJoypadTypeNone);

    // The pad on descriptor 0 is read and closed like any other.
    io.Add("/dev/input/js0").events.push_back(Event(kButton, 1, 1));
    input.ReadJoysticks();
    EXPECT_TRUE(input.IsJoypadButtonDown(0, 1));
    input.CloseJoysticks();
    // Exactly one close: the slots that never opened a device must not pass their -1 on.
    EXPECT_EQ(io.closes, std::vector<int>{0});
    EXPECT_FALSE(input.AreJoypadsAvailable());
    EXPECT_EQ(input.GetJoystick(0).fd, -1);
}

TEST_F(Joysticks, InitialStateRecordsSetThePadAtTheFirstRead) {
    ScriptedJoystick& pad = AddPad(io, "/dev/input/js0", 20);
    ASSERT_TRUE(input.ScanJoysticks());
    // What the kernel queues after the open: the state of every button and axis, then a live event.
    pad.events = {Event(kButton | kInitial, 3, 1),  Event(kButton | kInitial, 4, 0),
                  Event(kAxis | kInitial, 0, 32767), Event(kAxis | kInitial, 1, -32767),
                  Event(kAxis | kInitial, 2, 0),     Event(kAxis | kInitial, 3, 16384),
                  Event(kButton, 15, 1),             Event(kButton, 16, 1),
                  Event(kAxis, 4, 32767),            Event(0x04, 0, 1)};
    // One call drains the whole queue, all ten records, including those that set nothing.
    input.ReadJoysticks();
    EXPECT_TRUE(pad.events.empty());
    EXPECT_EQ(input.GetJoypadStickAxis(0, 0), Vector2(1.0f, 1.0f)) << "right and up";
    // Axis 3 of this pad is Ry, the y of the right stick. The device counts down as positive and
    // the record counts up, so 16384 reads as -16384 / 32767, about -0.5.
    EXPECT_NEAR(input.GetJoypadStickAxis(0, 1).y, -16384 / 32767.0f, 1e-6f);
    EXPECT_EQ(input.GetJoypadButtonValue(0, 3), 1.0f);
    EXPECT_EQ(input.GetJoypadButtonValue(0, 4), 0.0f);
    EXPECT_EQ(input.GetJoypadButtonValue(0, 15), 1.0f);
    EXPECT_EQ(input.GetJoypadButtonValue(0, 16), 0.0f) << "buttons past 16 are not read";
    EXPECT_EQ(input.GetJoypadButtonValue(0, 0), 0.0f) << "a type of neither kind sets nothing";
}

TEST_F(Joysticks, EachAxisCodeDrivesItsStick) {
    // Pad 0 has every axis the records take plus a hat; pad 1 exactly X, Y, Z and Rz.
    ScriptedJoystick& full = io.Add("/dev/input/js0");
    full.axes = 8;
    full.axisMap = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_HAT0X};
    ScriptedJoystick& fourAxes = io.Add("/dev/input/js1");
    fourAxes.axes = 4;
    fourAxes.axisMap = {ABS_X, ABS_Y, ABS_Z, ABS_RZ};
    ASSERT_TRUE(input.ScanJoysticks());
    // The bit number is the axis code: X to Throttle are codes 0 to 6, which gives 0x7F. The hat
    // adds no bit.
    EXPECT_EQ(input.GetJoystick(0).axisFlags, 0x7Fu);
    // X, Y and Z set bits 0 to 2 and Rz sets bit 5: 0x07 + 0x20 = 0x27.
    EXPECT_EQ(input.GetJoystick(1).axisFlags, 0x27u);

    struct Case {
        uint8_t pad;
        uint8_t axis;  // index in the pad's axis map
        int16_t value;
        uint8_t stick;
        Vector2 expected;
    };
    // Rz appears for both pads because its target depends on the other axes: it is the right
    // stick's x on pad 0 and its negated y on pad 1. In the last row -32768 / 32767 would be about
    // -1.00003, so the result has to be limited to reach -1.
    const Case cases[] = {
        {0, 0, 32767, 0, Vector2(1.0f, 0.0f)},    // X
        {0, 1, 32767, 0, Vector2(0.0f, -1.0f)},   // Y, down
        {0, 2, -32767, 1, Vector2(-1.0f, 0.0f)},  // Z
        {0, 3, 32767, 1, Vector2(1.0f, 0.0f)},    // Rx
        {0, 4, -32767, 1, Vector2(0.0f, 1.0f)},   // Ry, up
        {0, 5, 32767, 1, Vector2(1.0f, 0.0f)},    // Rz
        {0, 6, 32767, 1, Vector2(0.0f, -1.0f)},   // Throttle, negated
        {0, 7, 32767, 0, Vector2(0.0f, 0.0f)},    // a hat drives nothing
        {0, 8, 32767, 0, Vector2(0.0f, 0.0f)},    // past the axis count
        {1, 2, 32767, 1, Vector2(1.0f, 0.0f)},    // Z
        {1, 3, 32767, 1, Vector2(0.0f, -1.0f)},   // Rz of an X, Y, Z, Rz pad: the right stick's y
        {0, 0, -32768, 0, Vector2(-1.0f, 0.0f)},  // the lowest value stays within -1
    };
    for (const Case& c : cases) {
        // Stick values persist between reads, and several axes share a target (Z, Rx and Rz of pad
        // 0 all drive the right stick's x), so a value left by an earlier case would spoil the
        // next one.
        for (uint8_t n = 0; n < 2; ++n) input.ResetJoypad(n, false, true);
        io.Add(c.pad == 0 ? "/dev/input/js0" : "/dev/input/js1").events.push_back(Event(kAxis, c.axis, c.value));
        input.ReadJoysticks();
        // The other sticks are checked as well, so an axis that also moves a second stick fails
        // the case.
        for (uint8_t stick = 0; stick < 4; ++stick) {
            const Vector2 expected = stick == c.stick ? c.expected : Vector2();
            EXPECT_EQ(input.GetJoypadStickAxis(c.pad, stick), expected)
                << "pad " << int(c.pad) << " axis " << int(c.axis) << " stick " << int(stick);
        }
    }
}

TEST_F(Joysticks, AFailedScanLeavesEveryJoypadQueryAtItsDefault) {
    EXPECT_FALSE(input.ScanJoysticks());
    EXPECT_FALSE(input.AreJoypadsAvailable());
    input.ReadJoysticks();
    // With no descriptor open, reading must not reach the system layer even once.
    EXPECT_EQ(io.reads, 0);
    for (uint8_t n = 0; n < INPDevice::kMaxJoypadCount; ++n) {
        EXPECT_EQ(input.GetJoypadType(n), INPDevice::kJoypadTypeNone);
        EXPECT_EQ(input.GetJoypadStickAxis(n, 0), Vector2());
        EXPECT_EQ(input.GetJoypadButtonValue(n, 0), 0.0f);
        EXPECT_EQ(input.GetJoystick(n).fd, -1);
    }
    // A later scan finds a pad plugged in meanwhile.
    AddPad(io, "/dev/js2", 2);
    EXPECT_TRUE(input.ScanJoysticks());
    // The joypad number comes from the digit in the path, not from the order of discovery: the
    // only pad present, js2, is joypad 2.
    EXPECT_EQ(input.GetJoypadType(2), INPDevice::kJoypadTypeStandard);
}

TEST_F(Joysticks, AnUnpluggedPadKeepsItsLastValuesAndTheReadNeverWaits) {
    ScriptedJoystick& pad = AddPad(io, "/dev/input/js0", 4);
    ASSERT_TRUE(input.ScanJoysticks());
    pad.events = {Event(kAxis, 0, 32767), Event(kButton, 2, 1)};
    input.ReadJoysticks();
    // Reading stops at the first call that fails, so two queued events cost 2 + 1 = 3 reads.
    EXPECT_EQ(io.reads, 3) << "two events, then the empty queue";

    pad.unplugged = true;
    for (int frame = 0; frame < 3; ++frame) input.ReadJoysticks();
    // The count goes on from 3, and each of the three frames adds a single failed read. The pad
    // stays open and is tried again in the next frame.
    EXPECT_EQ(io.reads, 6) << "one failed read per frame";
    EXPECT_EQ(input.GetJoypadStickAxis(0, 0), Vector2(1.0f, 0.0f));
    EXPECT_TRUE(input.IsJoypadButtonDown(0, 2));
    EXPECT_EQ(input.GetJoypadType(0), INPDevice::kJoypadTypeStandard);
}

TEST(JoystickSystemCalls, AnEmptyNonBlockingDeviceAnswersAtOnce) {
    // This must be a writable array, as mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/q3v-joystick-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/js0";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

    JoystickIO& io = JoystickIO::GetSystem();
    // A read-only, non-blocking open of a FIFO returns at once even though nobody has opened it
    // for writing.
    const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The order matters: a non-blocking open for writing fails while the FIFO has no reader.
    // Holding the writer open also makes an empty FIFO answer EAGAIN; without a writer, read would
    // return 0 for end of file.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    JoystickEvent event;
    errno = 0;
    EXPECT_EQ(io.Read(fd, &event, sizeof(event)), -1);
    EXPECT_EQ(errno, EAGAIN);
    // The 7 is a marker that shows the failed request left the argument untouched.
    uint8_t axes = 7;
    EXPECT_EQ(io.Control(fd, JSIOCGAXES, &axes), -1) << "not a joystick";
    EXPECT_EQ(axes, 7);

    // A negative value shows that the sign of the 16-bit field survives the trip through the raw
    // bytes.
    const JoystickEvent sent = Event(kAxis | kInitial, 1, -200);
    ASSERT_EQ(write(writer, &sent, sizeof(sent)), static_cast<ssize_t>(sizeof(sent)));
    ASSERT_EQ(io.Read(fd, &event, sizeof(event)), static_cast<long>(sizeof(event)));
    EXPECT_EQ(event.value, -200);
    EXPECT_EQ(event.type, kAxis | kInitial);
    EXPECT_EQ(event.number, 1);

    close(writer);
    io.Close(fd);
    // The FIFO goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
}
