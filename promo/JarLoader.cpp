/*
 * Forwards static calls to a Java plug-in through an exchangeable bridge, and supplies a desktop
 * bridge that answers them from a list in memory. Each public call first runs GetInstance, which
 * makes the scene object if there is none and fetches the activity and class handles, then calls
 * the plug-in if the handles it tests are there, or falls back. World, bridge and handles are
 * static and shared by all callers, so UseWorld and SetBridge should come before the first call
 * that needs them.
 */
#include "promo/JarLoader.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Files.h"

namespace {

// GetInstance asks for this name and the desktop bridge recognises the same constant, so the two
// cannot drift apart.
constexpr std::string_view kPluginClass = "com.qz.PackageLister.PackageLister";

// Not owned, and null until a world is given or a component is created; the uses below test it
// first.
vq::World* g_world = nullptr;
std::shared_ptr<JavaBridge> g_bridge;

}  // namespace

void JarLoader::UseWorld(vq::World& world) { g_world = &world; }

void JarLoader::ForgetWorld(vq::World& world) {
    // Clears the pointer just for the world that is in use, so that an old world going away late
    // does not cut off a newer one.
    if (g_world == &world) g_world = nullptr;
}

void JarLoader::SetBridge(std::shared_ptr<JavaBridge> bridge) {
    g_bridge = std::move(bridge);
    // The handles belong to the previous bridge and would mean nothing to the new one. Emptying
    // them makes the next GetInstance look them up again.
    ActivityContext = {};
    JavaClass = {};
}

void JarLoader::DebugLog(std::string_view message) {
    if (LoggingEnabled && g_world) g_world->log().Info(message);
}

void JarLoader::OnCreate() {
    // The first component wins. A duplicate returns before owner_ is set, so its own OnDestroy
    // leaves the flag of the surviving one alone.
    if (ScriptReady) {
        world().Destroy(gameObject());
        DebugLog("Destroyed duplicate JarLoader!");
        return;
    }
    ScriptReady = true;
    owner_ = true;
    // A world already given through UseWorld takes precedence over the component's own.
    if (!g_world) g_world = &world();
}

void JarLoader::OnDestroy() {
    // The flag stands for "a scene object carries the gateway"; once that object is gone the next
    // call must make a new one, or a later scene would be left without any.
    if (owner_) {
        ScriptReady = false;
        ForgetWorld(world());
    }
}

void JarLoader::GetInstance() {
    DebugLog("Running GetInstance..");
    if (!ScriptReady && g_world) {
        g_world->CreateObject("JarLoaderObj").AddComponent<JarLoader>();
        ScriptReady = true;
        DebugLog("JarLoader was created");
    }
    // Both handles are needed to skip the lookup, so one that failed is tried again on the next
    // call, for instance after a bridge has been installed.
    if (ActivityContext && JavaClass) return;
    if (!g_bridge || g_bridge->AttachCurrentThread() < 0) {
        DebugLog("Failed to attach current thread to Java (Dalvik) VM");
        return;
    }
    ActivityContext = g_bridge->CurrentActivity();
    JavaClass = g_bridge->FindClass(kPluginClass);
}

std::string JarLoader::GetPackageList(const std::string& searchString) {
    GetInstance();
    DebugLog("Getting package list..");
    std::string result;
    // In this code the handles are filled from g_bridge alone and emptied when the bridge changes,
    // which is why the bridge is used here without another null test.
    if (JavaClass && ActivityContext) {
        DebugLog("About to get package list, here we go!");
        JavaValue answer = g_bridge->CallStatic(JavaClass, "GetPackageList", {ActivityContext, searchString});
        // A null answer arrives as monostate and leaves the result empty, the same as no match.
        if (auto* text = std::get_if<std::string>(&answer)) result = *text;
    } else {
        DebugLog("The Java class or ActivityContext wasn't ready when getting package list!");
    }
    DebugLog("Getting package list..");
    if (result.empty())
        DebugLog("Output was null or empty!");
    else
        DebugLog("Output: " + result);
    return result;
}

int JarLoader::GetDensity() {
    GetInstance();
    DebugLog("Getting display density..");
    if (JavaClass && ActivityContext) {
        JavaValue answer = g_bridge->CallStatic(JavaClass, "GetDensity", {ActivityContext});
        // An answer of another type falls through to the screen's own value.
        if (auto* value = std::get_if<int>(&answer)) return *value;
    }
    DebugLog("Failed to get display density!");
    float dpi = 96.0f;
    if (g_world) dpi = g_world->GetService<vq::Device>().Dpi();
    // Rounds to the nearest whole number: 159.6 gives 160, where a plain cast would give 159.
    return static_cast<int>(std::lround(dpi));
}

void JarLoader::DisplayToastMessage(const std::string& inString) {
    GetInstance();
    if (!JavaClass) {
        DebugLog("The Java class wasn't ready when displaying a toast!");
        return;
    }
    g_bridge->CallStatic(JavaClass, "DisplayToast", {ActivityContext, inString, 5});
    DebugLog("Toast has been popped!");
}

void JarLoader::CancelToastMessage() {
    GetInstance();
    if (!JavaClass) {
        DebugLog("The Java class wasn't ready when cancelling a toast!");
        return;
    }
    g_bridge->CallStatic(JavaClass, "ForceEndToast", {});
    DebugLog("Toast has been cancelled!");
}

// ---- desktop stand-in ------------------------------------------------------------------------

DesktopPackageLister::DesktopPackageLister(std::vector<std::string> installed, int density)
    : installed_(std::move(installed)), density_(density) {}

std::shared_ptr<DesktopPackageLister> DesktopPackageLister::FromFile(const std::string& path) {
    std::vector<std::string> names;
    auto text = vq::files::Read(path);
    if (text) {
        std::string name;
        bool comment = false;
        auto flush = [&] {
            // Trimming "\r" as well lets a file with Windows line ends work. A piece of nothing
            // but blanks is dropped.
            const auto b = name.find_first_not_of(" \t\r");
            const auto e = name.find_last_not_of(" \t\r");
            if (b != std::string::npos) names.push_back(name.substr(b, e - b + 1));
            name.clear();
        };
        for (char c : text.Value()) {
            if (c == '\n' || c == ',') {
                flush();
                comment = false;
            } else if (c == '#') {
                // The name collected so far is kept, so "com.a.b # mine" still yields "com.a.b".
                comment = true;
            } else if (!comment) {
                name += c;
            }
        }
        // The last name may have no line end or comma after it.
        flush();
    }
    return std::make_shared<DesktopPackageLister>(std::move(names));
}

JavaObject DesktopPackageLister::FindClass(std::string_view fullName) {
    // The handles are mere tokens: 2 is this class, as CallStatic checks, and 1 is the activity.
    return fullName == kPluginClass ? JavaObject{2} : JavaObject{};
}

JavaValue DesktopPackageLister::CallStatic(JavaObject cls, std::string_view method,
                                           const std::vector<JavaValue>& args) {
    if (cls.handle != 2) return {};
    // The argument count serves as the method's signature; a call that fits no branch ends in the
    // empty answer at the bottom.
    if (method == "GetPackageList" && args.size() == 2) {
        const auto* prefix = std::get_if<std::string>(&args[1]);
        if (!prefix) return {};
        // The plug-in's form: every name followed by its separator; nothing at all when none match.
        std::string out;
        // rfind with position 0 is a prefix test, and an empty prefix matches every name.
        for (const auto& name : installed_)
            if (name.rfind(*prefix, 0) == 0) out += name + ",";
        if (out.empty()) return {};
        return out;
    }
    if (method == "GetDensity" && args.size() == 1) return density_;
    if (method == "DisplayToast" && args.size() == 3) {
        if (const auto* text = std::get_if<std::string>(&args[1])) toasts_.push_back(*text);
        return {};
    }
    if (method == "ForceEndToast" && args.empty()) {
        toasts_.clear();
        return {};
    }
    return {};
}
