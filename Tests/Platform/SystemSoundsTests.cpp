/*
 * Exercises the way a sound name becomes a file of the desktop's sound theme and then a request to
 * an output. Each test lays out theme folders under XDG_DATA_DIRS or the home folder, switches a
 * SystemSounds object from its simulated state to the desktop with useDesktop(), and plays. Output
 * happens away from the calling thread, so the tests call waitForOutput() before they look at its
 * effects.
 */
#include "Foundation/MainQueue.h"
#include "Platform/SystemSounds.h"
#include "PlatformTestSupport.h"

#include <chrono>
#include <dlfcn.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// What reached the sound server, in order.
struct RecordingOutput final : SoundOutput {
    // Shared, because the test hands SystemSounds a copy of this object: both copies append to one
    // list, which the test can still read after giving the output away.
    std::shared_ptr<std::vector<std::string>> files = std::make_shared<std::vector<std::string>>();
    bool playFile(const std::string& path, const std::string&) override {
        files->push_back(path);
        return true;
    }
};

// A sound file: the shortest valid WAV, 10 ms of silence.
std::string silence() {
    std::string wav = "RIFF";
    auto word = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const std::uint32_t samples = 441;
    // The RIFF size counts what follows it: 36 bytes of headers plus 441 samples of 2 bytes, so
    // 918. At 44100 samples a second, 441 last 10 ms, and the byte rate is 44100 * 2 = 88200.
    word(36 + samples * 2, 4);
    wav += "WAVEfmt ";
    word(16, 4), word(1, 2), word(1, 2), word(44100, 4), word(88200, 4), word(2, 2), word(16, 2);
    wav += "data";
    word(samples * 2, 4);
    wav += std::string(samples * 2, '\0');
    return wav;
}

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
// load it.
bool soundLibraryLoaded() { return ::dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Before any test: the program itself must not bring the library in.
const bool soundLibraryLoadedAtStart = soundLibraryLoaded();

class SystemSoundsTests : public PlatformFixture {
protected:
    ManualClock clock;
    std::string data = folder / "share";
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", data};
};

} // namespace

TEST_F(SystemSoundsTests, TheDesktopThemeDecidesWhatLoadsAndAParentThemeOrAShorterNameStandsIn) {
    // Inherits is what leads the lookup on to the extra theme. Radar needs it: neither theme has
    // alarm-clock-elapsed, and only extra has the shorter alarm-clock.
    write(data + "/sounds/freedesktop/index.theme", "[Sound Theme]\nInherits=extra\n");
    write(data + "/sounds/freedesktop/stereo/complete.oga", "ogg");
    write(data + "/sounds/extra/stereo/alarm-clock.wav", silence());
    write(home + "/.local/share/sounds/freedesktop/stereo/trash.oga", "mine");

    SystemSounds sounds;
    EXPECT_TRUE(sounds.canLoad("Radar")) << "simulated: the names a Mac ships";
    RecordingOutput output;
    auto files = output.files;
    sounds.useDesktop(std::make_unique<RecordingOutput>(output));

    EXPECT_TRUE(sounds.canLoad("Glass"));
    EXPECT_TRUE(sounds.canLoad("Radar")) << "alarm-clock-elapsed falls back to the parent theme's alarm-clock";
    EXPECT_FALSE(sounds.canLoad("Ping")) << "the theme has no message sound";
    EXPECT_FALSE(sounds.canLoad("Nonsense"));
    EXPECT_TRUE(sounds.hasThemeSound("trash-empty")) << "the user's own data folder comes first";

    EXPECT_TRUE(sounds.play("Glass"));
    EXPECT_FALSE(sounds.play("Ping"));
    EXPECT_TRUE(sounds.playThemeSound("trash-empty"));
    // The output may still be at work when play() returns; the list of files must not be read
    // before it is done.
    sounds.waitForOutput();
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Glass", "trash-empty"}));
    EXPECT_EQ(*files, (std::vector<std::string>{data + "/sounds/freedesktop/stereo/complete.oga",
                                                home + "/.local/share/sounds/freedesktop/stereo/trash.oga"}));
}

TEST_F(SystemSoundsTests, TheSoundServerIsAskedOffTheMainThreadAndItsAbsenceIsSilent) {
    write(data + "/sounds/freedesktop/stereo/complete.wav", silence());
    SystemSounds sounds;
    sounds.useDesktop(); // the real sound server, which a test machine may not have
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(sounds.play("Glass")) << "the theme has it, whether or not a speaker does";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    sounds.waitForOutput();
    EXPECT_FALSE(SystemSounds::themeFile("../complete"));
}

// The sound library and the decoders it brings are the dynamic linker's work at
// every start: the program opens it with its first sound instead.
TEST_F(SystemSoundsTests, TheSoundLibraryIsOpenedByTheFirstSoundNotWithTheProgram) {
    // Taken during static initialisation, since an earlier test in the same process may have
    // opened the library by now.
    EXPECT_FALSE(soundLibraryLoadedAtStart);
    write(data + "/sounds/freedesktop/stereo/complete.wav", silence());
    SystemSounds sounds;
    sounds.useDesktop();
    EXPECT_TRUE(sounds.play("Glass"));
    sounds.waitForOutput();
    EXPECT_TRUE(soundLibraryLoaded());
}
