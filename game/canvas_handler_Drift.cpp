// Drift scoring: the HUD's drift display and the cash each drift earns.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "game/canvas_handler.h"

namespace {

void PlayAnimationOf(const vq::Text* text) {
    if (!text) return;
    if (auto* animation = text->gameObject().GetComponent<vq::Animation>()) animation->Play();
}

void ShowLabel(const vq::Ref<vq::Text>& label, bool shown) {
    if (vq::Text* t = label.Get()) t->gameObject().SetActive(shown);
}

void ResetWheel(vq::UiImage* wheel, float fill) {
    if (!wheel) return;
    wheel->SetFillAmount(fill);
    wheel->transform().SetLocalRotation(vq::Quat(1, 0, 0, 0));
}

}  // namespace

void canvas_handler::DriftCounter() {
    const float amount = driftAmount;
    vq::UiImage* wheel = driftwheelpng.Get();

    if (amount / 100.0f > 1.0f) {
        driftEndStarted_ = false;
        timerDrift = 1.0f;
        earnCoins = static_cast<int>(amount - 100.0f);
        if (wheel) {
            wheel->SetFillAmount(1.0f);
            wheel->transform().Rotate({0.0f, 0.0f, -500.0f * world().time().DeltaTime()});
        }
        if (vq::Text* t = driftText.Get()) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(amount));
            t->SetText(buffer);
        }
        once = true;
        calculator = static_cast<int>(amount) / 10;
        if (vq::Text* t = CurrentCoinAdd.Get()) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "+%d", calculator);
            t->SetText(buffer);
        }
        ShowLabel(driftXText, true);

        // The label steps up one multiplier at a time, so a jump straight past 300 still reads "1X".
        vq::Text* label = driftXText.Get();
        if (earnCoins > 300) {
            if (label && label->Value() == "2X") {
                PlayAnimationOf(label);
                label->SetText("3X");
            }
            totalEarnCoins = earnCoins * 3;
        } else if (earnCoins > 150) {
            if (label && label->Value() == "1X") {
                PlayAnimationOf(label);
                label->SetText("2X");
            }
            totalEarnCoins = earnCoins * 2;
        } else if (earnCoins > 0) {
            if (label) label->SetText("1X");
            totalEarnCoins = earnCoins;
        }
        allowanimator = true;
    } else if (candrift) {
        driftEndStarted_ = false;
        if (wheel && wheel->FillAmount() == 1.0f) {
            totalDriftCoins += totalEarnCoins;
            earnCoins = 0;
            totalEarnCoins = 0;
        }
        ResetWheel(wheel, amount / 100.0f);
        allowanimator = true;
        ShowLabel(driftXText, false);
    } else {
        driftAmount = 0.0f;
        ResetWheel(wheel, 0.0f);
        ShowLabel(driftXText, false);
        // One end animation and one credit per drift end. The cash is taken now, so that a new drift
        // passing the threshold within the wait can neither overwrite it nor be paid before it ends.
        if (allowanimator && !driftEndStarted_) {
            driftEndStarted_ = true;
            PlayAnimationOf(driftText.Get());
            pendingCredits_.push_back(once ? std::optional<int>(calculator) : std::nullopt);
            once = false;
            CallLater("offANimator", kDriftCreditDelay);
        }
    }
}

void canvas_handler::offANimator() {
    allowanimator = false;
    if (vq::Text* t = driftText.Get()) t->SetText("");
    if (vq::Text* t = CurrentCoinAdd.Get()) t->SetText("");
    // A call that matches no ended drift (a press from outside the timer) credits nothing.
    if (pendingCredits_.empty()) return;
    const std::optional<int> credit = pendingCredits_.front();
    pendingCredits_.pop_front();
    if (!credit) return;
    update_cash(*credit);
    if (DriftCredited && *credit > 0) DriftCredited(*credit);
}

void canvas_handler::update_cash(int amount) {
    auto& preferences = world().GetService<vq::Preferences>();
    // Cash saturates at the int limits: a sum past them would be signed overflow.
    const int64_t sum = static_cast<int64_t>(preferences.GetInt("DriftCount", 0)) + amount;
    preferences.SetInt("DriftCount", static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
    if (vq::Text* cash = Total_Drift_forall.Get()) cash->SetText(std::to_string(preferences.GetInt("DriftCount", 0)));
}
