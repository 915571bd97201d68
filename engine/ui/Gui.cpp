/*
 * Records each control call as a row and, while a pass is open and a painter is set, forwards the
 * call to it. OnGui opens the pass with no rows and takes over the queued test answers; the
 * controls then append rows and return the given, painted or scripted value. OnFrameEnd closes the
 * pass, traces the rows if they changed and keeps them for the next comparison.
 */
#include "engine/ui/Gui.h"


#include "engine/core/World.h"

namespace vq {

void Gui::OnGui(World&) {
    rows_.clear();
    openGroups_ = 0;
    inPass_ = true;
    // Answers queued before this pass apply to it, and only to it.
    toggles_.swap(queuedToggles_);
    // After the swap the queue holds the list of an earlier pass, which must not come back in the
    // next one.
    queuedToggles_.clear();
    scrollbars_.swap(queuedScrollbars_);
    queuedScrollbars_.clear();
    if (painter_) painter_->BeginPass();
}

void Gui::OnFrameEnd(World&) {
    // Without an open pass, going on would swap away the rows LastPassRows still reports.
    if (!inPass_) return;
    if (painter_) {
        for (; openGroups_ > 0; --openGroups_) painter_->EndVertical();
        painter_->EndPass();
    }
    openGroups_ = 0;
    inPass_ = false;
    // Whole rows are compared, so a new width or font size alone also emits.
    if (world_.trace() && rows_ != lastRows_) {
        nlohmann::json rows = nlohmann::json::array();
        for (const GuiRow& r : rows_) rows.push_back({{"kind", r.kind}, {"text", r.text}, {"value", r.value}});
        world_.Emit({{"ev", "gui"}, {"rows", std::move(rows)}});
    }
    lastRows_.swap(rows_);
    rows_.clear();
    toggles_.clear();
    scrollbars_.clear();
}

void Gui::BeginVertical() {
    ++openGroups_;
    if (painter_ && inPass_) painter_->BeginVertical();
}

void Gui::EndVertical() {
    if (openGroups_ == 0) {
        world_.log().Error("Gui: EndVertical without a BeginVertical; ignored");
        return;
    }
    --openGroups_;
    if (painter_ && inPass_) painter_->EndVertical();
}

void Gui::Label(std::string_view text) { Label(text, GuiStyle{}); }

void Gui::Label(std::string_view text, const GuiStyle& style) {
    GuiRow row;
    row.kind = "label";
    row.text = std::string(text);
    row.fontSize = style.fontSize;
    rows_.push_back(std::move(row));
    if (painter_ && inPass_) painter_->Label(text, style);
}

float Gui::HorizontalScrollbar(float value, float thumbSize, float leftValue, float rightValue, float width) {
    // Taken before the push, so it is this row's own index: after one label, a scrollbar is row 1.
    const int index = static_cast<int>(rows_.size());
    GuiRow row;
    row.kind = "scrollbar";
    row.value = value;
    row.thumbSize = thumbSize;
    row.left = leftValue;
    row.right = rightValue;
    row.width = width;
    rows_.push_back(std::move(row));
    float result = value;
    if (painter_ && inPass_) result = painter_->HorizontalScrollbar(index, value, thumbSize, leftValue, rightValue, width);
    // A scripted answer overrides the painter's; with several for one row the last queued wins.
    for (const ScriptedScrollbar& s : scrollbars_)
        if (s.row == index) result = s.value;
    return result;
}

bool Gui::Toggle(bool value, std::string_view text) {
    const int index = static_cast<int>(rows_.size());
    GuiRow row;
    row.kind = "toggle";
    row.text = std::string(text);
    row.value = value ? 1.0f : 0.0f;
    rows_.push_back(std::move(row));
    bool result = value;
    if (painter_ && inPass_) result = painter_->Toggle(index, value, text);
    // Matched by text, so toggles sharing a text all get the answer. The recorded row keeps the
    // value passed in.
    for (const ScriptedToggle& s : toggles_)
        if (s.text == text) result = s.value;
    return result;
}

void Gui::ScriptToggle(std::string_view text, bool value) { queuedToggles_.push_back({std::string(text), value}); }

void Gui::ScriptScrollbar(int rowIndex, float value) { queuedScrollbars_.push_back({rowIndex, value}); }

}  // namespace vq
