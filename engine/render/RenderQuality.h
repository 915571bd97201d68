#pragma once
// How much the drawing backend spends on a frame: the three levels a player (or the runner's
// `--quality`) picks from, for weaker machines. The default level follows the device's graphics
// tier (0: low, 1: medium, 2 and above: high); the tier itself is not changed by it.
//
// Applied by the backend (shadows, filtering, how far it draws, the size it draws the scene at) and
// by the scene (the mirror's texture size, content/WorldRendering.h). The null backend ignores it.
// None of it changes what the game counts as visible: the draw distance cuts what the backend
// draws, not the cameras' culling.

#include <optional>
#include <string>
#include <string_view>

namespace vq {

enum class QualityLevel { Low, Medium, High };

struct RenderQuality {
    QualityLevel level = QualityLevel::High;
    int shadowMapSize = 2048;     // [Units: px] edge of the sun's shadow map; 0: no shadows
    float shadowDistance = 90.0f; // [Units: m] half the edge of the square around the view it covers
    int shadowTaps = 4;           // filtered lookups per pixel (1 or 4): softer edges for more work
    bool antiAlias = true;        // a post-process edge filter over the screen
    int reflectionSize = 512;     // [Units: px] edge of the ocean mirror's texture
    float drawDistance = 1500.0f; // [Units: m] nothing farther from the eye is drawn; haze hides the cut
    // Share of the screen's width and height the cameras draw the scene at, scaled up to the screen
    // after (the UI on top stays sharp): a software renderer's time goes mostly to its pixels.
    float renderScale = 1.0f;     // (0, 1]

    static RenderQuality For(QualityLevel level);
    static QualityLevel ForTier(int graphicsTier);
    // "low", "medium", "high"; nothing for another word.
    static std::optional<QualityLevel> Parse(std::string_view name);
    static const char* Name(QualityLevel level);
};

inline RenderQuality RenderQuality::For(QualityLevel level) {
    RenderQuality q;
    q.level = level;
    switch (level) {
        case QualityLevel::Low:
            q.shadowMapSize = 0;
            q.shadowTaps = 1;
            q.antiAlias = false;
            q.reflectionSize = 128;
            q.drawDistance = 550.0f;
            q.renderScale = 0.5f;
            break;
        case QualityLevel::Medium:
            q.shadowMapSize = 1024;
            q.shadowDistance = 70.0f;
            q.shadowTaps = 1;
            q.antiAlias = false;
            q.reflectionSize = 256;
            q.drawDistance = 900.0f;
            q.renderScale = 0.75f;
            break;
        case QualityLevel::High:
            break;
    }
    return q;
}

inline QualityLevel RenderQuality::ForTier(int tier) {
    return tier <= 0 ? QualityLevel::Low : tier == 1 ? QualityLevel::Medium : QualityLevel::High;
}

inline std::optional<QualityLevel> RenderQuality::Parse(std::string_view name) {
    if (name == "low") return QualityLevel::Low;
    if (name == "medium") return QualityLevel::Medium;
    if (name == "high") return QualityLevel::High;
    return std::nullopt;
}

inline const char* RenderQuality::Name(QualityLevel level) {
    switch (level) {
        case QualityLevel::Low: return "low";
        case QualityLevel::Medium: return "medium";
        case QualityLevel::High: return "high";
    }
    return "high";
}

}  // namespace vq
