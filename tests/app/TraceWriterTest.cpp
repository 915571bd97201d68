// The trace line format: time and frame first, the event's fields after, floats as floats.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/TraceWriter.h"

namespace {

// The inner block ends the writer's life before the file is read, so anything it still holds back
// must be out by then. The file is closed here, after reading. At most 511 bytes come back; a
// longer line would be cut.
std::string Written(uint64_t frame, const nlohmann::json& ev) {
    std::FILE* f = std::tmpfile();
    {
        app::TraceWriter w(f, false, 1.0 / 60.0);
        w.SetFrame(frame);
        w.Emit(ev);
    }
    std::rewind(f);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    return std::string(buf, n);
}

TEST(TraceWriter, LinesStartWithTimeAndFrameAndKeepFloatsShort) {
    // Frame 90 at 1/60 s per frame is 1.500, and frame 1 gives 0.01667, written as 0.017.
    EXPECT_EQ(Written(90, {{"ev", "sound"}, {"volume", 0.3f}}),
              "{\"t\":1.500,\"frame\":90,\"ev\":\"sound\",\"volume\":0.3}\n");
    EXPECT_EQ(Written(1, {{"ev", "x"}, {"v", {0.1f, 2.0, 1.0 / 3.0}}}),
              "{\"t\":0.017,\"frame\":1,\"ev\":\"x\",\"v\":[0.1,2.0,0.3333333333333333]}\n")
        << "a double that is no float keeps its digits";
    EXPECT_EQ(Written(0, nlohmann::json::object()), "{\"t\":0.000,\"frame\":0}\n");
    // 21 is the length of {"t":0.000,"frame":0, so the field follows the frame directly.
    EXPECT_EQ(Written(0, {{"text", std::string("bad \xff byte")}}).find("\"text\":\"bad"), 21u)
        << "invalid UTF-8 is replaced, not thrown";
}

}  // namespace
