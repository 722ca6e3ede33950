/*
 * Runs the game's canvas. preLoad reads the record store into settings and records, checking every
 * range, then loads music, fonts, language and the first screen. Afterwards handleUnknownEvent
 * turns screen events into panels made by the registered builders, replacing the sending panel;
 * the save methods write settings and records back to the store. The current panel, the string
 * table and the preferred language are guarded by m_mutex, the rank tables by m_rankTableMutex,
 * and the social post queue by m_socialMutex, whose worker thread the destructor stops. The save
 * methods return early when the record store has not been created yet.
 */
#include "game/canvas/GameCanvas.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DImageExporter.h"
#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvasEngines.h"
#include "game/canvas/SaveRecovery.h"
#include "game/car/CSTrackInfo.h"
#include "kit/DataLoader.h"
#include "kit/GCCanvasHandler.h"
#include "kit/GCDebugLog.h"
#include "kit/GCEvent.h"
#include "kit/GCLoadingPanel.h"
#include "kit/GCPanel.h"
#include "kit/GCView.h"
#include "kit/RMSManager.h"
#include "kit/TextUtil.h"
#include "net/HighScoreManager.h"
#include "net/SNSettings.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"
#include "platform/StringsTable.h"
#include "platform/View.h"
#include "platform/WebBrowser.h"

// preLoad allocates these in the media player when one exists.
const char* const GameCanvas::kMenuSounds[4] = {"select03.wav", "popup.wav", "list_on.wav",
                                                "select_fail.wav"};

namespace {

using Value = RMSManager::Value;

// The integer value of an event data element: numbers as they are (reals truncated), decimal
// texts by their leading integer; none for anything else.
std::optional<int> intValueOf(const std::any& element) {
    // Reals are truncated toward zero (3.9 gives 3, -2.5 gives -2); NaN and infinities give none.
    if (auto* i = std::any_cast<int>(&element)) {
        return *i;
    }
    if (auto* l = std::any_cast<long>(&element)) {
        return static_cast<int>(*l);
    }
    if (auto* d = std::any_cast<double>(&element)) {
        return std::isfinite(*d) ? std::optional<int>(static_cast<int>(*d)) : std::nullopt;
    }
    if (auto* f = std::any_cast<float>(&element)) {
        return std::isfinite(*f) ? std::optional<int>(static_cast<int>(*f)) : std::nullopt;
    }
    if (auto* s = std::any_cast<std::string>(&element)) {
        return leadingInt(*s);
    }
    return std::nullopt;
}

// The event data as an array; none when it is not one.
const std::vector<std::any>* arrayOf(const std::any& data) {
    // any_cast on a pointer yields null when the data holds another type, so a text or number here
    // means "no array".
    return std::any_cast<std::vector<std::any>>(&data);
}

// The stored value as the log shows it.
std::string shownValue(const Value& v) {
    // Reals are printed with 17 significant digits so that the logged value is exactly the one
    // stored; texts are printed in quotes.
    if (const auto* b = std::get_if<bool>(&v.data)) {
        return *b ? "true" : "false";
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&v.data)) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", *d);
        return text;
    }
    if (const std::string* text = v.string()) {
        return "\"" + *text + "\"";
    }
    return "an array";
}

std::string shownNumber(double n) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", n);
    return text;
}

// The number a stored value holds; none for an array, a text that does not start with a number
// or a real that is not finite.
std::optional<double> numberIn(const Value& v) {
    // A text must begin with a number as strtod reads it: "12x" passes and its value then comes
    // from doubleValue, while "x12" gives none.
    if (const std::string* text = v.string()) {
        char* end = nullptr;
        std::strtod(text->c_str(), &end);
        if (end == text->c_str()) {
            return std::nullopt;
        }
    }
    const std::optional<double> n = v.doubleValue();
    return n && std::isfinite(*n) ? n : std::nullopt;
}

// Where the record store's numbers are read: each within the range the game works with. An
// absent value gives the default quietly; a value that is no number gives the default and one
// outside the range its nearest bound, each with a log line naming the key, the value read and
// the value used.
class StoredNumbers {
  public:
    explicit StoredNumbers(const RMSManager& rms) : m_rms(rms) {}

    // An integer; -1000 is the store's mark of an absent key.
    int integer(const std::string& key, int fallback, int lo, int hi) const {
        return integer(key, m_rms.getRecordByKey(key), fallback, lo, hi);
    }
    int integer(const std::string& key, const std::optional<Value>& v, int fallback, int lo,
                int hi) const {
        // A missing key gives the fallback without a log line.
        if (!v) {
            return fallback;
        }
        const std::optional<double> n = numberIn(*v);
        // A stored -1000.7 truncates to the absent mark, so it also gives the fallback quietly.
        if (n && std::trunc(*n) == RMSManager::kAbsent) {
            return fallback;
        }
        // The value is truncated, then clamped: with range 0..100, a stored 7.6 gives 7 and a
        // stored -3 gives 0; with range 0..5, the 7.6 gives 5.
        const int used = n ? static_cast<int>(std::clamp(std::trunc(*n), double(lo), double(hi)))
                           : fallback;
        // The change is logged whenever the value used differs from the value read, even when only
        // a fraction was dropped (7.6 read, 7 used).
        if (!n || used != *n) {
            changed(key, *v, std::to_string(used));
        }
        return used;
    }

    // A real within lo..hi.
    double real(const std::string& key, const std::optional<Value>& v, double fallback, double lo,
                double hi) const {
        if (!v) {
            return fallback;
        }
        const std::optional<double> n = numberIn(*v);
        // numberIn has already turned non-finite values into none, so clamp only sees finite
        // numbers.
        const double used = n ? std::clamp(*n, lo, hi) : fallback;
        if (!n || used != *n) {
            changed(key, *v, shownNumber(used));
        }
        return used;
    }

    // A record of reals: empty (below 0, or no number) or a value within 0..hi.
    double record(const std::string& key, const Value& v, double empty, double hi) const {
        const std::optional<double> n = numberIn(v);
        // With empty -1.0, a stored -0.5 becomes -1.0 and is logged, while a stored -1.0 is used
        // quietly because it equals what was read; a value above hi is lowered to hi.
        const double used = !n || *n < 0.0 ? empty : std::min(*n, hi);
        if (!n || used != *n) {
            changed(key, v, shownNumber(used));
        }
        return used;
    }

    // A switch: on for exactly 1, or for anything but 0 when anyButZero; a value other than 0
    // and 1 is logged with the state used.
    bool flag(const std::string& key, bool anyButZero) const {
        return flag(key, m_rms.getRecordByKey(key), anyButZero);
    }
    bool flag(const std::string& key, const std::optional<Value>& v, bool anyButZero) const {
        if (!v) {
            return false;
        }
        const std::optional<int> n = v->intValue();
        // The state comes from intValue and the log test from numberIn: a stored 2 is off without
        // anyButZero and on with it, and in both cases it is logged with the state used.
        const bool on = n && (anyButZero ? *n != 0 : *n == 1);
        const std::optional<double> number = numberIn(*v);
        if (!number || (*number != 0.0 && *number != 1.0)) {
            changed(key, *v, on ? "on" : "off");
        }
        return on;
    }

    static void changed(const std::string& key, const Value& read, const std::string& used) {
        debuglog("canvas: record " + key + " read " + shownValue(read) + ", " + used + " used");
    }

  private:
    const RMSManager& m_rms;
};

// Cuts UTF-8 text into characters by the lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx
// three, 11110xxx four, and any other byte alone. A sequence cut short at the end keeps only the
// bytes present. "aé" (61 C3 A9) gives "a" and "é".
std::vector<std::string> splitCharacters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 1;
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

GameCanvas::GameCanvas() {
    setFrameRate(20.0);
    setIsAccelerometer(true);
    // The records start at the same empty marks that readRecords uses, -1.0 for cone times and 0
    // for navigation times, so they are valid before preLoad.
    for (double& r : coneChallengeTimeRecords) {
        r = -1.0;
    }
    for (int& t : tjmTimeRecords) {
        t = 0;
    }
}

GameCanvas::~GameCanvas() {
    // Posts not yet started are dropped; one under way ends within the manager's wait.
    {
        // The stop flag is set and pending posts are dropped under the lock, so the worker sees
        // both once the notify wakes it; the join comes before the delegate is cleared.
        std::lock_guard<std::mutex> lock(m_socialMutex);
        m_socialStop = true;
        m_socialPosts.clear();
    }
    m_socialChanged.notify_all();
    if (m_socialThread.joinable()) {
        m_socialThread.join();
    }
    // The delegate is cleared only while it still points at this canvas.
    if (socialManager && socialManager->delegate() == this) {
        socialManager->setDelegate(nullptr);
    }
}

void GameCanvas::registerScreen(const std::string& className, GameScreenBuilder builder) {
    // Registering the same class name again replaces the earlier builder.
    m_screens[className] = std::move(builder);
}

void GameCanvas::registerLoadingScreen(GameLoadingScreenBuilder builder) {
    m_loadingBuilder = std::move(builder);
}

bool GameCanvas::hasScreen(const std::string& className) const {
    return m_screens.count(className) != 0;
}

std::shared_ptr<GCPanel> GameCanvas::buildScreen(const std::string& className,
                                                 const GameScreenArgs& args) {
    auto it = m_screens.find(className);
    if (it == m_screens.end() || !it->second) {
        debuglog("canvas: screen " + className + " is not built yet: " + args.name + " not opened");
        return nullptr;
    }
    // A builder may return null, which is logged and passed on as null.
    auto panel = it->second(args);
    if (!panel) {
        debuglog("canvas: screen " + className + " could not be made: " + args.name +
                 " not opened");
    }
    return panel;
}

// ---------------------------------------------------------------------------------------------
// Start-up

std::int64_t GameCanvas::socialIdOf(const std::optional<RMSManager::Value>& value) {
    // A missing value gives -1 and a stored integer is taken as it is. A text is read in base 10:
    // "123abc" gives 123, while "abc" or a value out of range (errno set) gives -1. Anything else
    // goes through intValue, or -1.
    if (!value) {
        return -1;
    }
    if (const auto* n = std::get_if<std::int64_t>(&value->data)) {
        return *n;
    }
    if (const std::string* text = value->string()) {
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(text->c_str(), &end, 10);
        return errno == 0 && end != text->c_str() ? std::int64_t{n} : -1;
    }
    return value->intValue().value_or(-1);
}

void GameCanvas::preLoad() {
    // Interrupted saves are recovered before the store is read.
    saverecovery::recoverInterruptedSaves("artworkMenu.xml", M2DImageExporter::photoAlbumDir());
    rmsManager = std::make_unique<RMSManager>("RMS.txt");
    rmsManager->loadFromRMS();
    debuglog("canvas: record store " + rmsManager->filename() + " read, " +
             std::to_string(rmsManager->getAllKeyFromRecord().size()) + " keys");
    loadingCount = 0;
    m_previousGame = GameRecordNone;

    RMSManager& rms = *rmsManager;
    const StoredNumbers stored(rms);
    auto stringOf = [&](const char* key) -> std::optional<std::string> {
        auto v = rms.getRecordByKey(key);
        if (v && v->string()) {
            return *v->string();
        }
        return std::nullopt;
    };
    setProfileName(stringOf("RMS_PN"));
    {
        // -1 is no id; nothing below it is one.
        const auto sni = rms.getRecordByKey("RMS_SNI");
        // An id below -1 is raised to -1 and logged, and so is a text that does not start with a
        // number: a stored -5 gives -1 with a log line, while a stored 42 stays 42 quietly.
        const std::int64_t id = socialIdOf(sni);
        currentSocialId = std::max<std::int64_t>(id, -1);
        if (sni && (currentSocialId != id || !numberIn(*sni))) {
            StoredNumbers::changed("RMS_SNI", *sni, std::to_string(currentSocialId));
        }
    }
    // Without anyButZero only a stored 1 turns a switch on; RMS_TJM_BONUS below counts any value
    // but 0.
    m_isAutoUploadScore = stored.flag("RMS_AUS", false);
    userid = stored.integer("RMS_SUI", -1, -1, INT_MAX);
    soundVolume = stored.integer("RMS_SV", 100, 0, 100);
    musicVolume = stored.integer("RMS_BV", 100, 0, 100);
    accelSensitivity = stored.integer("RMS_AS", 5, 1, kMaxAccelSensitivity);
    carRimTexture = stringOf("RMS_RT");
    carBodyTexture = stringOf("RMS_BT");
    bodyColorName = stringOf("RMS_BCN");
    wheelName = stringOf("RMS_RN");
    carSoftTop = stored.flag("RMS_ST", false);
    isFullAccelerationControl = stored.flag("RMS_GC", false);
    // The intro counts as played when the key exists at all, whatever it holds.
    isIntroPlayed = rms.getRecordByKey("RMS_INTRO").has_value();
    coneChallengeCurLevel = stored.integer("RMS_CCL", 1, 1, kConeLevels);
    tjmStage = stored.integer("RMS_TJM_STAGE", 0, 0, kNavigationStages - 1);
    tjmLevel = stored.integer("RMS_TJM_LEVEL", 0, 0, kNavigationLevelsPerStage - 1);
    tjmTime = stored.integer("RMS_TJM_TIME", 0, 0, INT_MAX);
    // The opened level counts across all stages, so its upper bound is the last level of the last
    // stage.
    tjmOpenedLevel = stored.integer("RMS_TJM_OPENED_LEVEL", 0, 0,
                                    kNavigationStages * kNavigationLevelsPerStage - 1);
    m_isBonusClaimed = stored.flag("RMS_TJM_BONUS", true);
    calibrationAngle = static_cast<float>(
        stored.real("RMS_CALIA", rms.getRecordByKey("RMS_CALIA"), 0.5, 0.0, kTiltLoop));
    // The records are read after the settings and reset their own lists first.
    readRecords();
    debuglog("canvas: settings read: sound " + std::to_string(soundVolume) + ", music " +
             std::to_string(musicVolume) + ", sensitivity " + std::to_string(accelSensitivity));

    highScoreManager = std::make_unique<HighScoreManager>(this, true, false);
    networkLoadingState = socialNetworkLoadingState = socialUploadAlbumState = 0;
    isSocialPopupOn = false;
    isProfileNeedSave = false;
    {
        // The rank tables are reset under the lock their other users take; five empty per-level
        // tables are prepared.
        std::lock_guard<std::mutex> lock(m_rankTableMutex);
        selfRank = RankTable{};
        snRankTable = SocialNetworkRankTable{};
        snRankTable.rankIndex = 99;
        allLevelRankTalbeVector.assign(5, {});
        snAllRankTBVector.clear();
    }
    menuPreloadedImage.clear();
    isMenuResourceLoaded = false;

    // Without a media player the game carries on; every later sound call checks mediaPlayer first.
    mediaPlayer = canvasMakeMediaPlayer();
    if (mediaPlayer) {
        canvasSetMasterVolumes(*mediaPlayer, musicVolume, soundVolume);
        debuglog("canvas: media player ready");
    } else {
        debuglog("canvas: media player not available: the game runs silent");
    }
    isSoundOn = true;

    // The music list is read first so that RMS_MU's range is known: three tracks allow 0..2, and
    // an empty list allows only 0, so a stored 4 then gives 0 with a log line.
    readMusicList();
    // A track of the list; the first when the list is empty.
    backgroundMusicID = stored.integer("RMS_MU", 0, 0,
                                       std::max(0, static_cast<int>(musicPathList.size()) - 1));
    socialManager =
        GCSocialManager::getInstanceWithApiKeyAndApiSecret(SNSettings::apiKey(), SNSettings::apiSecret());
    // The delegate is set only when a manager was obtained; the destructor clears it again.
    if (socialManager) {
        socialManager->setDelegate(this);
    }
    if (mediaPlayer) {
        for (const char* sound : kMenuSounds) {
            canvasAllocMenuSound(*mediaPlayer, sound);
        }
    }
    isMenuMusicPlaying = false;
    // The special characters are read before the language is picked, and the popup texts are
    // loaded after it, because getString uses both the chosen table and the character keys.
    readSpecialCharacters();
    pickLanguage();
    trackInfo = std::make_shared<CSTrackInfo>(1.0f);

    if (m_loadingBuilder) {
        loading = m_loadingBuilder(*this);
    }
    // The loading screen is optional; panels receive a null loading screen when no builder made
    // one.
    if (loading) {
        debuglog("canvas: loading screen ready");
    } else {
        debuglog("canvas: screen LoadingPanel is not built yet: panels load without it");
    }

    // gameVersion stays empty when any step fails: no bundle file, a read beyond the bounds, no
    // dictionary, or no text under CFBundleVersion.
    gameVersion.clear();
    if (auto path = platform::bundlePath("Info.plist")) {
        if (auto bytes = platform::readFile(*path, platform::bounds::kInfoPlist)) {
            if (auto info = RMSManager::dictionaryFromPropertyList(bytes->data(), bytes->size())) {
                auto it = info->find("CFBundleVersion");
                if (it != info->end() && it->second.string()) {
                    gameVersion = *it->second.string();
                }
            }
        }
    }
    reloadPopupText();

    // A developer run may open one screen at once: the event it names, with the default car.
    const platform::Application* app = platform::Application::current();
    if (app && !app->options().open.empty()) {
        debuglog("canvas: first screen from the command line: " + app->options().open);
        // "name:mode" (the colour screen) gives the data [car, mode].
        std::string open = app->options().open;
        std::any data = std::string("default car");
        // For example, "color:2" opens "color" with data ["default car", "2"], which
        // handleUnknownEvent reads as mode 2; "tjm:5" gives ["5"]; "cone:3" gives ["3", "default
        // car"]; a name without a colon gets the text "default car".
        if (const auto colon = open.find(':'); colon != std::string::npos) {
            data = std::vector<std::any>{std::string("default car"), open.substr(colon + 1)};
            // "tjm:code" gives the data [code], "cone:level" [level, car].
            if (open.compare(0, colon, "tjm") == 0)
                data = std::vector<std::any>{open.substr(colon + 1)};
            else if (open.compare(0, colon, "cone") == 0)
                data = std::vector<std::any>{open.substr(colon + 1), std::string("default car")};
            open.resize(colon);
        }
        handleUnknownEvent(GCEvent::initWithSenderImmediateTypeNameDataTargets(
            "canvas", false, std::nullopt, open, std::move(data)));
        // Opening a screen from the command line skips the presplash screen.
        return;
    }

    GameScreenArgs args;
    args.name = "presplash";
    args.canvas = this;
    args.loading = loading;
    auto first = buildScreen("PreSplash", args);
    GCCanvasHandler* h = handler();
    // Without a handler, a builder or the handler's consent, no panel becomes current.
    if (first && h) {
        if (h->addPanel(first)) {
            setCurrentpanel(first);
            debuglog("canvas: first screen presplash");
        } else {
            debuglog("canvas: first screen presplash refused");
        }
    }
}

void GameCanvas::readRecords() {
    RMSManager& rms = *rmsManager;
    const StoredNumbers stored(rms);
    auto element = [](const char* key, std::size_t i) {
        return std::string(key) + "[" + std::to_string(i) + "]";
    };
    // Each list is reset to its empty marks first, so a missing or short array leaves the
    // remaining entries empty, and entries beyond 25, 30 or 5 are ignored.
    for (double& r : coneChallengeTimeRecords) {
        r = -1.0;
    }
    if (auto v = rms.getRecordByKey("RMS_CR"); v && v->array()) {
        const auto& a = *v->array();
        for (std::size_t i = 0; i < a.size() && i < 25; ++i) {
            coneChallengeTimeRecords[i] =
                stored.record(element("RMS_CR", i), a[i], -1.0, kMaxConeRecord);
        }
    }
    for (int& t : tjmTimeRecords) {
        t = 0;
    }
    if (auto v = rms.getRecordByKey("RMS_TJM_RECORD_TIME"); v && v->array()) {
        const auto& a = *v->array();
        for (std::size_t i = 0; i < a.size() && i < 30; ++i) {
            // A navigation time of 0 means no time, as setTJMRecordValue treats it.
            tjmTimeRecords[i] = stored.integer(element("RMS_TJM_RECORD_TIME", i), a[i], 0, 0, INT_MAX);
        }
    }
    // The colour lists always hold five entries, whatever the store held.
    auto ints = [&](const char* key) -> std::optional<std::vector<int>> {
        auto v = rms.getRecordByKey(key);
        if (!v || !v->array()) {
            return std::nullopt;
        }
        std::vector<int> out;
        const auto& a = *v->array();
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Every stored element is checked and logged before the list is cut to five.
            out.push_back(stored.integer(element(key, i), a[i], 0, 0, INT_MAX));
        }
        // The list is padded with zeros or cut: three stored scores give those three plus two
        // zeros, and seven give the first five.
        out.resize(5, 0);
        return out;
    };
    auto normal = ints("RMS_CNSR");
    // Without the normal scores, all four colour lists are reset, even if the other keys exist.
    if (!normal) {
        normalScoreRecord.assign(5, 0);
        advancedScoreRecord.assign(5, 0);
        survivalScoreRecord.assign(5, 0);
        survivalTimeRecord.assign(5, -1.0);
    } else {
        normalScoreRecord = *normal;
        advancedScoreRecord = ints("RMS_CASR").value_or(std::vector<int>(5, 0));
        survivalScoreRecord = ints("RMS_CSSR").value_or(std::vector<int>(5, 0));
        survivalTimeRecord.clear();
        if (auto v = rms.getRecordByKey("RMS_CSTR"); v && v->array()) {
            const auto& a = *v->array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                survivalTimeRecord.push_back(
                    stored.record(element("RMS_CSTR", i), a[i], -1.0, kMaxSurvivalTime));
            }
        }
        survivalTimeRecord.resize(5, -1.0);
    }
    for (auto& f : uploadFlag) {
        f = false;
    }
    if (auto v = rms.getRecordByKey("RMS_UPFL"); v && v->array()) {
        const auto& a = *v->array();
        for (std::size_t i = 0; i < a.size() && i < 5; ++i) {
            // The upload flags count any value but 0 as set.
            uploadFlag[i] = stored.flag(element("RMS_UPFL", i), a[i], true);
        }
    }
}

void GameCanvas::readMusicList() {
    musicPathList.clear();
    if (auto path = platform::bundlePath("backgroundMusic.xml")) {
        DataLoader reader(*path, platform::bounds::kXmlFile);
        auto data = reader.createDictionaryWithResults();
        // The tracks are read by index until the first missing one: with Track[0], Track[1] and
        // Track[3] present, the list holds two paths.
        for (int i = 0;; ++i) {
            auto it = data.find(".Music.Track[" + std::to_string(i) + "].Path");
            if (it == data.end()) {
                break;
            }
            musicPathList.push_back(it->second);
        }
    }
    debuglog("canvas: music list: " + std::to_string(musicPathList.size()) + " tracks");
}

void GameCanvas::readSpecialCharacters() {
    mutiLangKey.clear();
    replaceKey.clear();
    auto path = platform::bundlePath("font.xml");
    if (!path) {
        return;
    }
    DataLoader reader(*path, platform::bounds::kFontXml);
    auto data = reader.createDictionaryWithResults();
    auto it = data.find(".Content.key");
    if (it == data.end()) {
        return;
    }
    // Each character of the key text becomes one entry, so the count of replacement strings
    // matches the count of characters; the replacement list stays empty when generateReplaceStr
    // gives none.
    mutiLangKey = splitCharacters(it->second);
    if (auto keys = DataLoader::generateReplaceStr(static_cast<int>(mutiLangKey.size()))) {
        replaceKey = std::move(*keys);
    }
}

void GameCanvas::pickLanguage() {
    // The player's saved choice first, then the system's language (by its prefix), else English.
    std::string code;
    // Only "en" and "de" are accepted from the store: a saved "fr" falls through to the system
    // languages.
    if (auto v = rmsManager->getRecordByKey("RMS_LANG");
        v && v->string() && (*v->string() == "en" || *v->string() == "de")) {
        code = *v->string();
    } else {
        auto languages = platform::preferredLanguages();
        std::string first = languages.empty() ? "" : languages.front();
        // Without a '-', find gives npos and the whole code is the prefix: "de-AT" gives "de",
        // "de" gives "de", and "fr-FR" ends in "en".
        std::string prefix = first.substr(0, first.find('-'));
        code = (prefix == "en" || prefix == "de") ? prefix : "en";
    }
    setPreferredLanguage(code);
    debuglog("canvas: language " + code);
}

void GameCanvas::reloadPopupText() {
    // These texts are looked up once, in the current language, and cached in the members.
    nameExistString = getString("Profile Name Exit");
    successRegString = getString("Reg Success");
    timeoutString = getString(failureTextKey(RequestFailure::TimedOut));
    wifiFailString = getString("WiFi Fail");
    serverFailString = getString(failureTextKey(RequestFailure::Unreachable));
    rankingFailString = getString(failureTextKey(RequestFailure::ServerFailed));
    nameTooLongString = getString(kNameTooLongText);
    invalidNameString = getString(kInvalidNameText);
    systemErrorString = getString(kSystemErrorText);
}

// ---------------------------------------------------------------------------------------------
// Screen switch

std::string GameCanvas::uniqueTimeText(const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, platform::clock().now());
    std::string out = text;
    // Two games started at the same clock reading still get different names.
    if (out == m_lastTimeText) {
        out += "-" + std::to_string(++m_timeTextRepeat);
    } else {
        m_lastTimeText = out;
        m_timeTextRepeat = 0;
    }
    return out;
}

void GameCanvas::handleUnknownEvent(const GCEventPtr& event) {
    if (!event) {
        return;
    }
    const std::string& name = event->name();
    GameScreenArgs args;
    args.canvas = this;
    args.loading = loading;
    std::string className;
    if (name == "mainMenu") {
        // The main menu sets loadingCount to 1.
        loadingCount = 1;
        className = "MainMenuPanel";
        args.name = "mainMenu";
    } else if (name == "videosplash") {
        className = "SplashPanel";
        args.name = "splashPanel";
    } else if (name == "customize") {
        className = "Configurator3D";
        args.name = "customize";
    } else if (name == "artworkdrive" || name == "freedrive") {
        // The menu resources are unloaded before a drive screen is built. Its car is the event
        // data as it stands, and artworkdrive runs mode 1 while freedrive runs mode 0.
        unloadMenuResource();
        className = "RacePanel";
        args.name = name;
        args.gameMode = name == "artworkdrive" ? 1 : 0;
        args.carType = event->data();
    } else if (name == "makingof") {
        className = "MakingOfPanel";
        args.name = "makingof";
    } else if (name == "gallery") {
        className = "SavedArtworkPanel";
        args.name = "gallery";
    } else if (name == "media") {
        className = "MediaPanel";
        args.name = "media";
    } else if (name == "option") {
        className = "OptionPanel";
        args.name = "option";
    } else if (name == "about") {
        className = "AboutPanel";
        args.name = "about";
    } else if (name == "cone" || name == "color" || name == "tjm") {
        const auto* data = arrayOf(event->data());
        std::optional<int> first, second;
        if (data && !data->empty()) {
            first = intValueOf((*data)[0]);
        }
        if (data && data->size() > 1) {
            second = intValueOf((*data)[1]);
        }
        if (name == "cone") {
            // A cone event needs a numeric first element and a second element, which is passed on
            // untouched as the car.
            if (!first || data->size() < 2) {
                debuglog("canvas: event cone without level and car: ignored");
                refuseScreenEvent(event);
                return;
            }
            className = "ConeChallengePanel";
            args.gameLevel = *first;
            args.carType = (*data)[1];
            // The time suffix keeps each game's panel name new, so the existing-panel check below
            // does not stop a second game.
            args.name = "conechallenge" + uniqueTimeText("%f");
        } else if (name == "color") {
            // A color event needs a mode of 2 or 3 in its second element: mode 2 gets 180 as its
            // game time and mode 3 gets -1; the car is the first element.
            if (!second || (*second != 2 && *second != 3)) {
                debuglog("canvas: event color without game mode 2 or 3: ignored");
                refuseScreenEvent(event);
                return;
            }
            className = "ColorPanel";
            args.gameMode = *second;
            args.gameTime = *second == 2 ? 180 : -1;
            args.carType = (*data)[0];
            args.name = "colorpanel" + uniqueTimeText("%f");
        } else {
            if (!first) {
                debuglog("canvas: event tjm without level: ignored");
                refuseScreenEvent(event);
                return;
            }
            className = "TravelingSalesmanPanel";
            args.gameMode = 1;
            args.gameLevel = *first;
            args.carType = std::string("default car");
            args.name = "tjm" + uniqueTimeText("%.2f");
        }
    } else {
        // "tutorial" and any other name: nothing is built or removed.
        debuglog("canvas: event " + name + " from " + event->sender() + ": no screen");
        refuseScreenEvent(event);
        return;
    }

    GCCanvasHandler* h = handler();
    if (!h) {
        return;
    }
    // A second "option" event while the option panel exists is refused, and nothing is removed.
    if (h->getPanel(args.name)) {
        debuglog("canvas: panel " + args.name + " exists: event " + name + " ignored");
        refuseScreenEvent(event);
        return;
    }
    auto panel = buildScreen(className, args);
    if (!panel) {
        refuseScreenEvent(event);
        return;
    }
    // The sender is removed only once the new panel exists, so a failed build leaves the sender in
    // place.
    h->removePanel(event->sender());
    if (!h->addPanel(panel)) {
        debuglog("canvas: panel " + args.name + " refused");
        return;
    }
    setCurrentpanel(panel);
}

void GameCanvas::refuseScreenEvent(const GCEventPtr& event) {
    GCCanvasHandler* h = handler();
    auto sender = h ? h->getPanel(event->sender()) : nullptr;
    // Only a sender panel that implements CanvasScreen is told; other panels get no call.
    if (auto* screen = dynamic_cast<CanvasScreen*>(sender.get())) {
        screen->screenEventRefused(event->name());
    }
}

std::shared_ptr<GCPanel> GameCanvas::currentpanel() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The weak pointer gives null once the panel has been destroyed.
    return m_currentpanel.lock();
}

void GameCanvas::setCurrentpanel(const std::shared_ptr<GCPanel>& panel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentpanel = panel;
}

void GameCanvas::adapterLayoutSubviews(GCView& view) {
    if (view.view()) {
        view.view()->setBackgroundColor({1.0f, 0.0f, 0.0f, 1.0f});
    }
}

// ---------------------------------------------------------------------------------------------
// Fonts, heading and counter

void GameCanvas::loadTextDrawer() {
    for (int i = 0; i < 5; ++i) {
        // Each drawer is made once; a slot left empty is tried again on the next call.
        if (!textDrawerArray[static_cast<std::size_t>(i)]) {
            textDrawerArray[static_cast<std::size_t>(i)] =
                canvasMakeTextDrawer(gameFontInfo(i), gameFontGlyphTable(i));
        }
    }
    if (!qorIcon) {
        qorIcon = canvasMakeSpriteMotion("QOR_res_menu_v01.png", "QOR_menu.anu", true);
        if (qorIcon) {
            canvasPlaceAtBottomRight(*qorIcon, 22, 0);
        }
    }
    if (!imgNum) {
        imgNum = canvasMakeImage("tsp_num.png", 1, 10);
    }
    if (!qorIconBg) {
        qorIconBg = canvasMakeImage("heading_bar.png", 1, 1);
        if (qorIconBg) {
            canvasPlaceAtBottomRight(*qorIconBg);
        }
    }
    // The missing-drawer line is logged only once.
    if (!textDrawerArray[0] && !m_enginesMissingLogged) {
        m_enginesMissingLogged = true;
        debuglog("canvas: text drawers not available: texts are not drawn");
    }
}

std::shared_ptr<M2DTextDrawer> GameCanvas::getTextDrawerWithIndex(int index) const {
    if (index < 0 || index >= 5) {
        return nullptr;
    }
    return textDrawerArray[static_cast<std::size_t>(index)];
}

void GameCanvas::drawQORSlogan() {
    const M2DDrawRecorder::Cover badge;
    if (qorIconBg) {
        canvasDrawImage(*qorIconBg);
    }
    if (qorIcon) {
        canvasDrawSprite(*qorIcon);
    }
}

float GameCanvas::getQORSloganHeight() {
    // Without the heading bar the height is 0.
    return qorIconBg ? canvasImageFrameHeight(*qorIconBg) : 0.0f;
}

std::array<int, 3> GameCanvas::counterDigits(int n) {
    // Negative counts show as 000 (a negative digit has no frame).
    if (n < 0) {
        n = 0;
    }
    // Only the last three digits are shown: 1234 gives {2, 3, 4} and 7 gives {0, 0, 7}.
    return {(n % 1000) / 100, (n % 100) / 10, n % 10};
}

void GameCanvas::drawNumberPosXPosY(int n, float x, float y) {
    if (!imgNum) {
        return;
    }
    auto digits = counterDigits(n);
    for (int k = 0; k < 3; ++k) {
        // Each digit is the frame index of the number image; the digits are drawn left to right,
        // 15 units apart.
        canvasDrawImageFrame(*imgNum, digits[static_cast<std::size_t>(k)], x + 15.0f * k, y);
    }
}

// ---------------------------------------------------------------------------------------------
// Localised text

std::string GameCanvas::getString(const std::string& key) const {
    // The text is looked up first and its special characters are replaced afterwards.
    return repleaceStrToMutiLang(getPlainString(key));
}

std::string GameCanvas::getPlainString(const std::string& key) const {
    std::shared_ptr<const platform::StringsTable> table;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The table pointer is copied under the lock, so the lookup runs unlocked while a
        // concurrent setLanguageBundle cannot free the table in use.
        table = m_langBundle;
    }
    // Without a table, the key itself is shown.
    return table ? table->lookup(key) : key;
}

std::string GameCanvas::repleaceStrToMutiLang(const std::string& text) const {
    return DataLoader::replaceSpecialCharacters(text, mutiLangKey, replaceKey);
}

void GameCanvas::setPreferredLanguage(const std::string& code) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_preferredLang = code;
    }
    // The code is stored first, then handed to the social settings, then the table is loaded, and
    // only then do the menu bars reload their texts from it.
    SNSettings::setLanguage(code);
    setLanguageBundle(code);
    if (m_mainMenuBar) {
        canvasReloadMenuText(*m_mainMenuBar);
    }
    if (m_gameMenuBar) {
        canvasReloadMenuText(*m_gameMenuBar);
    }
}

void GameCanvas::setLanguageBundle(const std::string& code) {
    std::shared_ptr<const platform::StringsTable> table;
    // A missing file is logged; a file that fails to load leaves the table null without a log
    // line.
    if (auto path = platform::bundlePathForLanguage(code, "Localizable.strings")) {
        if (auto loaded = platform::StringsTable::load(*path)) {
            table = std::make_shared<const platform::StringsTable>(std::move(*loaded));
        }
    } else {
        debuglog("canvas: no string table for language " + code + ": keys are shown");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_langBundle = std::move(table);
}

std::string GameCanvas::preferredLangCode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_preferredLang;
}

// ---------------------------------------------------------------------------------------------
// Sound, music, suspend and resume

void GameCanvas::setSoundOnOff(bool on) {
    isSoundOn = on;
    // Off silences the masters only: the player's volumes stay as they were set.
    if (mediaPlayer) {
        // Both masters go to 0 when off and back to the saved volumes when on.
        canvasSetMasterVolumes(*mediaPlayer, on ? musicVolume : 0, on ? soundVolume : 0);
    }
}

void GameCanvas::loadAndPlayMenuBackgroundMusic() {
    if (isMenuMusicPlaying) {
        return;
    }
    if (mediaPlayer) {
        canvasPlayMenuMusic(*mediaPlayer, kMenuMusic);
    }
    // The flag changes even without a player, so start and stop stay paired.
    isMenuMusicPlaying = true;
}

void GameCanvas::stopAndUnloadMenuBackgroundMusic() {
    if (!isMenuMusicPlaying) {
        return;
    }
    if (mediaPlayer) {
        canvasStopMenuMusic(*mediaPlayer, kMenuMusic);
    }
    isMenuMusicPlaying = false;
}

void GameCanvas::pauseApp() {
    debuglog("canvas: pauseApp");
    if (mediaPlayer) {
        // The player is paused first, then the current panel if it is a CanvasScreen; resumeApp
        // follows the same order.
        canvasPauseAll(*mediaPlayer);
    }
    if (auto panel = currentpanel()) {
        if (auto* screen = dynamic_cast<CanvasScreen*>(panel.get())) {
            screen->pauseApp();
        }
    }
}

void GameCanvas::resumeApp() {
    debuglog("canvas: resumeApp");
    if (mediaPlayer) {
        canvasResumeAll(*mediaPlayer);
    }
    if (auto panel = currentpanel()) {
        if (auto* screen = dynamic_cast<CanvasScreen*>(panel.get())) {
            screen->resumeApp();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Settings, records and profile

bool GameCanvas::storeAndWrite() {
    // False when there is no store or the write fails.
    return rmsManager && rmsManager->saveIntoRMS();
}

bool GameCanvas::saveOptionToRms() {
    if (!rmsManager) {
        return false;
    }
    RMSManager& rms = *rmsManager;
    char angle[32];
    // The angle is stored as text with two decimals, so 0.567 is kept as "0.57"; preLoad reads it
    // back through numberIn.
    std::snprintf(angle, sizeof angle, "%.2f", calibrationAngle);
    rms.insertIntKey(soundVolume, "RMS_SV");
    rms.insertIntKey(musicVolume, "RMS_BV");
    rms.insertIntKey(accelSensitivity, "RMS_AS");
    rms.insertIntKey(isFullAccelerationControl ? 1 : 0, "RMS_GC");
    rms.insertRecordKey(Value(std::string(angle)), "RMS_CALIA");
    rms.insertIntKey(backgroundMusicID, "RMS_MU");
    rms.insertRecordKey(Value(preferredLangCode()), "RMS_LANG");
    rms.insertIntKey(m_isAutoUploadScore ? 1 : 0, "RMS_AUS");
    return storeAndWrite();
}

void GameCanvas::saveGameRecord(int type) {
    if (!rmsManager) {
        return;
    }
    RMSManager& rms = *rmsManager;
    if (type == GameRecordCone) {
        Value::Array cone;
        for (double r : coneChallengeTimeRecords) {
            cone.emplace_back(r);
        }
        rms.insertRecordKey(Value(std::move(cone)), "RMS_CR");
        rms.insertIntKey(coneChallengeCurLevel, "RMS_CCL");
        Value::Array flags;
        for (const auto& f : uploadFlag) {
            // The flags are atomics, read one by one.
            flags.emplace_back(f.load());
        }
        rms.insertRecordKey(Value(std::move(flags)), "RMS_UPFL");
        storeAndWrite();
    } else if (type == GameRecordNavigation) {
        // The opened level only grows: stage 2, level 3 gives 23, kept unless a higher level was
        // already opened.
        tjmOpenedLevel = std::max(tjmOpenedLevel, tjmStage * 10 + tjmLevel);
        Value::Array times;
        for (int t : tjmTimeRecords) {
            times.emplace_back(t);
        }
        rms.insertRecordKey(Value(std::move(times)), "RMS_TJM_RECORD_TIME");
        rms.insertIntKey(tjmOpenedLevel, "RMS_TJM_OPENED_LEVEL");
        rms.insertIntKey(m_isBonusClaimed ? 1 : 0, "RMS_TJM_BONUS");
        // Any other type writes nothing.
        storeAndWrite();
    }
}

void GameCanvas::saveColorYourWorldRecord() {
    if (!rmsManager) {
        return;
    }
    auto ints = [](const std::vector<int>& list) {
        Value::Array a;
        for (int v : list) {
            a.emplace_back(v);
        }
        return Value(std::move(a));
    };
    Value::Array times;
    for (double t : survivalTimeRecord) {
        times.emplace_back(t);
    }
    rmsManager->insertRecordKey(ints(normalScoreRecord), "RMS_CNSR");
    rmsManager->insertRecordKey(ints(advancedScoreRecord), "RMS_CASR");
    rmsManager->insertRecordKey(ints(survivalScoreRecord), "RMS_CSSR");
    rmsManager->insertRecordKey(Value(std::move(times)), "RMS_CSTR");
    storeAndWrite();
}

void GameCanvas::saveUploadFlag() {
    if (rmsManager) {
        Value::Array flags;
        for (const auto& f : uploadFlag) {
            flags.emplace_back(f.load());
        }
        rmsManager->insertRecordKey(Value(std::move(flags)), "RMS_UPFL");
    }
    // The pending mark is cleared even without a store; the flags are only inserted here, not
    // written to the file.
    m_isSaveUploadFlag = false;
}

void GameCanvas::saveProfileToRMS() {
    const std::optional<std::string> name = profileName();
    // Nothing is stored without a profile name, but the pending mark is cleared either way.
    if (name && rmsManager) {
        rmsManager->insertRecordKey(Value(*name), "RMS_PN");
        rmsManager->insertIntKey(userid, "RMS_SUI");
        rmsManager->insertRecordKey(Value(std::int64_t{currentSocialId.load()}), "RMS_SNI");
        storeAndWrite();
    }
    isProfileNeedSave = false;
}

void GameCanvas::openWebPageAndQuit(const std::string& address) {
    // The quit flag is set before the page is opened.
    m_quitRequested.store(true);
    platform::openWebPageAndQuit(address);
}

void GameCanvas::saveBeforeExit() {
    if (isProfileNeedSave) {
        saveProfileToRMS();
    }
    // The upload flags reach the file only through the write done by saveOptionToRms after them.
    if (m_isSaveUploadFlag) {
        saveUploadFlag();
    }
    saveOptionToRms();  // writes the record store's file
}

double GameCanvas::getConeRecord(int index) const {
    if (index < 0 || index > 24) {
        // An index outside 0..24 gives -1111.0, a value apart from the -1.0 that marks an empty
        // record.
        return -1111.0;
    }
    return coneChallengeTimeRecords[index];
}

void GameCanvas::setConeRecordValue(int index, double value) {
    if (index < 0 || index > 24) {
        debuglog("canvas: cone record " + std::to_string(index) + " out of range: not set");
        return;
    }
    coneChallengeTimeRecords[index] = value;
}

const double* GameCanvas::getGameRecord(int type) const {
    // Only the cone type has a record array; any other type gives null.
    return type == GameRecordCone ? coneChallengeTimeRecords : nullptr;
}

void GameCanvas::setTJMRecordValue(int index, int time) {
    if (index < 0 || index > 29) {
        debuglog("canvas: navigation record " + std::to_string(index) + " out of range: not set");
        return;
    }
    // The lowest time is kept, and 0 counts as no time: from 0, a time of 50 is stored, then 40
    // replaces it, and a later 60 leaves 40.
    if (tjmTimeRecords[index] == 0 || time < tjmTimeRecords[index]) {
        tjmTimeRecords[index] = time;
    }
}

void GameCanvas::setIsUploadRecord(int level) {
    if (level < 0 || level > 4) {
        debuglog("canvas: upload flag " + std::to_string(level) + " out of range: not set");
        return;
    }
    uploadFlag[level] = true;
}

float GameCanvas::processAngle(const GCAcceleration& sample) {
    float x = static_cast<float>(sample.x());
    float z = static_cast<float>(sample.z());
    // The angle depends on the sign of x and on z: x -1 and z 0.2 give 1.3; x 1 and z 0.2 give 0.9
    // + 2.2 = 3.1; x 1 and z -0.2 give 3.3000002 + 0.2.
    if (x > 0.0f) {
        return z >= 0.0f ? (1.1f - z) + 2.2f : 3.3000002f - z;
    }
    return 1.1f + z;
}
