#pragma once
// A text widget: a line (or lines) of UTF-8 text drawn by the UI layer.
//
// Trace: {"ev":"text","object":NAME,"value":TEXT} whenever the text changes to a different value.

#include <string>

#include "engine/ui/Widget.h"

namespace vq {

class Text : public Widget {
    VQ_COMPONENT(Text)
public:
    // The current text. (A member may not share the class's name, hence Value.)
    const std::string& Value() const { return value_; }
    void SetText(std::string text);

private:
    std::string value_;
};

}  // namespace vq
