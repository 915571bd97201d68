// The app folders and installing the platform layer into a world.

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/platform/PlatformServices.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. A null value clears the variable, while an empty string sets it to empty.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because the pointer from getenv may not stay
        // valid once setenv or unsetenv has run.
        if (const char* old = ::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set, which differs from set to "". The destructor needs that
    // difference to choose between setenv and unsetenv.
    std::optional<std::string> old_;
};

// An absolute XDG_DATA_HOME wins. A relative, empty or unset one falls back to .local/share under
// HOME, and "velqora" is appended in either case.
TEST(PlatformFolders, DefaultDataFolderFollowsTheUsersSettings) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/driver", "/data/xdg/velqora"},
        {"relative/xdg", "/home/driver", "/home/driver/.local/share/velqora"},  // a relative value is ignored
        {"", "/home/driver", "/home/driver/.local/share/velqora"},
        {nullptr, "/home/driver", "/home/driver/.local/share/velqora"},
    };
    for (const Case& c : cases) {
        // Both guards end with the loop body, so each row starts from the real environment and not
        // from the row before.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(vq::AppFolders::DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    // With neither variable set the folder depends on the machine, so only its being absolute and
    // its last part are checked.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const fs::path fallback = vq::AppFolders::DefaultDataDir();
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    EXPECT_EQ(fallback.filename() == "velqora" || fallback.filename() == "velqora-data", true) << fallback;
}

TEST(PlatformFolders, PreferencesLiveBesideThePersistentFolderNeverInIt) {
    vqtest::TempFolder folder;
    vq::AppFolders folders(folder / "a" / "b");
    EXPECT_EQ(folders.PreferencesFile(), folder / "a" / "b" / "prefs.sqlite");
    EXPECT_EQ(folders.PersistentDir(), folder / "a" / "b" / "persistent");
    const auto [end, _] = std::mismatch(folders.PersistentDir().begin(), folders.PersistentDir().end(),
                                        folders.PreferencesFile().begin(), folders.PreferencesFile().end());
    EXPECT_NE(end, folders.PersistentDir().end()) << "the preferences file is not under the persistent folder";

    EXPECT_FALSE(fs::exists(folder / "a")) << "asking for paths creates nothing";
    // Creates the whole chain "a/b/persistent", of which nothing existed before this call.
    auto made = folders.EnsurePersistentDir();
    ASSERT_TRUE(made.Ok()) << made.ErrorText();
    EXPECT_TRUE(fs::is_directory(folders.PersistentDir()));

    // A regular file stands where a folder is needed, so creation fails whatever the user's
    // rights. The error text must name the path that could not be made.
    std::ofstream(folder / "file") << "x";
    folders.SetDataDir(folder / "file" / "data");
    auto blocked = folders.EnsureDataDir();
    EXPECT_FALSE(blocked.Ok());
    EXPECT_NE(blocked.ErrorText().find((folder / "file" / "data").string()), std::string::npos) << blocked.ErrorText();
}

class PlatformInstall : public vqtest::SceneFixture {
protected:
    vqtest::TempFolder folder;
    // Built from world() as a member, so the base must have its world before SetUp runs.
    vqtest::RecordingTraceSink trace{world()};
};

// Notes the preference it reads and writes each frame, and whether the back key went down.
class Reader : public vq::Component {
    VQ_COMPONENT(Reader)
public:
    // Latched with an or, since the down flag lasts one frame and a later frame would otherwise
    // overwrite it.
    bool sawBack = false;

protected:
    void OnFrame() override {
        auto& prefs = world().GetService<vq::Preferences>();
        // Reads and writes in one go, so a frame makes exactly one traced write. The count of
        // "pref" events below relies on reads not being traced.
        prefs.SetInt("Laps", prefs.GetInt("Laps") + 1);
        sawBack = sawBack || world().GetService<vq::Input>().BackKeyDown();
    }
};

TEST_F(PlatformInstall, InstallsEveryServiceAndRunsTheSystemsInTheFrame) {
    vq::PlatformConfig config;
    config.dataDir = folder / "velqora";
    config.device = vq::DeviceType::Handheld;
    config.graphicsTier = 0;
    config.dpi = 320;
    vq::PlatformServices services = vq::InstallPlatform(world(), config);

    // Addresses are compared, not values: the returned struct must refer to the same objects that
    // components find by type through the world.
    EXPECT_EQ(&services.preferences, world().FindService<vq::Preferences>());
    EXPECT_EQ(&services.web, world().FindService<vq::WebClient>());
    EXPECT_EQ(&services.device, world().FindService<vq::Device>());
    EXPECT_EQ(&services.urls, world().FindService<vq::UrlOpener>());
    EXPECT_EQ(&services.input, world().FindService<vq::Input>());
    EXPECT_EQ(&services.folders, world().FindService<vq::AppFolders>());
    EXPECT_EQ(services.folders.DataDir(), folder / "velqora");
    EXPECT_TRUE(fs::is_directory(services.folders.PersistentDir()));
    EXPECT_EQ(services.preferences.File(), folder / "velqora" / "prefs.sqlite");
    EXPECT_TRUE(services.preferences.IsPersistent());
    EXPECT_EQ(services.device.Type(), vq::DeviceType::Handheld);
    EXPECT_EQ(services.device.GraphicsTier(), 0);
    EXPECT_EQ(services.device.Dpi(), 320.0f);
    // The config gives no sleep timeout, so this is the value the device starts with.
    EXPECT_EQ(services.device.SleepTimeout(), vq::Device::kSystemSleepSetting);
    EXPECT_FALSE(services.urls.LaunchesDesktopOpener());

    auto& reader = world().CreateObject("Reader").AddComponent<Reader>();
    // Tapped before the frame begins. The reader sees it only if the world drives this Input, as
    // no one else advances its key state.
    services.input.Tap(vq::Key::Escape);
    Frame();
    EXPECT_TRUE(reader.sawBack) << "input is a system of the world";
    EXPECT_FALSE(services.preferences.HasUncommittedChanges()) << "preferences commit at the frame's end";
    EXPECT_EQ(trace.Of("pref").size(), 1u) << "preferences trace through the world";

    // Quitting through the device must arrive as the world's own quit request.
    services.device.Quit();
    EXPECT_TRUE(world().QuitRequested());
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 0);
}

// Each bad value is replaced and logged once: tier -3 becomes 0, dpi 0 becomes 96, and timeout -7
// becomes the system setting. Three calls therefore give three errors.
TEST_F(PlatformInstall, DeviceRepairsValuesOutOfTheirLimits) {
    vq::Device device(world());
    device.SetGraphicsTier(-3);
    device.SetDpi(0);
    device.SetSleepTimeout(-7);
    EXPECT_EQ(device.GraphicsTier(), 0);
    EXPECT_EQ(device.Dpi(), 96.0f);
    EXPECT_EQ(device.SleepTimeout(), vq::Device::kSystemSleepSetting);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 3);
    // A named constant is a valid timeout, so it is kept as given and the error count stays at
    // three.
    device.SetSleepTimeout(vq::Device::kNeverSleep);
    EXPECT_EQ(device.SleepTimeout(), vq::Device::kNeverSleep);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 3);
}

}  // namespace
