#pragma once
// JarLoader: the static gateway to the little Android plug-in "com.qz.PackageLister.PackageLister"
// that lists the installed packages, tells the display density and pops toasts.
//
// The gateway talks to the plug-in only through a JavaBridge: attach the calling thread, read the
// current activity, find a class, call one of its static methods with an argument array. Every build
// here has no Java VM, so with no bridge installed the gateway behaves as an unattached bridge does
// (empty package list, the screen's dpi, no toasts). DesktopPackageLister stands in for the plug-in
// on the desktop so that the installed-games rules of the promotion manager can be tried out.
//
// The gateway's own messages go to the runtime log only while LoggingEnabled is on.
// Lifetime: the world given to UseWorld must outlive its use or be handed back with ForgetWorld.
// Thread safety: game thread only (the state is static and unlocked, as nothing calls it elsewhere).

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Component.h"

namespace vq {
class World;
}

// One argument or answer of a static Java call: an object handle, a text or a boxed 32-bit integer.
struct JavaObject {
    long handle = 0;  // 0: none
    explicit operator bool() const { return handle != 0; }
};
using JavaValue = std::variant<std::monostate, JavaObject, std::string, int>;

// The runtime's Java bridge, as far as the gateway needs it.
class JavaBridge {
public:
    virtual ~JavaBridge() = default;
    // Negative on failure, as the native interface reports it.
    virtual int AttachCurrentThread() = 0;
    // The activity that the runtime's Java player class publishes.
    virtual JavaObject CurrentActivity() = 0;
    virtual JavaObject FindClass(std::string_view fullName) = 0;
    // A static method call; the answer is monostate for void methods and for a null answer.
    virtual JavaValue CallStatic(JavaObject cls, std::string_view method, const std::vector<JavaValue>& args) = 0;
};

class JarLoader : public vq::Component {
    VQ_COMPONENT(JarLoader)
public:
    static inline bool LoggingEnabled = false;
    static inline bool ScriptReady = false;
    static inline JavaObject ActivityContext{};
    static inline JavaObject JavaClass{};

    // [searchString: a package-name prefix] Comma-separated names ending with ",", or empty.
    static std::string GetPackageList(const std::string& searchString);
    static int GetDensity();
    static void DisplayToastMessage(const std::string& inString);
    static void CancelToastMessage();

    // The world in which the gateway object lives and whose log and device it uses.
    static void UseWorld(vq::World& world);
    static void ForgetWorld(vq::World& world);
    // [bridge: null means none; the gateway stays unattached] Drops any references already taken.
    static void SetBridge(std::shared_ptr<JavaBridge> bridge);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static void DebugLog(std::string_view message);
    static void GetInstance();
    bool owner_ = false;  // this component set ScriptReady
};

// The desktop stand-in for the plug-in: answers "GetPackageList" from a list of package names given
// by a setting or read from a file (one name a line, or names split by commas; '#' starts a comment).
class DesktopPackageLister : public JavaBridge {
public:
    explicit DesktopPackageLister(std::vector<std::string> installed, int density = 160);
    // Names read from the file; a missing or unreadable file gives an empty list.
    static std::shared_ptr<DesktopPackageLister> FromFile(const std::string& path);

    int AttachCurrentThread() override { return 0; }
    JavaObject CurrentActivity() override { return JavaObject{1}; }
    JavaObject FindClass(std::string_view fullName) override;
    JavaValue CallStatic(JavaObject cls, std::string_view method, const std::vector<JavaValue>& args) override;

    const std::vector<std::string>& Installed() const { return installed_; }
    // Toasts popped and not yet ended; the stand-in only remembers them.
    const std::vector<std::string>& Toasts() const { return toasts_; }

private:
    std::vector<std::string> installed_;
    std::vector<std::string> toasts_;
    int density_;
};
