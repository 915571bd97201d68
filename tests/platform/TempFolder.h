#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.

#include <gtest/gtest.h>

#include "engine/platform/TempFolder.h"

namespace vqtest {

using TempFolder = vq::TempFolder;

}  // namespace vqtest
