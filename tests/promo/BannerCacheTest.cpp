// Naming of the banner cache files: stamps from the image URL and names that stay in their folder.

#include <gtest/gtest.h>

#include "promo/BannerCache.h"

namespace {

// Checks the way from a banner's image URL to its cache file: ParseBannerImageUrl splits the URL
// into a key and a numeric stamp, and MakeBannerCacheName turns both into a file name, hashed when
// the key's last part cannot serve as one.
TEST(BannerCache, StampsAndFileNamesFollowTheImageUrl) {
    struct Case {
        const char* url;
        const char* key;
        int stamp;
        const char* file;
    };
    // Text that is no number, or one too large for an int such as 99999999999, gives stamp 0,
    // while "12?x" still gives 12. The stamp goes before the extension, or at the end without one.
    const Case cases[] = {
        {"http://h/img/car.png", "http://h/img/car.png", 0, "car_0.png"},
        {"http://h/img/car.png?17", "http://h/img/car.png", 17, "car_17.png"},
        {"http://h/img/car.png?abc", "http://h/img/car.png", 0, "car_0.png"},
        {"http://h/img/car.png?12?x", "http://h/img/car.png", 12, "car_12.png"},
        {"http://h/img/car.png?99999999999", "http://h/img/car.png", 0, "car_0.png"},
        {"http://h/img/banner?3", "http://h/img/banner", 3, "banner_3"},
    };
    for (const auto& c : cases) {
        const auto parts = ParseBannerImageUrl(c.url);
        EXPECT_EQ(parts.key, c.key) << c.url;
        EXPECT_EQ(parts.stamp, c.stamp) << c.url;
        EXPECT_EQ(MakeBannerCacheName(parts.key, parts.stamp).fullName, c.file) << c.url;
    }
}

TEST(BannerCache, NamesThatCouldLeaveTheFolderAreHashed) {
    const char* unsafe[] = {"http://h/", "http://h/..", "http://h/a/..", "http://h/.png", "http://h/a\\..\\b.png",
                            "http://h/x\ny.png", "http://h/%2e%2e", "http://h/a b.png"};
    for (const char* key : unsafe) {
        const auto name = MakeBannerCacheName(key, 1);
        EXPECT_TRUE(name.hashed) << key;
        // A result of 0 from rfind with position 0 means the name starts with this prefix.
        EXPECT_EQ(name.fullName.rfind("xaro_", 0), 0u) << key;
        EXPECT_EQ(name.fullName.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_."), std::string::npos);
    }
    // Different keys do not share a hashed file.
    EXPECT_NE(MakeBannerCacheName("http://h/", 1).fullName, MakeBannerCacheName("http://g/", 1).fullName);
    EXPECT_EQ(FileUrlFor("/tmp/a b/c_1.png"), "file:///tmp/a%20b/c_1.png");
}

}  // namespace
