/*
 * Runs a demo scene through named actions: an action table maps strings to methods, and OnStart
 * schedules Tick by its string. The count of seconds lives in seconds_ and is written to the
 * preferences on each tick, so the next start resumes from it. Scene references are looked up at
 * each use and skipped when empty.
 */
#include "tests/support/DemoDirector.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Text.h"

namespace vqtest {

const vq::ActionTable& DemoDirector::ActionList() {
    static const auto table = vq::ActionTable::For<DemoDirector>({
        {"Tick", &DemoDirector::Tick},
        {"TogglePanel", &DemoDirector::TogglePanel},
        {"PlayBeep", &DemoDirector::PlayBeep},
        {"TogglePause", &DemoDirector::TogglePause},
        {"OpenSite", &DemoDirector::OpenSite},
        {"Quit", &DemoDirector::Quit},
    });
    return table;
}

void DemoDirector::OnStart() {
    // The clock carries on from the last run, as a saved game would.
    seconds_ = world().GetService<vq::Preferences>().GetInt("DemoSeconds", 0);
    if (auto* t = ClockText.Get()) t->SetText(std::to_string(seconds_));
    // The string has to match a name in ActionList.
    CallRepeating("Tick", 1.0f, 1.0f);
}

void DemoDirector::OnFrame() {
    if (world().GetService<vq::Input>().BackKeyDown()) TogglePanel();
}

void DemoDirector::Tick() {
    ++seconds_;
    // With 41 stored, OnStart shows 41 and the first tick stores and shows 42.
    world().GetService<vq::Preferences>().SetInt("DemoSeconds", seconds_);
    if (auto* t = ClockText.Get()) t->SetText(std::to_string(seconds_));
}

void DemoDirector::TogglePanel() {
    if (auto* p = Panel.Get()) p->SetActive(!p->ActiveSelf());
}

void DemoDirector::PlayBeep() {
    if (auto* s = Source.Get(); s && Beep) s->PlayOneShot(Beep, 1.0f);
}

// A scale of 0.5 goes to 0 and then to 1, since the earlier scale is not kept.
void DemoDirector::TogglePause() { world().SetTimeScale(world().time().TimeScale() == 0.0f ? 1.0f : 0.0f); }

void DemoDirector::OpenSite() { world().GetService<vq::UrlOpener>().Open("https://example.org/velqora"); }

void DemoDirector::Quit() { world().GetService<vq::Device>().Quit(); }

// Text and audio references are reported as the objects that own them; Beep is no scene object and
// is left out.
void DemoDirector::ReferencedObjects(std::vector<const vq::GameObject*>& out) const {
    if (auto* p = Panel.Get()) out.push_back(p);
    if (auto* t = ClockText.Get()) out.push_back(&t->gameObject());
    if (auto* s = Source.Get()) out.push_back(&s->gameObject());
}

const vq::ActionTable& Balloon::ActionList() {
    static const auto table = vq::ActionTable::For<Balloon>({{"Pop", &Balloon::Pop}});
    return table;
}

void Balloon::Pop() {
    world().log().Info("Balloon popped");
    world().Destroy(gameObject());
}

}  // namespace vqtest
