#pragma once
// The immediate-mode GUI: components call it from their OnGui hooks, top to bottom, every frame, and
// read back what the player changed. A world service and system (InstallMedia adds it).
//
// Layout: rows go down the screen's top-left corner; BeginVertical / EndVertical group rows (they
// must pair up within a pass; an unpaired EndVertical is logged and ignored, groups left open are
// closed at the end of the pass). Sizes are in screen points. [Units: px]
//
// Headless (no window) nothing is drawn: each pass's rows are recorded (LastPassRows) and every
// control returns the value it was given, unless a test queued an answer for the next pass with
// ScriptToggle / ScriptScrollbar (each used once, then dropped whether it matched or not). With a
// window the rows are recorded the same way and drawn with Dear ImGui; what the player does comes
// back from the controls.
//
// A pass is the world's GUI step of one frame; it ends at the frame's end.
//
// Trace: {"ev":"gui","rows":[{"kind":K,"text":T,"value":V},...]} at the end of a pass whose rows
// differ from the last pass's (kinds, texts or values), so a steady overlay is traced once.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/WorldSystem.h"
#include "engine/math/Math.h"

namespace vq {

class World;

struct GuiStyle {
    int fontSize = 0;  // [Units: px] 0: the default size
    Vec4 textColor{1.0f};
};

struct GuiRow {
    friend bool operator==(const GuiRow&, const GuiRow&) = default;
    std::string kind;  // "label", "scrollbar", "toggle"
    std::string text;  // label and toggle text
    float value = 0;   // scrollbar value, toggle 0 or 1, as given by the caller
    float thumbSize = 0;
    float left = 0;
    float right = 0;
    float width = 0;  // [Units: px]
    int fontSize = 0;
};

// Draws the rows; the window's UI layer gives one to the Gui while a picture is being made.
class GuiPainter {
public:
    virtual ~GuiPainter() = default;
    virtual void BeginPass() = 0;
    virtual void EndPass() = 0;
    virtual void BeginVertical() = 0;
    virtual void EndVertical() = 0;
    virtual void Label(std::string_view text, const GuiStyle& style) = 0;
    // Returns the new value. [Limit: left..right]
    virtual float HorizontalScrollbar(int row, float value, float thumbSize, float left, float right, float width) = 0;
    virtual bool Toggle(int row, bool value, std::string_view text) = 0;
};

class Gui : public WorldSystem {
public:
    explicit Gui(World& world) : world_(world) {}

    void BeginVertical();
    void EndVertical();
    void Label(std::string_view text);
    void Label(std::string_view text, const GuiStyle& style);
    // A slider whose thumb covers thumbSize of the range from leftValue to rightValue; gives the new
    // value within that range. [width: px]
    float HorizontalScrollbar(float value, float thumbSize, float leftValue, float rightValue, float width);
    bool Toggle(bool value, std::string_view text);

    // The rows of the last finished pass, in order.
    const std::vector<GuiRow>& LastPassRows() const { return lastRows_; }

    // Test answers for the next pass: the toggle with that text, the scrollbar at that row index of
    // the pass (index into the rows, labels counted).
    void ScriptToggle(std::string_view text, bool value);
    void ScriptScrollbar(int rowIndex, float value);

    // Null: headless. The painter must outlive its use here.
    void SetPainter(GuiPainter* painter) { painter_ = painter; }

    void OnGui(World&) override;
    void OnFrameEnd(World&) override;

private:
    struct ScriptedToggle {
        std::string text;
        bool value;
    };
    struct ScriptedScrollbar {
        int row;
        float value;
    };

    World& world_;
    GuiPainter* painter_ = nullptr;
    bool inPass_ = false;
    int openGroups_ = 0;
    std::vector<GuiRow> rows_;
    std::vector<GuiRow> lastRows_;
    std::vector<ScriptedToggle> queuedToggles_, toggles_;
    std::vector<ScriptedScrollbar> queuedScrollbars_, scrollbars_;
};

}  // namespace vq
