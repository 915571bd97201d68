// The preferences store's file: the input is the whole file on disk when the game starts. Whatever
// it holds, the store opens (persistent, or in memory with its error line), reads, writes and
// commits without a memory error.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "tools/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path folder = vqfuzz::Scratch() / "prefs";
    vqfuzz::Clear(folder);
    const std::filesystem::path file = folder / "prefs.sqlite";
    if (!vq::files::Write(file, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    vq::Log log;
    auto prefs = vq::Preferences::Open(file, log);
    (void)prefs->GetInt("DriftCount", 0);
    (void)prefs->HasKey("Car2");
    prefs->SetInt("DriftCount", 30000);
    prefs->DeleteKey("npa");
    (void)prefs->Commit();
    return 0;
}
