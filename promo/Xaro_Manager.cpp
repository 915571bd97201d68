/*
 * Fetches two JSON feeds of promotion banners, chooses which slots to show, loads their images and
 * hands textures and links to the banner views. OnStart reads the installed games and starts one
 * routine per set; each routine reads its feed, filters the slots, acquires the images one after
 * another and then raises its ready flag and time stamp, which the views poll. The sets keep
 * separate lists but share the memory cache and the installed list. A set can be reset only while
 * it is ready, so that two runs do not fill the same lists, and the clean-up of old files waits
 * until both sets have finished.
 */
#include "promo/Xaro_Manager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/AppFolders.h"
#include "engine/platform/Files.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/WebClient.h"
#include "engine/render/PixelTexture.h"
#include "promo/BannerCache.h"
#include "promo/JarLoader.h"

// Refers to the manager created last, and is null when that one has been destroyed.
Xaro_Manager* Xaro_Manager::Instance = nullptr;

const vq::ActionTable& Xaro_Manager::ActionList() {
    static const auto table = vq::ActionTable::For<Xaro_Manager>({
        {"ResetMainBanners", &Xaro_Manager::ResetMainBanners},
        {"ResetBackscreenBanners", &Xaro_Manager::ResetBackscreenBanners},
    });
    return table;
}

std::string Xaro_Manager::DefaultFeedUrl() {
    // Beside the executable: promo/ad/ one folder up in the build tree (app/velqora, tests/...), and
    // share/velqora/promo/ad/ of an installed game (bin/velqora).
    const std::filesystem::path exe = vq::AppFolders::ExecutableFolder();
    // For an executable folder "/opt/velqora/bin" these are "/opt/velqora/promo/ad/1.json" and
    // "/opt/velqora/share/velqora/promo/ad/1.json", tried in that order.
    const std::filesystem::path candidates[] = {exe.parent_path() / "promo" / "ad" / "1.json",
                                                exe.parent_path() / "share" / "velqora" / "promo" / "ad" / "1.json"};
    for (const auto& feed : candidates)
        if (vq::files::Exists(feed)) return FileUrlFor(feed);
    // Not found: the request says which file is missing, and the sets stay not ready.
    return FileUrlFor(candidates[0]);
}

namespace {

const nlohmann::json& SlotsOf(const nlohmann::json& doc) {
    // Static because the function returns a reference, which must stay valid after the call. A
    // document of the wrong shape thus reads as one without slots.
    static const nlohmann::json kNone = nlohmann::json::array();
    if (!doc.is_object()) return kNone;
    auto it = doc.find("slots");
    return it != doc.end() && it->is_array() ? *it : kNone;
}

// A blank is a real texture to the views, which show it; a null entry keeps them hidden.
std::shared_ptr<vq::Texture> BlankTexture() { return std::make_shared<vq::Texture>("Xaro_Placeholder", 100, 100); }

// The package id of a backscreen link: after the first "=" up to the next "=" or the end.
std::string PackageIdOf(const std::string& adurl) {
    const auto eq = adurl.find('=');
    if (eq == std::string::npos) return {};
    const auto next = adurl.find('=', eq + 1);
    // For "id=abc=1" the signs stand at 2 and 6, so the length is 6 - 2 - 1 = 3 and the result is
    // "abc".
    return adurl.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
}

// "an object", "a list", "a text", ... for error lines.
std::string JsonKind(const nlohmann::json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "a text";
    if (v.is_boolean()) return "true or false";
    if (v.is_null()) return "null";
    return "a number";
}

bool IsFileUrl(std::string_view url) {
    if (url.size() < 5) return false;
    std::string scheme(url.substr(0, 5));
    // Schemes ignore case, so "FILE:" has to count as a local feed too.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "file:";
}

// The folder URL of a local feed ("file:///opt/velqora/promo/ad/" for ".../ad/1.json"); empty for
// a feed from the network.
std::string LocalFeedFolder(std::string_view feedUrl) {
    if (!IsFileUrl(feedUrl)) return {};
    // The query goes first, since a "/" inside it would otherwise be taken for the last folder
    // separator.
    feedUrl = feedUrl.substr(0, feedUrl.find_first_of("?#"));
    // The closing "/" is kept, so ReadSlot can append an image name directly.
    return std::string(feedUrl.substr(0, feedUrl.rfind('/') + 1));
}

// A URL that starts with a scheme ("https:", "file:"): anything else is relative to its feed.
bool HasScheme(std::string_view url) {
    const size_t colon = url.find(':');
    // A colon alone proves nothing: in "car.png?a:b" the "?" before it is no scheme character, so
    // the loop below calls the address relative.
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return false;
    return std::isalpha(static_cast<unsigned char>(url[0])) != 0;
}

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// ---- lifecycle -------------------------------------------------------------------------------

void Xaro_Manager::OnCreate() {
    Instance = this;
    JarLoader::UseWorld(world());
    DebugLog("Xaro Manager is awake!");
}

void Xaro_Manager::OnDestroy() {
    // A manager that has been replaced must not clear the pointer to its successor.
    if (Instance == this) Instance = nullptr;
    JarLoader::ForgetWorld(world());
}

void Xaro_Manager::OnStart() {
    // Comes before the fetches, because both filter their slots by InstalledApps.
    UpdateInstalledPackages();
    StartMainFetch({});
    StartBackscreenFetch(false);
}

void Xaro_Manager::OnFrame() {
    // A manual trigger for trying the rotation while testing.
    if (world().GetService<vq::Input>().KeyDown(vq::Key::G)) ResetMainBanners();
}

void Xaro_Manager::DebugLog(std::string message) {
    // The channel writes nothing: promotion chatter must never reach the player's log. The last few
    // messages stay in memory for whoever is debugging.
    diagnostics_.push_back(std::move(message));
    // One message is added per call, so dropping one from the front is enough to hold the bound of
    // 256.
    if (diagnostics_.size() > 256) diagnostics_.pop_front();
}

void Xaro_Manager::Trace(nlohmann::json ev) const {
    nlohmann::json out{{"ev", "promo"}};
    // The event's own fields are merged last, so one named "ev" would replace the default.
    out.update(ev);
    world().Emit(std::move(out));
}

// ---- installed games -------------------------------------------------------------------------

void Xaro_Manager::UpdateInstalledPackages() {
    DebugLog("Updating Installed packages!");
    // The list is rebuilt from nothing each time. If the plug-in gives no answer it stays empty,
    // and no game counts as installed.
    InstalledApps.clear();
    const std::string answers[2] = {JarLoader::GetPackageList("com.orlumi."), JarLoader::GetPackageList("com.tarnix.")};
    if (answers[0].empty() && answers[1].empty()) {
        DebugLog("Installed package list was null or empty!");
        return;
    }
    for (const std::string& answer : answers) {
        if (answer.empty()) continue;
        std::string list = Trim(answer);
        // The list was trimmed first so that the last character is the closing comma and not a
        // line end: "com.orlumi.a,com.orlumi.b," becomes two names.
        if (!list.empty()) list.pop_back();  // the separator that ends the plug-in's list
        std::vector<std::string> pieces;
        size_t at = 0;
        // The position may equal the size when the text ends in a comma. substr accepts that and
        // gives an empty piece, which is dropped, and the loop then breaks.
        while (at <= list.size()) {
            const auto comma = list.find(',', at);
            const std::string piece = Trim(std::string_view(list).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (!piece.empty()) pieces.push_back(piece);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        if (pieces.empty()) {
            world().log().Info("Installed package array length was 0");
            continue;
        }
        InstalledApps.insert(InstalledApps.end(), pieces.begin(), pieces.end());
    }
}

bool Xaro_Manager::LinksInstalledGame(const std::string& adurl) const {
    // A plain substring test, so the package id may stand anywhere in the link.
    for (const auto& app : InstalledApps)
        if (!app.empty() && adurl.find(app) != std::string::npos) return true;
    return false;
}

bool Xaro_Manager::MainEligible(const SlotView& slot, const std::vector<bool>& skipInstalledCheck) const {
    // The game's own link is refused before the flags are looked at, so a re-run cannot bring it
    // in either. The empty test is needed because an empty BundleID would be found in every link.
    if (!BundleID.empty() && slot.adurl.find(BundleID) != std::string::npos) return false;
    const size_t k = static_cast<size_t>(slot.screen - 1);
    // The flags are indexed by screen number less one; a screen beyond their end gets the normal
    // check.
    if (!skipInstalledCheck.empty() && k < skipInstalledCheck.size() && skipInstalledCheck[k]) return true;
    return !LinksInstalledGame(slot.adurl);
}

// Checks one slot and copies it into a SlotView. A bad slot is logged and gives nullopt, so that
// the rest of the feed remains usable. The index in the log line is the caller's position in the
// list, which for the main set is counted after the feed has been reversed.
std::optional<Xaro_Manager::SlotView> Xaro_Manager::ReadSlot(const nlohmann::json& slot, bool backscreen,
                                                             size_t index) {
    const char* set = backscreen ? "Backscreen" : "Main";
    auto bad = [&](const std::string& why) -> std::optional<SlotView> {
        std::string id = "?";
        // This also runs for a slot that is not an object, so the type is tested before anything
        // is looked up in it.
        if (slot.is_object() && slot.contains("slotid") && slot["slotid"].is_string()) id = slot["slotid"].get<std::string>();
        world().log().Error(std::string("Xaro feed slot skipped (") + set + "): slot " + std::to_string(index) +
                            " \"" + id + "\": " + why);
        return std::nullopt;
    };
    if (!slot.is_object()) return bad("not an object");
    SlotView v;
    for (auto [key, field] : {std::pair{"slotid", &v.slotid}, {"adurl", &v.adurl}, {"imgurl", &v.imgurl}}) {
        auto it = slot.find(key);
        if (it == slot.end() || !it->is_string()) return bad(std::string("\"") + key + "\" is missing or not a text");
        *field = it->get<std::string>();
    }
    // A local feed names its images beside it ("car.png?3"), so that the game's own feed holds no
    // absolute path and moves with the installed game.
    const std::string& feedFolder = backscreen ? backscreenFeedBase_ : mainFeedBase_;
    // An address with a scheme, or one starting with "/", is left as it stands.
    if (!feedFolder.empty() && !v.imgurl.empty() && !HasScheme(v.imgurl) && v.imgurl[0] != '/')
        v.imgurl = feedFolder + v.imgurl;
    if (v.slotid.size() < 2) return bad("\"slotid\" is shorter than two characters");
    // The last two characters carry the place: "slot2c" is screen 2, letter c. One digit is read,
    // so the main set can have screens 1 to 9.
    const char digit = v.slotid[v.slotid.size() - 2];
    if (digit < '0' || digit > '9') return bad("\"slotid\" has no screen digit before its slot letter");
    v.screen = digit - '0';
    v.letter = v.slotid.back();
    // The main routine uses screen - 1 as an index, which screen 0 would make negative.
    if (!backscreen && v.screen < 1) return bad("screen numbers start at 1");
    // FetchBackscreenBanners compares links by the id after "=", so a link without one could not
    // be recognised as a duplicate.
    if (backscreen && v.adurl.find('=') == std::string::npos) return bad("\"adurl\" has no \"=\" before a package id");
    return v;
}

// ---- feeds -----------------------------------------------------------------------------------

vq::ValueRoutine<std::optional<nlohmann::json>> Xaro_Manager::FetchFeed(std::string url, bool backscreen) {
    // The address is a by-value parameter because the routine suspends below, and a reference to
    // the caller's string might not outlive that. The result is nullopt for a failed request or
    // invalid JSON; any other document is returned, even one of the wrong shape.
    const char* set = backscreen ? "backscreen" : "main";
    Trace({{"what", "feed.request"}, {"set", set}, {"url", url}});
    vq::WebClient& web = world().GetService<vq::WebClient>();
    // The images of a feed read from this machine may be files beside it; those of a feed from the
    // network must come from the network too.
    (backscreen ? backscreenFeedBase_ : mainFeedBase_) = LocalFeedFolder(url);
    const vq::WebRequestOptions options = RequestOptions(MaxFeedBytes);
    auto request = web.Get(url, options);
    co_await vq::Await(request);
    if (!request->Error().empty()) {
        // A failed feed leaves its set not ready for the run, silently for the player.
        DebugLog(std::string("Xaro feed (") + set + ") error: " + request->Error());
        Trace({{"what", "feed.error"}, {"set", set}, {"error", request->Error()}});
        co_return std::nullopt;
    }
    // With exceptions turned off, invalid text comes back as a discarded value, which is tested
    // next.
    nlohmann::json parsed = nlohmann::json::parse(request->Text(), nullptr, false);
    if (parsed.is_discarded()) {
        world().log().Error(std::string("Xaro feed (") + (backscreen ? "Backscreen" : "Main") + ") is not JSON: " + url);
        Trace({{"what", "feed.error"}, {"set", set}, {"error", "not JSON"}});
        co_return std::nullopt;
    }
    // A feed of the wrong shape is read as one without slots (its set is ready and empty), but says so.
    const std::string name = backscreen ? "Backscreen" : "Main";
    if (!parsed.is_object()) {
        world().log().Error("Xaro feed (" + name + ") is " + JsonKind(parsed) +
                            ", not an object with a \"slots\" list: " + url);
    } else if (auto it = parsed.find("slots"); it != parsed.end() && !it->is_array()) {
        world().log().Error("Xaro feed (" + name + ") has \"slots\" as " + JsonKind(*it) +
                            ", not a list of slots: " + url);
    }
    co_return std::move(parsed);
}

void Xaro_Manager::StartMainFetch(std::vector<bool> skipInstalledCheck) {
    StartRoutine(FetchMainBanners(std::move(skipInstalledCheck)));
}

void Xaro_Manager::StartBackscreenFetch(bool skipInstalledCheck) {
    StartRoutine(FetchBackscreenBanners(skipInstalledCheck));
}

// Fills the main set with one slot per screen. Pass 1 checks the order of the slots and counts the
// eligible ones per screen; pass 2 walks the same slots with the same filter and takes the one
// whose position the rotation names. The argument holds one flag per screen that lifts the
// installed-games check, and is empty for a normal run.
vq::Routine Xaro_Manager::FetchMainBanners(std::vector<bool> SkipInstalledCheck) {
    // At most two runs: a second one only to let installed games fill screens that had none, and it
    // never starts a third (a screen of nothing but this game's own slots would otherwise loop).
    std::vector<Xaro_Grouping> groups;
    std::vector<std::optional<SlotView>> slots;
    for (int run = 0;; ++run) {
        DebugLog(SkipInstalledCheck.empty() ? "Fetching main banners.."
                                            : "Fetching main banners..(This is a re-run to include apps already installed)");
        // The document is kept after the first fetch, so the re-run and later resets use it
        // without a request. A reset therefore brings a new rotation and a fresh look at the
        // installed games, not a new feed.
        if (!mainRootNode_) {
            std::optional<nlohmann::json> doc = co_await FetchFeed(Xaro_AdURL, false);
            if (!doc) co_return;
            if (doc->is_object()) {
                auto it = doc->find("slots");
                // Reversed once, before it is stored, so that reuse does not turn it back. The
                // feed has to list its screens from the highest down: 3, 2, 1 is read as 1, 2, 3.
                if (it != doc->end() && it->is_array()) std::reverse(it->begin(), it->end());
            }
            mainRootNode_ = std::move(*doc);
        }

        // Pass 1: one grouping per screen, in order; a slot that breaks the order is left out.
        const nlohmann::json& feed = SlotsOf(*mainRootNode_);
        groups.clear();
        slots.clear();
        int current = 0;
        for (size_t i = 0; i < feed.size(); ++i) {
            std::optional<SlotView> v = ReadSlot(feed[i], false, i);
            if (v && v->screen != current) {
                // A new screen has to be the next number. After screens 1 and 2, screen 3 opens a
                // group, while screen 4 or a return to screen 1 is skipped, so the slots of one
                // screen are always adjacent.
                if (v->screen == static_cast<int>(groups.size()) + 1) {
                    groups.emplace_back().SetScreenID(v->screen);
                    current = v->screen;
                } else {
                    world().log().Error("Xaro feed slot skipped (Main): slot " + std::to_string(i) + " \"" + v->slotid +
                                        "\": screen " + std::to_string(v->screen) + " is out of order after screen " +
                                        std::to_string(current));
                    v.reset();
                }
            }
            // The group exists even if this slot is filtered out, so an empty group means that the
            // screen was in the feed but had nothing eligible. Pass 2 needs just the number of
            // letters here.
            if (v && MainEligible(*v, SkipInstalledCheck)) groups[static_cast<size_t>(v->screen - 1)].SlotIDs().push_back(std::string(1, v->letter));
            // Skipped slots are stored as nullopt, and pass 2 passes over them.
            slots.push_back(std::move(v));
        }

        if (run == 0) {
            // With three screens of which the second is empty the flags become false, true, false,
            // so the re-run lifts the installed-games check for screen 2 alone.
            std::vector<bool> flags;
            bool rerun = false;
            for (const auto& g : groups) {
                flags.push_back(g.SlotIDs().empty());
                if (g.SlotIDs().empty()) {
                    world().log().Info("All games in slot installed (Main) Screen ID: " + std::to_string(g.ScreenID()));
                    rerun = true;
                }
            }
            if (rerun) {
                SkipInstalledCheck = std::move(flags);
                continue;
            }
        }
        break;
    }

    // Pass 2: the rotation picks one eligible slot per screen; a screen with none keeps an empty
    // place so that the screens after it keep their banner numbers.
    std::vector<std::string> urls(groups.size()), images(groups.size());
    // Tells a screen without a slot from one whose slot merely has an empty address.
    std::vector<bool> has(groups.size(), false);
    vq::Preferences& prefs = world().GetService<vq::Preferences>();
    const bool isAd[5] = {isAd1, isAd2, isAd3, isAd4, isAd5};
    // Screens start at 1, so current = 0 makes the first slot open a new screen.
    int current = 0, position = 0, rotation = 0;
    for (const auto& v : slots) {
        // This must be the same test as in pass 1, or the positions would not fit the group sizes.
        // Nothing suspends between the passes, so InstalledApps cannot change in between.
        if (!v || !MainEligible(*v, SkipInstalledCheck)) continue;
        const int k = v->screen - 1;
        if (v->screen == current) {
            ++position;
        } else {
            const std::string key = "Xaro_ADSlot_" + std::to_string(k);
            const int stored = prefs.GetInt(key, 0);
            const long next = static_cast<long>(stored) + 1;
            // Moves one slot on and wraps: with three eligible slots, stored 1 gives 2, and stored
            // 2 gives 3, which is out of range and becomes 0. A negative or outdated stored value
            // also ends at a valid position. With nothing stored, the default 0 gives 1, so a
            // screen with two or more slots begins with its second.
            rotation = next >= 0 && next < static_cast<long>(groups[static_cast<size_t>(k)].SlotIDs().size())
                           ? static_cast<int>(next) : 0;
            // Without its flag, or beyond the fifth screen, a screen's choice is not saved, so the
            // next run starts from the same stored value.
            if (k < 5 && isAd[k]) prefs.SetInt(key, rotation);
            current = v->screen;
            position = 0;
        }
        // The position grows with each eligible slot of the screen, so at most one slot matches.
        if (position == rotation) {
            urls[static_cast<size_t>(k)] = v->adurl;
            images[static_cast<size_t>(k)] = v->imgurl;
            has[static_cast<size_t>(k)] = true;
        }
    }
    mainBannerURLs_ = urls;
    mainBannerImageURLs_ = images;
    mainBannerTextures_.clear();

    // Each round adds one texture entry, so link, image and texture of a screen share an index.
    // The lists cannot be cleared while an image is awaited, because a reset is ignored until the
    // set is ready.
    for (size_t i = 0; i < mainBannerURLs_.size(); ++i) {
        if (!has[i]) {
            mainBannerTextures_.push_back(nullptr);  // nothing to show: its views stay hidden
            continue;
        }
        // The blank goes in before the wait and stays if the image fails or its screen is not
        // included.
        mainBannerTextures_.push_back(BlankTexture());
        const int screen = static_cast<int>(i) + 1;
        // An empty list of screens means that all of them are loaded.
        if (!includedScreenIDs.empty() &&
            std::find(includedScreenIDs.begin(), includedScreenIDs.end(), screen) == includedScreenIDs.end())
            continue;
        const ImageOutcome out = co_await AcquireImage(mainBannerImageURLs_[i], false);
        if (out.texture) mainBannerTextures_[i] = out.texture;
    }

    co_await vq::EndOfFrame();
    DebugLog("Main Xaro marked as ready!");
    // Set before OnXaroComplete, which looks at both ready flags. The time stamp that follows is
    // what makes the views reload.
    mainReady_ = true;
    mainLastUpdated_ = static_cast<float>(world().time().Now());
    Trace({{"what", "main.ready"}, {"banners", mainBannerURLs_.size()}});
    OnXaroComplete();
}

// Collects distinct games in feed order, shuffles them and loads images for as many as the limit
// allows. If too few are left without the installed games, the feed is walked a second time with
// them included. What the first walk found stays in the lists.
vq::Routine Xaro_Manager::FetchBackscreenBanners(bool SkipInstalledCheck) {
    for (;;) {
        DebugLog(SkipInstalledCheck ? "Fetching backscreen banners..(This is a re-run to include apps already installed)"
                                    : "Fetching backscreen banners..");
        if (!backscreenRootNode_) {
            std::optional<nlohmann::json> doc = co_await FetchFeed(Xaro_AdURL_Backscreen, true);
            if (!doc) co_return;
            backscreenRootNode_ = std::move(*doc);
        }
        const nlohmann::json& feed = SlotsOf(*backscreenRootNode_);
        for (size_t i = 0; i < feed.size(); ++i) {
            std::optional<SlotView> v = ReadSlot(feed[i], true, i);
            if (!v) continue;
            world().log().Info(std::to_string(v->screen));
            if (!SkipInstalledCheck && LinksInstalledGame(v->adurl)) continue;
            bool duplicate = false;
            // A candidate is dropped if its link contains the package id of a link already taken.
            // On the second walk this also keeps out the slots that the first one added.
            for (const auto& link : backscreenBannerURLs_) {
                const std::string id = PackageIdOf(link);
                if (!id.empty() && v->adurl.find(id) != std::string::npos) duplicate = true;
            }
            if (duplicate) continue;
            backscreenBannerURLs_.push_back(v->adurl);
            backscreenBannerImageURLs_.push_back(v->imgurl);
        }
        // The second condition ends a normal run that found enough; the first keeps the loop to
        // two walks.
        if (SkipInstalledCheck || static_cast<int>(backscreenBannerURLs_.size()) >= Backscreen_AdLimit) break;
        DebugLog("Less than " + std::to_string(Backscreen_AdLimit) + " games in slot installed (Backscreen)");
        SkipInstalledCheck = true;
    }

    const int count = static_cast<int>(backscreenBannerURLs_.size());
    for (int k = 0; k < count; ++k) {
        // Each place is swapped with a random one from the part not yet fixed, so r has to lie
        // from k to count - 1. Link and image address move together, or a banner would open
        // another game's page.
        const int r = world().random().Range(k, count);
        std::swap(backscreenBannerURLs_[static_cast<size_t>(k)], backscreenBannerURLs_[static_cast<size_t>(r)]);
        std::swap(backscreenBannerImageURLs_[static_cast<size_t>(k)], backscreenBannerImageURLs_[static_cast<size_t>(r)]);
    }

    // Fewer distinct games than the limit shorten the set rather than run past the candidates.
    const size_t limit = std::min(static_cast<size_t>(std::max(Backscreen_AdLimit, 0)), backscreenBannerURLs_.size());
    if (limit < static_cast<size_t>(std::max(Backscreen_AdLimit, 0)))
        world().log().Error("Xaro feed (Backscreen) has only " + std::to_string(limit) + " distinct games for " +
                            std::to_string(Backscreen_AdLimit) + " banners");
    // The link list is not shortened and may be longer than the texture list. Banner numbers are
    // still right, since both start with the same entries in the same order.
    for (size_t i = 0; i < limit; ++i) {
        const ImageOutcome out = co_await AcquireImage(backscreenBannerImageURLs_[i], true);
        // A failed image takes up its place with a blank, so that the textures after it stay
        // aligned with their links.
        backscreenBannerTextures_.push_back(out.texture ? out.texture : BlankTexture());
        world().log().Info("test>>>>>>" + std::to_string(backscreenBannerTextures_.size()));
    }

    co_await vq::EndOfFrame();
    DebugLog("Backscreen Xaro marked as ready!");
    backscreenReady_ = true;
    backscreenLastUpdated_ = static_cast<float>(world().time().Now());
    Trace({{"what", "backscreen.ready"}, {"banners", backscreenBannerTextures_.size()}});
    OnXaroComplete();
}

void Xaro_Manager::OnXaroComplete() {
    DebugLog("A set of Xaro ads has completed loading!");
    // Refreshed here for the next re-run or reset; the set that has just completed is not filtered
    // again.
    UpdateInstalledPackages();
    // Waiting for both sets lets images read from their cache files have their write time renewed
    // before the age of the files is judged.
    if (mainReady_ && backscreenReady_ && !cleanUpDone_) CleanOldCacheData();
}

// ---- requests from the banners and the game flow ---------------------------------------------

std::shared_ptr<vq::Texture> Xaro_Manager::GetAdTexture(int bannerIndex, bool isBackscreen) {
    world().log().Info("GetAdTexture requested! bannerIndex:" + std::to_string(bannerIndex) +
                       ", isBackscreen:" + (isBackscreen ? "True" : "False"));
    world().log().Info("COUNT IS>>>>>>>>>>>>>>" + std::to_string(backscreenBannerTextures_.size()));
    const auto& list = isBackscreen ? backscreenBannerTextures_ : mainBannerTextures_;
    // Banner numbers start at 1. Null is returned for a number out of range and also for a main
    // screen that has nothing to show.
    if (bannerIndex < 1 || static_cast<size_t>(bannerIndex) > list.size()) return nullptr;
    return list[static_cast<size_t>(bannerIndex - 1)];
}

std::string Xaro_Manager::GetAdURL(int bannerIndex, bool isBackscreen) {
    world().log().Info("BannerIndex>>>>>>>>>>>" + std::to_string(bannerIndex));
    const auto& list = isBackscreen ? backscreenBannerURLs_ : mainBannerURLs_;
    // An empty text tells the caller that there is no link to open.
    if (bannerIndex < 1 || static_cast<size_t>(bannerIndex) > list.size()) return {};
    return list[static_cast<size_t>(bannerIndex - 1)];
}

void Xaro_Manager::ResetMainBanners() {
    DebugLog("Resetting main banners");
    // A run is still filling the lists, or its feed has failed and the set stays not ready. A
    // second run now would write to the same lists, so the request is just counted.
    if (!mainReady_) {
        ++ignoredResets_;
        return;
    }
    // The flag goes down before the lists are emptied and the new run starts, so the views stop
    // asking for textures until it completes.
    mainReady_ = false;
    mainBannerURLs_.clear();
    mainBannerImageURLs_.clear();
    mainBannerTextures_.clear();
    StartMainFetch({});
}

void Xaro_Manager::ResetBackscreenBanners() {
    DebugLog("Resetting backscreen banners");
    if (!backscreenReady_) return;
    backscreenReady_ = false;
    // These lists have to be emptied here, because FetchBackscreenBanners appends to them, and the
    // games left from the last run would count as duplicates.
    backscreenBannerURLs_.clear();
    backscreenBannerImageURLs_.clear();
    backscreenBannerTextures_.clear();
    StartBackscreenFetch(false);
}

vq::WebRequestOptions Xaro_Manager::RequestOptions(size_t maxBytes) const {
    vq::WebRequestOptions options;
    // RequestTimeout 30 gives 30 seconds in all and 10 to connect, 4 gives 4 and 4, and 0 or less
    // gives 15 and 10.
    options.timeout = RequestTimeout > 0 ? RequestTimeout : 15.0f;
    options.connectTimeout = std::min(options.timeout, 10.0f);
    // A limit of 0 becomes one byte, so that the client is not handed a zero.
    options.maxBytes = maxBytes > 0 ? maxBytes : 1;
    return options;
}

void Xaro_Manager::ProcessRequest(const std::string& url) { StartRoutine(ProcessRequestRoutine(url)); }

// The answer and any error are ignored; the request is made for its own sake. The address is taken
// by value, since the routine may outlive the caller's string.
vq::Routine Xaro_Manager::ProcessRequestRoutine(std::string url) {
    vq::WebClient& web = world().GetService<vq::WebClient>();
    auto request = web.Get(std::move(url), RequestOptions(vq::WebRequestOptions{}.maxBytes));
    co_await vq::Await(request);
}

// ---- banner image cache ----------------------------------------------------------------------

bool Xaro_Manager::NeedToDownload(const std::string& url, int timeStamp) {
    auto it = cachedURLs_.find(url);
    if (it == cachedURLs_.end()) {
        DebugLog("We need to download " + url + " because we haven't cached it yet!");
        return true;
    }
    // Tested for equality, not order, so a lower stamp than the cached one also causes a new load.
    if (it->second == timeStamp) {
        DebugLog("Don't need to re-download " + url + " because we have it stored in a list and the timestamp is up to date!");
        return false;
    }
    DebugLog("We need to re-download " + url + " because it's out of date!");
    return true;
}

// The two maps are written together, so a key with a known stamp also has its texture, which
// AcquireImage relies on. There is one entry per key: a new stamp replaces the old picture.
void Xaro_Manager::SetCachedTexture(const std::string& url, int timeStamp, std::shared_ptr<vq::Texture> texture) {
    cachedTextures_[url] = std::move(texture);
    cachedURLs_[url] = timeStamp;
}

// Looks for an image in memory, then in the cache file, then at its address, and stores what it
// finds on the levels above. Failure is reported through out.failed with no texture, and the
// callers then show a blank.
vq::ValueRoutine<Xaro_Manager::ImageOutcome> Xaro_Manager::AcquireImage(std::string imageUrl, bool backscreen) {
    ImageOutcome out;
    // Twice at most: once more after a corrupt cache file was deleted, then from the network.
    for (bool retried = false;; retried = true) {
        const BannerImageUrl parts = ParseBannerImageUrl(imageUrl);
        const std::string& key = parts.key;
        if (!NeedToDownload(key, parts.stamp)) {
            out.texture = cachedTextures_[key];
            Trace({{"what", "image.memory"}, {"key", key}});
            co_return out;
        }
        const std::string set = backscreen ? "Backscreen" : "Main";
        DebugLog((backscreen ? "Re-downloading (backscreen) " : "Re-downloading (main) ") + key);

        vq::AppFolders& folders = world().GetService<vq::AppFolders>();
        const std::filesystem::path dir = folders.PersistentDir();
        const BannerCacheName name = MakeBannerCacheName(key, parts.stamp);
        std::filesystem::path LocalName;
        // Without a data folder the path stays empty, which turns off reading and writing of cache
        // files below while the download still works.
        if (!dir.empty()) LocalName = std::filesystem::path(dir.generic_string() + "/" + name.fullName);
        bool NeedToRewrite = false;
        const bool FileExists = !LocalName.empty() && vq::files::Exists(LocalName);
        for (const std::string& line : {"Filename: " + name.fileName, "Filetype: " + name.fileType,
                                        "FullFilename: " + name.fullName, "LocalName: " + LocalName.generic_string()}) {
            if (backscreen)
                world().log().Info(line);
            else
                DebugLog(line);
        }

        vq::WebClient& web = world().GetService<vq::WebClient>();
        const vq::WebRequestOptions options = RequestOptions(MaxImageBytes);
        std::shared_ptr<vq::WebRequest> request;
        if (FileExists && UseCaching) {
            DebugLog(backscreen ? "A local file was found and caching is enabled!"
                                : "A local file was found and caching is enabled! (Main)");
            // The cache file is read through the web client too, so that it passes the same size
            // limit and decoding as a download.
            request = web.Get(FileUrlFor(LocalName), options);
        } else {
            DebugLog((backscreen ? "Re-downloading banner from URL: " : "Re-downloading (main) banner from URL: ") + imageUrl);
            vq::WebRequestOptions fromFeed = options;
            // The base folder is empty for a feed from the network, so its images may not be local
            // files.
            fromFeed.allowLocalFiles = !(backscreen ? backscreenFeedBase_ : mainFeedBase_).empty();
            request = web.Get(imageUrl, fromFeed);
            // Also marks where the bytes came from: the error branch below deletes a file only
            // when this is false, and the success branch chooses between writing and renewing.
            NeedToRewrite = true;
        }
        co_await vq::Await(request);

        // What came must be an image before anything of it is kept: a cache file that does not decode is
        // as corrupt as one that cannot be read, and a download that does not decode is not written.
        std::string error = request->Error();
        std::optional<vq::Image> image;
        if (error.empty()) {
            auto decoded = request->DecodeImage(ImageLimits);
            if (decoded)
                image = std::move(decoded).Value();
            else
                error = decoded.ErrorText();
        }
        if (!error.empty()) {
            DebugLog("Xaro Image (" + set + ") Error: " + error);
            Trace({{"what", "image.error"}, {"key", key}, {"error", error}});
            if (!NeedToRewrite) {
                DebugLog("Xaro Image (" + set + ") is corrupt and will be deleted!");
                (void)vq::files::Delete(LocalName);
                // With the file gone, the second round finds none and goes to the network. If the
                // deletion failed, the same file is read once more and the round ends as a failure
                // instead of looping.
                if (!retried) continue;
            }
            out.failed = true;
            co_return out;
        }

        if (NeedToRewrite) {
            DebugLog("Xaro Image (" + set + ") WritingAllBytes!");
            if (!LocalName.empty()) {
                (void)folders.EnsurePersistentDir();
                // A failed write is only noted: the picture is already decoded and is still shown,
                // and the next run downloads it again.
                if (auto st = vq::files::Write(LocalName, request->Bytes()); !st.Ok())
                    DebugLog("Xaro Image (" + set + ") could not be written: " + st.ErrorText());
            }
            Trace({{"what", "image.network"}, {"key", key}});
        } else {
            DebugLog("Xaro Image (" + set + ") SettingLastWriteTime!");
            if (FileExists) {
                // Makes the file's age count from its last use and not from its download, so a
                // banner still in rotation is not swept after kBannerCacheMaxAge.
                if (auto st = vq::files::SetLastWriteTime(LocalName, std::chrono::system_clock::now()); !st.Ok())
                    DebugLog("Xaro Image (" + set + ") File IO Exception with set last write time: " + st.ErrorText());
            } else {
                DebugLog("Xaro Image (" + set + ") File did not exist, could not set last write time!");
            }
            Trace({{"what", "image.file"}, {"key", key}});
        }
        // The picture goes to the screen with the texture; without its pixels a banner is a grey box.
        std::shared_ptr<vq::Texture> texture =
            std::make_shared<vq::PixelTexture>(key, image->width, image->height, std::move(image->rgba));
        // The cache gets its own share of the texture first, because the next line moves the local
        // pointer away.
        SetCachedTexture(key, parts.stamp, texture);
        out.texture = std::move(texture);
        co_return out;
    }
}

void Xaro_Manager::CleanOldCacheData() {
    // Set before anything can return, so an empty or unreadable folder is not tried again after
    // each reset.
    cleanUpDone_ = true;
    DebugLog("Cleaning old cache data!");
    const vq::AppFolders& folders = world().GetService<vq::AppFolders>();
    const std::string dir = folders.PersistentDir().generic_string();
    if (dir.empty()) {
        DebugLog("Application data path was null or empty!");
        return;
    }
    // Whatever symlinks stand in the data folder, the player's preferences are never swept.
    std::vector<std::filesystem::path> keep{folders.PreferencesFile(), world().GetService<vq::Preferences>().File()};
    auto listed = SweepableFiles(dir + "/", keep);
    if (!listed) DebugLog("Cleaning old cache data failed: " + listed.ErrorText());
    // A folder that cannot be listed is treated like an empty one: nothing is deleted and the
    // count is 0.
    if (!listed || listed.Value().empty()) {
        DebugLog("No files found in data directory! (Probably a clean install)");
        Trace({{"what", "cleanup"}, {"count", 0}});
        return;
    }
    const auto now = std::chrono::system_clock::now();
    int deleted = 0;
    for (const auto& entry : listed.Value()) {
        // A file last written on day 0 goes from day 30 on, at the same time of day. The age is
        // tested first, so younger files never reach Delete, and a file that could not be removed
        // is not counted.
        if (entry.lastWrite + kBannerCacheMaxAge <= now && vq::files::Delete(entry.path).Ok()) ++deleted;
    }
    Trace({{"what", "cleanup"}, {"count", deleted}});
}
