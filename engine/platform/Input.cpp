#include "engine/platform/Input.h"

#include <cassert>

namespace vq {

void Input::Press(Key key) {
    assert(Valid(key) && "Input::Press: not a key (Key::Count or a cast value)");
    if (!Valid(key)) return;
    if (feedObserver_ && !inTap_) feedObserver_(key, Feed::Press);
    const auto i = static_cast<size_t>(key);
    // A real press takes over a tap: the key stays down until its own release.
    releaseNextFrame_.reset(i);
    earlyTaps_.reset(i);
    if (held_.test(i)) return;
    held_.set(i);
    (inFrame_ ? down_ : earlyDown_).set(i);
}

void Input::Release(Key key) {
    assert(Valid(key) && "Input::Release: not a key (Key::Count or a cast value)");
    if (!Valid(key)) return;
    if (feedObserver_) feedObserver_(key, Feed::Release);
    const auto i = static_cast<size_t>(key);
    releaseNextFrame_.reset(i);
    earlyTaps_.reset(i);
    if (!held_.test(i)) return;
    held_.reset(i);
    (inFrame_ ? up_ : earlyUp_).set(i);
}

void Input::ReleaseAll() {
    for (size_t i = 0; i < kKeyCount; ++i)
        if (held_.test(i) || releaseNextFrame_.test(i) || earlyTaps_.test(i)) Release(static_cast<Key>(i));
}

void Input::Tap(Key key) {
    assert(Valid(key) && "Input::Tap: not a key (Key::Count or a cast value)");
    if (!Valid(key)) return;
    if (feedObserver_) feedObserver_(key, Feed::Tap);
    const bool wasHeld = KeyHeld(key);
    inTap_ = true;
    Press(key);
    inTap_ = false;
    // Tapping a key that is held already would end the player's hold; leave it held.
    if (!wasHeld) (inFrame_ ? releaseNextFrame_ : earlyTaps_).set(static_cast<size_t>(key));
}

void Input::OnFrameBegin(World&) {
    down_.reset();
    up_.reset();
    // Taps of the frame before go up now, after the clear, so that their release is this frame's news.
    up_ |= releaseNextFrame_;
    held_ &= ~releaseNextFrame_;
    releaseNextFrame_ = earlyTaps_;
    down_ |= earlyDown_;
    up_ |= earlyUp_;
    earlyDown_.reset();
    earlyUp_.reset();
    earlyTaps_.reset();
    inFrame_ = true;
}

}  // namespace vq
