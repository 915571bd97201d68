#pragma once
// Keyboard state as the game reads it, frame by frame.
//
//   KeyDown(k)  k went down in this frame
//   KeyHeld(k)  k is down now
//   KeyUp(k)    k went up in this frame
//
// The window layer (or the headless runner's script) feeds it: Press and Release change the state at
// once; Tap presses now and releases at the start of the next frame, so a tapped key reads as down for
// one whole frame and as up in the next. The frame start (OnFrameBegin) clears the went-down and
// went-up marks of the frame before. Keys fed during a frame are seen for the rest of that frame; keys
// fed between frames (after one frame's end, before the next one's start) belong to the coming frame,
// so `Press(k)` then a whole frame sees k go down. Read the marks during a frame. Pressing a held key,
// or releasing one that is up, changes nothing (key repeat and lost events are normal, not mistakes).
// Thread safety: game thread only.

#include <bitset>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/WorldSystem.h"
#include "engine/platform/Key.h"

namespace vq {

class Input : public WorldSystem {
public:
    bool KeyDown(Key key) const { return Test(down_, key); }
    bool KeyHeld(Key key) const { return Test(held_, key); }
    bool KeyUp(Key key) const { return Test(up_, key); }
    // The back key (Escape on desktop; the handheld back button maps to it) went down this frame.
    bool BackKeyDown() const { return KeyDown(Key::Escape); }
    bool AnyKeyDown() const { return down_.any(); }

    void Press(Key key);
    void Release(Key key);
    void Tap(Key key);
    // Releases every held key, as Release would each: the window lost the keyboard, so the key-up
    // events of keys held then go to another window.
    void ReleaseAll();

    // What was fed in, for replays: told of every press, release and tap before it takes effect, and
    // of every click the window's pointer makes on a button (named as the trace names objects). The
    // feeding itself is unchanged. [observer: null to stop]
    enum class Feed : uint8_t { Press, Release, Tap };
    void SetFeedObserver(std::function<void(Key, Feed)> observer) { feedObserver_ = std::move(observer); }
    void SetClickObserver(std::function<void(std::string_view button)> observer) { clickObserver_ = std::move(observer); }
    // Between a frame's start and its end (feeding now is this frame's news, not the coming one's).
    bool InFrame() const { return inFrame_; }
    void NoteClick(std::string_view button) const {
        if (clickObserver_) clickObserver_(button);
    }

    void OnFrameBegin(World&) override;
    void OnFrameEnd(World&) override { inFrame_ = false; }

private:
    using Keys = std::bitset<kKeyCount>;
    static bool Valid(Key key) { return static_cast<size_t>(key) < kKeyCount; }
    static bool Test(const Keys& keys, Key key) { return Valid(key) && keys.test(static_cast<size_t>(key)); }

    Keys held_, down_, up_;    // down_ and up_: this frame's marks
    Keys releaseNextFrame_;    // taps seen this frame, released at the next frame's start
    // Fed between frames, for the coming frame.
    Keys earlyDown_, earlyUp_, earlyTaps_;
    bool inFrame_ = false;     // between a frame's start and its end
    std::function<void(Key, Feed)> feedObserver_;
    bool inTap_ = false;  // a tap's own press is not fed news of its own
    std::function<void(std::string_view)> clickObserver_;
};

}  // namespace vq
