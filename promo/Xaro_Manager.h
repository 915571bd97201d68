#pragma once
// Xaro_Manager: the scene's single cross-promotion component. It downloads the publisher's JSON feed
// of promotion slots twice (main set and backscreen set), leaves out the publisher's games already
// on the device (JarLoader) and, for the main set, this game itself, chooses the banners, loads their
// images through the banner image cache (memory, then a file in the persistent data folder, then the
// network) and serves textures and store links to the banner views (Xaro_Handler) by banner number.
//
// The main set has one banner per screen number of the feed, rotating from fetch to fetch; the
// backscreen set holds Backscreen_AdLimit banners drawn from all slots and shuffled. The game flow
// asks for a fresh main set with ResetMainBanners, which re-selects from the stored feed.
//
// Feeds are settings: by default the feed shipped with the game's content (a file URL), so that a
// plain run reaches no outside host. A feed read from this machine may name its images relative to
// itself and as file URLs; the image links of a feed fetched over the network must be http or https
// (a file link there is refused: no server may make the game read this machine's files).
//
// Diagnostics go to DebugLog, which writes nothing anywhere (the last few are kept in memory so that
// a debugger or a test can read them); the lines said to be for the runtime log go to the log.
// Trace: {"ev":"promo","what":...} with "feed.request" (url), "feed.error" (set, error), "main.ready",
// "backscreen.ready", "image.memory", "image.file", "image.network" (key), "image.error" (key, error)
// and "cleanup" (count).
//
// Singleton: Instance is set when the component is created and cleared when it is destroyed.
// Textures are shared with the banner views, which only display them.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/platform/Image.h"
#include "engine/platform/WebRequest.h"
#include "engine/render/Texture.h"

// One screen of the main feed while the main set is selected.
class Xaro_Grouping {
public:
    int ScreenID() const { return screenID_; }
    void SetScreenID(int id) { screenID_ = id; }
    std::vector<std::string>& SlotIDs() { return slotIDs_; }
    const std::vector<std::string>& SlotIDs() const { return slotIDs_; }

private:
    int screenID_ = 0;
    std::vector<std::string> slotIDs_;
};

class Xaro_Manager : public vq::Component {
    VQ_COMPONENT(Xaro_Manager)
    VQ_ACTIONS()
public:
    static Xaro_Manager* Instance;

    // ---- settings ----
    std::string BundleID = "com.Orlumi.Pelvantor";
    std::vector<int> includedScreenIDs;  // empty: every screen's image is fetched
    std::string Xaro_AdURL = DefaultFeedUrl();
    std::string Xaro_AdURL_Backscreen = DefaultFeedUrl();
    int Backscreen_AdLimit = 3;  // [Limit: >= 1]
    bool isAd1 = false, isAd2 = false, isAd3 = false, isAd4 = false, isAd5 = false;
    bool UseCaching = true;
    // Bounds of every feed and image request, so that a stalling or endless server costs little.
    float RequestTimeout = 15.0f;  // [Units: s] [Limit: > 0]
    size_t MaxFeedBytes = 1024 * 1024;      // [Units: bytes]
    size_t MaxImageBytes = 4 * 1024 * 1024;  // [Units: bytes]
    vq::ImageLimits ImageLimits{4 * 1024 * 1024, 2048, 2048};

    // The feed shipped with the game's content, as a file URL.
    static std::string DefaultFeedUrl();
    // The publisher network's feed on a host ("https://host"): host + "/ad/1.json".
    static std::string NetworkFeedUrl(std::string_view host) { return std::string(host) + "/ad/1.json"; }

    // ---- the two sets ----
    bool Main_XaroReady() const { return mainReady_; }
    bool Backscreen_XaroReady() const { return backscreenReady_; }
    float MainLastUpdated() const { return mainLastUpdated_; }
    float BackscreenLastUpdated() const { return backscreenLastUpdated_; }
    const std::vector<std::string>& Main_BannerURLs() const { return mainBannerURLs_; }
    const std::vector<std::string>& Main_BannerImageURLs() const { return mainBannerImageURLs_; }
    const std::vector<std::shared_ptr<vq::Texture>>& Main_BannerTextures() const { return mainBannerTextures_; }
    const std::vector<std::string>& Backscreen_BannerURLs() const { return backscreenBannerURLs_; }
    const std::vector<std::string>& Backscreen_BannerImageURLs() const { return backscreenBannerImageURLs_; }
    const std::vector<std::shared_ptr<vq::Texture>>& Backscreen_BannerTextures() const {
        return backscreenBannerTextures_;
    }
    std::vector<std::string> InstalledApps;

    // [bannerIndex: 1-based] Null outside the set (the view then stays hidden) and for a main screen
    // that has no banner to show.
    std::shared_ptr<vq::Texture> GetAdTexture(int bannerIndex, bool isBackscreen);
    // [bannerIndex: 1-based] Empty outside the set.
    std::string GetAdURL(int bannerIndex, bool isBackscreen);

    // Returns at once; ignored while the set is not ready (a fetch of it runs, or its feed failed).
    void ResetMainBanners();
    void ResetBackscreenBanners();
    void ProcessRequest(const std::string& url);
    void UpdateInstalledPackages();

    // ---- banner image cache ----
    bool NeedToDownload(const std::string& url, int timeStamp);
    void SetCachedTexture(const std::string& url, int timeStamp, std::shared_ptr<vq::Texture> texture);
    void CleanOldCacheData();
    bool CleanUpDone() const { return cleanUpDone_; }
    const std::map<std::string, int>& CachedURLs() const { return cachedURLs_; }

    // Resets that came while the main set was not ready and so changed nothing.
    int IgnoredResets() const { return ignoredResets_; }
    // The last diagnostics handed to DebugLog, oldest first (at most 256).
    const std::deque<std::string>& Diagnostics() const { return diagnostics_; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    // The request settings of every fetch: the timeout setting and a byte cap. [maxBytes: > 0]
    vq::WebRequestOptions RequestOptions(size_t maxBytes) const;
    struct ImageOutcome {
        std::shared_ptr<vq::Texture> texture;
        bool failed = false;  // nothing usable came; the banner keeps a blank placeholder
    };
    struct SlotView {
        std::string slotid, adurl, imgurl;
        int screen = 0;
        char letter = 0;
    };

    void DebugLog(std::string message);
    void Trace(nlohmann::json ev) const;
    bool MainEligible(const SlotView& slot, const std::vector<bool>& skipInstalledCheck) const;
    bool LinksInstalledGame(const std::string& adurl) const;
    std::optional<SlotView> ReadSlot(const nlohmann::json& slot, bool backscreen, size_t index);
    void OnXaroComplete();
    void StartMainFetch(std::vector<bool> skipInstalledCheck);
    void StartBackscreenFetch(bool skipInstalledCheck);

    vq::Routine FetchMainBanners(std::vector<bool> SkipInstalledCheck);
    vq::Routine FetchBackscreenBanners(bool SkipInstalledCheck);
    vq::Routine ProcessRequestRoutine(std::string url);
    // A corrupt cache file is deleted and the image downloaded once more, within the one call.
    vq::ValueRoutine<ImageOutcome> AcquireImage(std::string imageUrl, bool backscreen);
    // Downloads and parses a feed; empty (the reason traced) when it could not be had.
    vq::ValueRoutine<std::optional<nlohmann::json>> FetchFeed(std::string url, bool backscreen);

    bool mainReady_ = false;
    bool backscreenReady_ = false;
    float mainLastUpdated_ = 0;
    float backscreenLastUpdated_ = 0;
    std::vector<std::string> mainBannerURLs_, mainBannerImageURLs_;
    std::vector<std::shared_ptr<vq::Texture>> mainBannerTextures_;
    std::vector<std::string> backscreenBannerURLs_, backscreenBannerImageURLs_;
    std::vector<std::shared_ptr<vq::Texture>> backscreenBannerTextures_;
    std::optional<nlohmann::json> backscreenRootNode_;
    std::optional<nlohmann::json> mainRootNode_;
    // The folder URL of each set's feed when it was read from this machine; empty for a feed from the
    // network, whose image links may then only be http or https.
    std::string mainFeedBase_, backscreenFeedBase_;

    std::map<std::string, int> cachedURLs_;
    std::map<std::string, std::shared_ptr<vq::Texture>> cachedTextures_;
    bool cleanUpDone_ = false;

    int ignoredResets_ = 0;
    std::deque<std::string> diagnostics_;
};
