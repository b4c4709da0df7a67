// The real player on a pack under its own X server, run from a fresh folder whose home takes plug-ins without
// their packaging checks: the start-up, the waits and the clean stop that the plug-in player tests share, and the
// mix that OpenAL's wave output writes for those that listen.
// Include after GoogleTest: Xlib's macros (None, Bool, Status) would break its templates.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"
#include "Support/HTTPTestServer.h"

namespace TestFixtures {

class PluginPlayerRun {
public:
    static constexpr std::chrono::seconds kStartLimit{120};
    static constexpr std::chrono::seconds kExitLimit{60};
    static constexpr const char* kLogPath = "home/.Quelbrook/Player/Q3VLog.txt";
    static constexpr const char* kConfigPath = "home/.Quelbrook/Player/Q3VClient.cfg";
    // The rate of the mix the wave output writes.
    static constexpr uint32_t kMixRate = 44100;

    PluginPlayerRun() = default;
    ~PluginPlayerRun() {
        if (display != nullptr) XCloseDisplay(display);
    }
    PluginPlayerRun(const PluginPlayerRun&) = delete;
    PluginPlayerRun& operator=(const PluginPlayerRun&) = delete;

    // Makes the home ("home", working folder "cwd"), starts the X server and the player on the arguments (the
    // player's path first) with the sound output given; whether all of it started. Files the player should find
    // can be written into `folder` before.
    bool Start(const std::vector<std::string>& arguments, std::vector<std::string> sound = {"ALSOFT_DRIVERS=null"}) {
        return MakeLenientPluginHome(folder) &&
               (settings.empty() || folder.Write(kConfigPath, "LenientPluginChecks=1\n" + settings)) && server.Start() &&
               player.Start(arguments, PlayerEnvironment(server.GetDisplay(), folder.Path("home"), std::move(sound)),
                            folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt"));
    }

    // Start with OpenAL's wave output writing the mix, 16-bit stereo at kMixRate, into the folder's mix.wav.
    bool StartWithWaveOutput(const std::vector<std::string>& arguments) {
        return folder.Write("alsoft.conf", "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                                           "[wave]\nfile = " + folder.Path("mix.wav") + "\n") &&
               Start(arguments, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.Path("alsoft.conf")});
    }

    // Reads the mix's left channel every fifth of a second (empty while the file is no WAV at kMixRate) until `find`
    // places what it looks for in it (answers a sample below the channel's size), the start limit passes or the
    // player stops; what `find` answered last, with the channel read last in `left`.
    template <typename Find>
    size_t WaitForMix(Find find, std::vector<int16_t>& left) {
        size_t at = 0;
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(folder.Path("mix.wav"));
            left = wave.rate == kMixRate ? SoundTestSupport::LeftChannel(wave) : std::vector<int16_t>();
            at = find(left);
        } while (at >= left.size() && std::chrono::steady_clock::now() < end && player.IsRunning());
        return at;
    }

    // Writes a network configuration whose one server is named after the base URL of the loopback web server on the
    // port (its own address a port nobody serves); the player's argument that names the configuration.
    std::string WriteWebServerConfiguration(uint16_t webPort) {
        uint16_t nowhere = 0;
        const int s = HTTPTestSupport::ListenOnLoopback(nowhere);
        if (s >= 0) close(s);
        folder.Write("net.xml", "<C><N><SS n=\"http://127.0.0.1:" + std::to_string(webPort) + "\" u=\"127.0.0.1:" +
                                    std::to_string(nowhere) + "\"/></N></C>");
        return "-c=file://" + folder.Path("net.xml");
    }

    // Opens the display (once) and waits for the player's window of the title; 0 when it does not come.
    Window WaitForWindow(const std::string& title) {
        if (display == nullptr) display = XOpenDisplay(server.GetDisplay().c_str());
        if (display == nullptr) return 0;
        return TestFixtures::WaitForWindow(display, title, kStartLimit, [this] { return player.IsRunning(); });
    }

    // Whether the player's log holds the text before the start limit passes or the player stops.
    bool WaitForLog(const std::string& text) {
        return WaitForText(folder, kLogPath, text, kStartLimit, [this] { return player.IsRunning(); });
    }

    // The window read a third of a second after the log shows the text, so that a frame drawn after it shows;
    // false when the text does not come or the window cannot be read.
    bool ReadWindowAfter(const std::string& text, Window window, WindowPicture& picture) {
        const bool isLogged = WaitForLog(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        return isLogged && ReadWindow(display, window, picture);
    }

    std::string Log() const { return folder.Read(kLogPath); }
    // The player's standard output and error, for failure messages.
    std::string Output() const { return folder.Read("out.txt") + folder.Read("err.txt"); }

    // Stops the player with SIGINT: it must end with status 0 and no sanitizer report.
    void Stop() {
        ASSERT_TRUE(player.Signal(SIGINT));
        EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
        EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
    }

    // More lines of the home's Q3VClient.cfg ("Key=value\n" each), written by Start.
    std::string settings;
    TempFolder folder;
    XvfbServer server;
    ChildProcess player;
    Display* display = nullptr;
};

}  // namespace TestFixtures
