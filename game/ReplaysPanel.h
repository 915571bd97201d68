#pragma once
// The replays panel, from the main menu: the kept drives (the best tank's first, then the newest),
// each row one drive with its car, date, length and, where the file holds them, its cash and drifts;
// choosing a row plays that drive back (ReplayShelf), the back key or Close leaves. A file that
// cannot be played shows its error in its row, which then cannot be chosen. Put it on the game
// flow's object.
//
// The rows are the scene's buttons (Rows, bound to Watch0, Watch1, ... in order); the panel fills
// their captions when it opens and hides the ones it has no drive for.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/ReplayShelf.h"

namespace vq {
class Button;
class GameObject;
class Text;
class UiRect;
}  // namespace vq

class ReplaysPanel : public vq::Component {
    VQ_COMPONENT(ReplaysPanel)
    VQ_ACTIONS()
public:
    static constexpr int kRows = 11;  // the newest ten and the best tank's

    // --- scene ---
    // Makes the panel below when it first opens (null once made, or when the scene made it).
    std::function<void(ReplaysPanel&)> BuildPanel;
    vq::Ref<vq::GameObject> Panel;
    std::vector<vq::Ref<vq::Button>> Rows;
    vq::Ref<vq::Text> Message;

    // What a row says for an entry.
    static std::string RowText(const ReplayShelf::Entry& entry);
    const std::vector<ReplayShelf::Entry>& Entries() const { return entries_; }

    void OpenReplays();
    void CloseReplays();
    // Plays the entry of that row. [row: 0..kRows-1; a row with no playable drive only says why]
    void Watch(int row);
    void Watch0() { Watch(0); }
    void Watch1() { Watch(1); }
    void Watch2() { Watch(2); }
    void Watch3() { Watch(3); }
    void Watch4() { Watch(4); }
    void Watch5() { Watch(5); }
    void Watch6() { Watch(6); }
    void Watch7() { Watch(7); }
    void Watch8() { Watch(8); }
    void Watch9() { Watch(9); }
    void Watch10() { Watch(10); }

protected:
    void OnStart() override;

private:
    void Say(std::string text);
    std::vector<ReplayShelf::Entry> entries_;
};
