#pragma once
// The headless demo's one behaviour: a clock on a panel, a sound, a link, a pause and a quit, so that
// the runner and its trace have a scene to show until the game's own screens take over.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {
class AudioSource;
class AudioClip;
class GameObject;
class Text;
}  // namespace vq

namespace vqtest {

class DemoDirector : public vq::Component {
    VQ_COMPONENT(DemoDirector)
    VQ_ACTIONS()
public:
    // Scene fields.
    vq::Ref<vq::GameObject> Panel;
    vq::Ref<vq::Text> ClockText;
    vq::Ref<vq::AudioSource> Source;
    std::shared_ptr<vq::AudioClip> Beep;

    // Actions.
    void Tick();          // one second of game time has passed
    void TogglePanel();   // the back key does this too
    void PlayBeep();
    void TogglePause();   // time scale 0 <-> 1
    void OpenSite();
    void Quit();

    int Seconds() const { return seconds_; }
    void ReferencedObjects(std::vector<const vq::GameObject*>& out) const override;

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    int seconds_ = 0;
};

// A thing that can be popped once: destroying it shows deferred destruction in the trace.
class Balloon : public vq::Component {
    VQ_COMPONENT(Balloon)
    VQ_ACTIONS()
public:
    void Pop();
};

}  // namespace vqtest
