/*
 * Opening the panel takes a fresh list of drives from the ReplayShelf service and writes one drive
 * into each row button. Entry i belongs to row i from then on, and the numbered watch actions rely
 * on that to find the drive to play. The shelf is looked up anew for each use, and its absence
 * only changes the message.
 */
#include "game/ReplaysPanel.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"

const vq::ActionTable& ReplaysPanel::ActionList() {
    // These actions take no argument, so each row has its own, up to Watch10 for the last of the
    // kRows rows.
    static const auto table = vq::ActionTable::For<ReplaysPanel>({
        {"OpenReplays", &ReplaysPanel::OpenReplays}, {"CloseReplays", &ReplaysPanel::CloseReplays},
        {"Watch0", &ReplaysPanel::Watch0},           {"Watch1", &ReplaysPanel::Watch1},
        {"Watch2", &ReplaysPanel::Watch2},           {"Watch3", &ReplaysPanel::Watch3},
        {"Watch4", &ReplaysPanel::Watch4},           {"Watch5", &ReplaysPanel::Watch5},
        {"Watch6", &ReplaysPanel::Watch6},           {"Watch7", &ReplaysPanel::Watch7},
        {"Watch8", &ReplaysPanel::Watch8},           {"Watch9", &ReplaysPanel::Watch9},
        {"Watch10", &ReplaysPanel::Watch10},
    });
    return table;
}

void ReplaysPanel::OnStart() {
    if (vq::GameObject* panel = Panel.Get()) panel->SetActive(false);
}

std::string ReplaysPanel::RowText(const ReplayShelf::Entry& e) {
    if (!e.error.empty()) return e.name + ": " + e.error;
    // Rounded to whole seconds before the split, so 59.7 s reads 1:00 and not 0:60.
    const long whole = static_cast<long>(e.seconds + 0.5);
    char length[32];
    std::snprintf(length, sizeof length, "%ld:%02ld", whole / 60, whole % 60);
    std::string text = std::string(e.bestTank ? "Best tank   " : "") + "Car " + std::to_string(e.car + 1) + "   " +
                       e.date + "   " + length;
    // A loss brings its own minus sign, so only zero and gains get a plus added.
    if (e.hasCash) text += std::string("   ") + (e.cash >= 0 ? "+" : "") + std::to_string(e.cash) + " cash";
    if (e.drifts >= 0) text += "   " + std::to_string(e.drifts) + (e.drifts == 1 ? " drift" : " drifts");
    return text;
}

void ReplaysPanel::OpenReplays() {
    // BuildPanel is moved out and cleared before the call, so it runs only once and the function
    // stays alive while it runs. It must come before the rows are read, since it may be what fills
    // Rows and Panel.
    if (BuildPanel) {
        const auto build = std::move(BuildPanel);
        BuildPanel = nullptr;
        build(*this);
    }
    ReplayShelf* shelf = world().FindService<ReplayShelf>();
    entries_ = shelf ? shelf->List() : std::vector<ReplayShelf::Entry>{};
    // Entries beyond the last row are dropped from the end of the shelf's order.
    if (entries_.size() > Rows.size()) entries_.resize(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) {
        vq::Button* row = Rows[i].Get();
        // A missing button is passed over without shifting the others, so row numbers still match
        // entries_.
        if (!row) continue;
        const bool used = i < entries_.size();
        row->gameObject().SetActive(used);
        if (!used) continue;
        // A file that cannot be played says why in its row and cannot be chosen.
        row->SetInteractable(entries_[i].error.empty());
        if (auto* rect = row->gameObject().GetComponent<vq::UiRect>()) rect->caption = RowText(entries_[i]);
    }
    Say(!shelf              ? "Replays cannot be watched in this run"
        : entries_.empty()  ? "No drives kept yet: every drive played is kept here"
                            : "Choose a drive to watch it (Escape leaves the replay)");
    if (vq::GameObject* panel = Panel.Get()) panel->SetActive(true);
}

void ReplaysPanel::CloseReplays() {
    if (vq::GameObject* panel = Panel.Get()) panel->SetActive(false);
}

// Before the first opening entries_ is empty, so any row number is ignored. On a refusal the
// shelf's reason is shown, or a general one if it gave none.
void ReplaysPanel::Watch(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    const ReplayShelf::Entry& e = entries_[static_cast<size_t>(row)];
    if (!e.error.empty()) {
        Say(RowText(e));
        return;
    }
    ReplayShelf* shelf = world().FindService<ReplayShelf>();
    std::string why;
    if (!shelf || !shelf->Watch(e, why)) {
        Say(e.name + ": " + (why.empty() ? std::string("cannot be watched here") : why));
        return;
    }
    Say("Loading " + e.name + "...");
}

void ReplaysPanel::Say(std::string text) {
    if (vq::Text* t = Message.Get()) t->SetText(std::move(text));
}
