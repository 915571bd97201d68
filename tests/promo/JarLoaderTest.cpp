// The package-list bridge: its unattached answers, its call forms, the desktop stand-in, and what the
// promotion manager makes of the answers.

#include <fstream>

#include "tests/promo/PromoFixture.h"

namespace {

class JarLoaderTest : public vqtest::PromoFixture {};

// The fixture has set the bridge to null, so each call takes its fallback path. Logging is
// switched on first because the expected lines are not written without it.
TEST_F(JarLoaderTest, UnattachedGatewayAnswersEmptyFallsBackToDpiAndMakesOneObject) {
    JarLoader::LoggingEnabled = true;
    JarLoader::UseWorld(world());
    platform->device.SetDpi(301.6f);
    EXPECT_EQ(JarLoader::GetPackageList("com.orlumi."), "");
    // The density falls back to the device's dpi, rounded to the nearest whole number: 301.6 gives
    // 302, where cutting off would give 301.
    EXPECT_EQ(JarLoader::GetDensity(), 302);
    JarLoader::DisplayToastMessage("hi");
    JarLoader::CancelToastMessage();
    EXPECT_TRUE(logged().Contains("JarLoader was created", vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("Failed to attach current thread to Java (Dalvik) VM", vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("The Java class or ActivityContext wasn't ready when getting package list!",
                                  vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("Output was null or empty!", vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("Failed to get display density!", vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("The Java class wasn't ready when displaying a toast!", vq::LogLevel::Info));
    EXPECT_TRUE(logged().Contains("The Java class wasn't ready when cancelling a toast!", vq::LogLevel::Info));
    int gateways = 0;
    // Several static calls were made above, and they must all have shared one gateway object.
    for (auto* o : world().Objects()) gateways += o->Name() == "JarLoaderObj";
    EXPECT_EQ(gateways, 1);

    // A second gateway placed in the scene removes itself.
    auto& dup = world().CreateObject("Another");
    dup.AddComponent<JarLoader>();
    // The plain reference dup dangles once the object is destroyed. The Ref turns false instead,
    // so it can be tested after the frame.
    vq::Ref<vq::GameObject> dupRef = &dup;
    Frame();
    EXPECT_FALSE(dupRef);
    EXPECT_TRUE(logged().Contains("Destroyed duplicate JarLoader!", vq::LogLevel::Info));
    // The gateway is reached through static functions, so the tie made by UseWorld is undone
    // before this world goes away.
    JarLoader::ForgetWorld(world());
}

TEST_F(JarLoaderTest, AttachedBridgeIsCalledInItsExactFormsAndQuietWithoutLogging) {
    JarLoader::UseWorld(world());
    auto bridge = std::make_shared<vqtest::ScriptedBridge>();
    bridge->answers["com.orlumi."] = std::string("com.orlumi.a,");
    JarLoader::SetBridge(bridge);
    EXPECT_EQ(JarLoader::GetPackageList("com.orlumi."), "com.orlumi.a,");
    // 440 is the bridge's own answer, which shows that the device's dpi is not used while a bridge
    // answers.
    EXPECT_EQ(JarLoader::GetDensity(), 440);
    JarLoader::DisplayToastMessage("hello");
    JarLoader::CancelToastMessage();
    // The full list fixes the order and the argument counts. The class is looked up once, before
    // the first call, and reused by the three calls after it.
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"FindClass com.qz.PackageLister.PackageLister",
                                                        "GetPackageList(2)", "GetDensity(1)", "DisplayToast(3)",
                                                        "ForceEndToast(0)"}));
    EXPECT_FALSE(logged().Mentions("package list", vq::LogLevel::Info));

    // The stand-in of the desktop lists names from a file, with the plug-in's trailing separator.
    std::ofstream(data / "pk.txt") << "com.orlumi.sky\n# a note\ncom.tarnix.night, com.orlumi.dune\n";
    // The temporary stream above is closed at the end of its statement, so the file is complete
    // here. Its names are split by both line ends and commas, and the line starting with # is
    // ignored.
    auto lister = DesktopPackageLister::FromFile((data / "pk.txt").string());
    JarLoader::SetBridge(lister);
    EXPECT_EQ(JarLoader::GetPackageList("com.orlumi."), "com.orlumi.sky,com.orlumi.dune,");
    // No match gives an empty text, not a lone separator.
    EXPECT_EQ(JarLoader::GetPackageList("com.other."), "");
    JarLoader::DisplayToastMessage("t");
    EXPECT_EQ(lister->Toasts(), std::vector<std::string>{"t"});
    JarLoader::ForgetWorld(world());
}

TEST_F(JarLoaderTest, ManagerReadsThePackageListAnswers) {
    struct Case {
        JavaValue orlumi, tarnix;
        std::vector<std::string> apps;
        // True when the answer must produce the log line about an array of length 0.
        bool emptyLengthLine;
    };
    // Names are trimmed and blank pieces between commas dropped. A text without a comma, such as
    // "x", yields no names and the length line. A default value, meaning no answer, yields no
    // names and no line. Names from the second prefix follow those from the first.
    const Case cases[] = {
        {std::string("com.orlumi.a,com.orlumi.b,"), {}, {"com.orlumi.a", "com.orlumi.b"}, false},
        {std::string("x"), {}, {}, true},
        {std::string("  com.orlumi.a , ,com.orlumi.b,  "), std::string("com.tarnix.c,"),
         {"com.orlumi.a", "com.orlumi.b", "com.tarnix.c"}, false},
        {{}, {}, {}, false},
    };
    server.Serve("/ad/1.json", R"({"slots":[]})");
    auto& m = MakeManager("/ad/1.json");
    auto bridge = std::make_shared<vqtest::ScriptedBridge>();
    JarLoader::SetBridge(bridge);
    for (const auto& c : cases) {
        bridge->answers = {{"com.orlumi.", c.orlumi}, {"com.tarnix.", c.tarnix}};
        // Without this, a length line from an earlier case would still be found in the next one.
        logSink_->Clear();
        m.UpdateInstalledPackages();
        // The list is rebuilt on each call: the last case expects it empty right after a case that
        // filled it with three names.
        EXPECT_EQ(m.InstalledApps, c.apps);
        EXPECT_EQ(logged().Contains("Installed package array length was 0", vq::LogLevel::Info), c.emptyLengthLine);
    }
}

}  // namespace
