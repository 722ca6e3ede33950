/*
 * Runs the network settings page. It has a social login or logout button, on and off switches for
 * automatic score upload, a profile box with a create or reset button, a name-entry page built on
 * the canvas's shared text field, and a yes/no reset confirmation. Taps and the field's Return
 * never change the page directly. They set one of the "enter" flags and start a fade, and when the
 * fade-out in cycle reaches alpha 0, runPendingSwitch picks the new mode, reconfigures the host's
 * menu bar and shows the field if needed, before fading back in. cycle also starts a deferred
 * social login, sends the social registration and saves the profile when the canvas asks.
 */
#include "game/pages/ConnectionObject.h"

#include <algorithm>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/UIBasePanel.h"
#include "kit/GCDebugLog.h"
#include "net/GCSocialManager.h"
#include "platform/MainQueue.h"

namespace {

// Sizes of the pictures as the bundle makes them; used for the hit areas when a picture is
// missing (headless tests).
constexpr platform::Rect kLoginRect{258, 179, 200, 70};
constexpr platform::Rect kOnRect{258, 100, 88, 44};
constexpr platform::Rect kOffRect{351, 100, 88, 44};
constexpr platform::Rect kProfileRect{210, 120, 220, 50};
constexpr platform::Rect kFieldShown{86, 80, 307, 35};
constexpr platform::Rect kFieldHidden{0, -80, 307, 35};

// Keeps the fallback's position but takes the picture's own size when it has one. For example, a
// 180×60 login picture gives {258, 179, 180, 60}.
platform::Rect imageRect(const M2DOpenGLImage* image, platform::Rect fallback) {
    if (!image || image->getFrameWidth() <= 0 || image->getFrameHeight() <= 0) {
        return fallback;
    }
    return {fallback.x, fallback.y, image->getFrameWidth(), image->getFrameHeight()};
}

}  // namespace

ConnectionObject::ConnectionObject(const std::string& name, GameCanvas* canvas)
    : gCanvas(canvas), m_name(name) {
    load();
}

ConnectionObject::~ConnectionObject() {
    unload();
}

void ConnectionObject::load() {
    // Every page flag is cleared, so a (re)load starts on the settings layout with no switch
    // pending.
    m_isBackgroundFadingIn = m_isBackgroundFadingOut = false;
    isEnterProfileInputPage = m_isEnterResetProfile = m_isEnterSettingPage = false;
    m_isEnterDisplayProfile = m_isEnterEnsureReset = false;
    m_isWaitingRegSocial = m_isEnterRegSocial = false;
    m_invalidInputName = m_nameTooLong = false;
    m_connectionPageIndex = 0;
    m_connectionMode = ModeSettings;
    m_backgroundAlpha = 0;
    reloadText();
    if (gCanvas) {
        gCanvas->loadTextDrawer();
        titleTextDrawer = gCanvas->getTextDrawerWithIndex(0).get();
        bodyTextDrawer = gCanvas->getTextDrawerWithIndex(3).get();
    }
    socialLoginImage = M2DOpenGLImage::initWithPathRowColData("sn_login.png", 1, 1, {});
    socialLogoutImage = M2DOpenGLImage::initWithPathRowColData("sn_logout.png", 1, 1, {});
    profileInputImage = M2DOpenGLImage::initWithPathRowColData("sn_bg.png", 1, 1, {});
    // Both switches use the same two-frame picture. Frame 1 marks the selected side.
    onBgImg = M2DOpenGLImage::initWithPathRowColData("btn2.png", 2, 1, {});
    offBgImg = M2DOpenGLImage::initWithPathRowColData("btn2.png", 2, 1, {});
    // The login and logout pictures share one spot; draw picks one of them depending on the login
    // state.
    for (auto* image : {socialLoginImage.get(), socialLogoutImage.get()}) {
        if (image) {
            image->setPositionWithXY(int(kLoginRect.x), int(kLoginRect.y));
        }
    }
    if (profileInputImage) {
        profileInputImage->setPositionWithXY(0, 0);
    }
    if (onBgImg) {
        onBgImg->setPositionWithXY(int(kOnRect.x), int(kOnRect.y));
    }
    if (offBgImg) {
        offBgImg->setPositionWithXY(int(kOffRect.x), int(kOffRect.y));
    }
    profileBgMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        "QOR_res_menu_v01.png", "QOR_menu.anu", true);
    if (profileBgMW) {
        profileBgMW->setAnimationWithIndex(56);
        profileBgMW->setFrameWithIndex(0);
        profileBgMW->setPositionWithXY(kProfileRect.x, kProfileRect.y);
    }
    // Exactly one of the two switches gets frame 1, matching the stored auto-upload setting.
    const bool on = gCanvas && gCanvas->isAutoUploadScore();
    m_networkOnIndex = on ? 1 : 0;
    m_networkOffIndex = on ? 0 : 1;
    if (onBgImg) {
        onBgImg->setFrame(m_networkOnIndex);
    }
    if (offBgImg) {
        offBgImg->setFrame(m_networkOffIndex);
    }
    // Hit areas follow the pictures' real sizes, or the bundle sizes when a picture did not load.
    m_loginRect = imageRect(socialLoginImage.get(), kLoginRect);
    m_networkOnRect = imageRect(onBgImg.get(), kOnRect);
    m_networkOffRect = imageRect(offBgImg.get(), kOffRect);
    m_profileRect = kProfileRect;
    if (profileBgMW && profileBgMW->getFrameWidth() > 0 && profileBgMW->getFrameHeight() > 0) {
        m_profileRect.width = float(profileBgMW->getFrameWidth());
        m_profileRect.height = float(profileBgMW->getFrameHeight());
    }
}

void ConnectionObject::unload() {
    socialLoginImage.reset();
    socialLogoutImage.reset();
    profileInputImage.reset();
    onBgImg.reset();
    offBgImg.reset();
    if (profileBgMW) {
        profileBgMW->unload();
        profileBgMW.reset();
    }
    // The field outlives the page: stop being its delegate now (waits for a Return key being
    // handled), and take it off the screen on the main thread.
    if (platform::TextField* field = textField.exchange(nullptr)) {
        field->clearDelegate(this);
        platform::MainQueue::shared().post([field] {
            field->resignFirstResponder();
            field->setText("");
            field->setInView(false);
        });
    }
}

void ConnectionObject::reloadText() {
    // Without a canvas, the key itself becomes the text.
    auto text = [this](const char* key) { return gCanvas ? gCanvas->getString(key) : key; };
    profileString = text("New Profile");
    uploadHighScoreString = text("Upload High Score");
    onString = text("ON");
    offString = text("OFF");
    resetString = text("Reset");
    createString = text("Create");
    resetProfileString = text("Reset Profile");
    areYouSureResetString = text("Are You Sure Reset Profile");
    validNameString = text("Valid Name Format");
    nameLongString = text("Name too long");
}

void ConnectionObject::setCurrentPanel(UIBasePanel* panel) {
    basePanel.store(panel);
}

void ConnectionObject::initShowSettingPage() {
    m_connectionMode = ModeSettings;
    // The page index tells selectBackPage where to return after name entry: 1 means settings and 2
    // means profile. Setting alpha to 1 with the fade-in flag on means the next cycle only clamps
    // it and clears the flag.
    m_connectionPageIndex = 1;
    m_backgroundAlpha = 1;
    m_isBackgroundFadingIn = true;
}

void ConnectionObject::initShowProfileDisplayPage() {
    m_connectionMode = ModeProfile;
    m_connectionPageIndex = 2;
    m_backgroundAlpha = 1;
    m_isBackgroundFadingIn = true;
}

bool ConnectionObject::hasProfileName() const {
    return gCanvas && gCanvas->profileName().has_value();
}

// A session whose service is down still counts: the player is logged in, and the log-out tap
// says the service cannot be reached.
bool ConnectionObject::isLoggedIn() const {
    GCSocialManager* manager = gCanvas ? gCanvas->socialManager : nullptr;
    return manager && (manager->isLogin() || manager->hasSession());
}

void ConnectionObject::startPageSwitch() {
    // Both flags are set. cycle checks fade-out first, so the page fades to 0, switches, and only
    // then uses the fade-in flag that is still set.
    m_isBackgroundFadingIn = true;
    m_isBackgroundFadingOut = true;
}

// Page switches -------------------------------------------------------------------------------

void ConnectionObject::runPendingSwitch() {
    UIBasePanel* host = basePanel.load();
    // Each flag is consumed by exchange, so one request produces one switch. Name or reset entry
    // is checked first. The later flags are tested only if no earlier one was set, and any that
    // remain set are consumed by a later switch.
    const bool input = isEnterProfileInputPage.exchange(false);
    const bool reset = m_isEnterResetProfile.exchange(false);
    if (input || reset) {
        // If both input and reset were requested, input wins.
        m_connectionMode = input ? ModeNameEntry : ModeResetEntry;
        if (host) {
            // While the player types, the menu bar is hidden and disabled.
            host->setCanMenuBarHide(true);
            host->setIsMenuBarControlVisible(false);
            host->setIsMenuBarControlEnable(false);
            host->setIsMenuBarEnableIsAnimated(false, false);
        }
        if (gCanvas) {
            // Attached here too, in case the host's layout ran before the pages existed; the
            // delegate is cleared again by unload.
            platform::TextField* field = &gCanvas->getUITextField();
            textField = field;
            field->setDelegate(this);
            field->setInView(true);
            // Positioning the field and giving it focus are posted to the main queue.
            platform::MainQueue::shared().post([field] { showTextView(*field); });
        }
    } else if (m_isEnterSettingPage.exchange(false)) {
        m_connectionMode = ModeSettings;
        if (host) {
            host->setIsMenuBarControlVisible(true);
            host->setIsMenuBarControlEnable(true);
            host->setIsMenuBarEnableIsAnimated(true, true);
            host->setCanMenuBarHide(false);
        }
    } else if (m_isEnterDisplayProfile.exchange(false)) {
        m_connectionMode = ModeProfile;
        if (host) {
            // The profile page reloads the option menu bar. The confirmation page loads the yes/no
            // bar that selectedTitleIndexWithSubMenuIndexWithMenuName checks for.
            host->setMenubarConfigPath("optionMenu.xml");
            host->reloadMenuBar();
            host->setIsMenuBarControlVisible(true);
            host->setIsMenuBarControlEnable(true);
            host->setIsMenuBarEnableIsAnimated(true, true);
            host->setCanMenuBarHide(false);
        }
    } else if (m_isEnterEnsureReset.exchange(false)) {
        m_connectionMode = ModeEnsureReset;
        if (host) {
            host->setCanMenuBarHide(true);
            host->setMenubarConfigPath("yesNo.xml");
            host->reloadMenuBar();
        }
    }
}

void ConnectionObject::cycle() {
    // Falls back to 20 frames per second when there is no canvas or it reports no rate.
    const double rate = gCanvas && gCanvas->frameRate() > 0 ? gCanvas->frameRate() : 20.0;
    if (m_isBackgroundFadingOut) {
        if (m_backgroundAlpha > 0) {
            // Each step is at least 0.1. At 20 fps or more, alpha ≤ 1 gives at most 1/20 × 2 =
            // 0.1, so a full fade takes 10 frames.
            m_backgroundAlpha -= std::max(float(m_backgroundAlpha / rate * 2), 0.1f);
        }
        // The switch happens on the frame where the page is fully transparent, so the player never
        // sees the layout change.
        if (m_backgroundAlpha <= 0) {
            m_backgroundAlpha = 0;
            m_isBackgroundFadingOut = false;
            runPendingSwitch();
        }
    } else if (m_isBackgroundFadingIn) {
        if (m_backgroundAlpha < 1) {
            m_backgroundAlpha += std::max(float((1 - m_backgroundAlpha) / rate * 2), 0.1f);
        }
        if (m_backgroundAlpha >= 1) {
            m_backgroundAlpha = 1;
            m_isBackgroundFadingIn = false;
        }
    }
    // Plain images take the fade alpha here. The profile sprite and the texts take it in draw.
    for (auto* image : {socialLoginImage.get(), socialLogoutImage.get(), profileInputImage.get(),
                        onBgImg.get(), offBgImg.get()}) {
        if (image) {
            image->setAlpha(m_backgroundAlpha);
        }
    }
    // The frames are set again on every frame, so a tap's new switch indices show on the next
    // draw.
    if (onBgImg) {
        onBgImg->setFrame(m_networkOnIndex);
    }
    if (offBgImg) {
        offBgImg->setFrame(m_networkOffIndex);
    }
    if (!gCanvas) {
        return;
    }
    // The social login asked for before a name existed, once the registration is over.
    UIBasePanel* host = basePanel.load();
    const int hs = gCanvas->networkLoadingState;
    const int sn = gCanvas->socialNetworkLoadingState;
    // The deferred login waits until networkLoadingState is 0 or 3, socialNetworkLoadingState is 0
    // and the host shows no popup. The flag is cleared whether or not a name now exists, so
    // without a name the login request is dropped.
    if (m_isEnterRegSocial && (hs == 0 || hs == 3) && sn == 0 && !(host && host->isPopup())) {
        if (hasProfileName()) {
            socialConnectionHandle();
        }
        m_isEnterRegSocial = false;
    }
    // This is checked on every frame. The registration is sent on any frame where socialRegState
    // is 1 and both loading states are 0.
    if (gCanvas->socialRegState == 1 && hs == 0 && sn == 0) {
        gCanvas->sendSNReg();
    }
    if (gCanvas->isProfileNeedSave) {
        gCanvas->saveProfileToRMS();
    }
}

// Drawing -------------------------------------------------------------------------------------

void ConnectionObject::draw() {
    screens::setup2DPass();
    // The alpha and mode are read once, so the whole frame draws a single page.
    const float alpha = m_backgroundAlpha;
    const int mode = m_connectionMode;
    auto textWidth = [](M2DTextDrawer* d, const std::string& s, float ratio) {
        return d ? d->getFontWidthRatio(s, ratio) : 0;
    };
    if (mode == ModeSettings) {
        // The logout picture also shows for a session whose service is down, because isLoggedIn
        // counts that session.
        M2DOpenGLImage* login = isLoggedIn() ? socialLogoutImage.get() : socialLoginImage.get();
        if (login) {
            login->draw();
        }
        if (onBgImg) {
            onBgImg->draw();
        }
        if (offBgImg) {
            offBgImg->draw();
        }
        if (bodyTextDrawer) {
            bodyTextDrawer->setFontRGB(0, 0, 0);
            bodyTextDrawer->drawStringWithStringXYRatioAlpha(uploadHighScoreString,
                                                             int(m_networkOnRect.x), 72, 1.0f,
                                                             alpha);
        }
        if (titleTextDrawer) {
            titleTextDrawer->setFontRGB(1, 1, 1);
            const int fh = titleTextDrawer->fontHeight();
            for (const auto& [label, rect] :
                 {std::pair{onString, m_networkOnRect}, std::pair{offString, m_networkOffRect}}) {
                // Each label is centred in its switch. For example, a 30-wide label in an 88-wide
                // rect starts 29 points in.
                const float x = rect.x + (rect.width - textWidth(titleTextDrawer, label, 1)) * 0.5f;
                const float y = rect.y + (rect.height - float(fh)) * 0.5f;
                titleTextDrawer->drawStringWithStringXYRatioAlpha(label, int(x), int(y), 1.0f,
                                                                  alpha);
            }
        }
    } else if (mode == ModeNameEntry || mode == ModeResetEntry) {
        if (profileInputImage) {
            profileInputImage->draw();
        }
        const std::string& title = mode == ModeNameEntry ? profileString : resetProfileString;
        if (titleTextDrawer) {
            titleTextDrawer->setFontRGB(1, 1, 1);
            titleTextDrawer->drawStringWithStringXYRatioAlpha(
                title, (480 - textWidth(titleTextDrawer, title, 1)) / 2, 20, 1.0f, alpha);
        }
        // The text field: a white box with the typed text and a caret.
        const platform::TextField::Snapshot field = platform::sharedTextField().snapshot();
        if (field.visible) {
            M2DOpenGLImage::drawAreaWithRectColor(field.frame, {1, 1, 1, alpha});
            if (bodyTextDrawer) {
                bodyTextDrawer->setFontRGB(0, 0, 0);
                const int fh = bodyTextDrawer->fontHeight();
                const int x = int(field.frame.x) + 6;
                const int y = int(field.frame.y + (field.frame.height - float(fh)) * 0.5f);
                bodyTextDrawer->drawStringWithStringXYRatioAlpha(field.text, x, y, 1.0f, alpha);
                const int w = textWidth(bodyTextDrawer, field.text, 1);
                M2DOpenGLImage::drawAreaWithRectColor(
                    {float(x + w + 1), float(y), 2, float(fh)}, {0, 0, 0, alpha});
            }
        }
        // The error line sits below the field. The too-long message takes precedence when its flag
        // is set.
        if (m_invalidInputName && bodyTextDrawer) {
            const std::string& why = m_nameTooLong ? nameLongString : validNameString;
            bodyTextDrawer->setFontRGB(0, 0, 0);
            bodyTextDrawer->drawStringWithStringXYRatioAlpha(
                why, (480 - textWidth(bodyTextDrawer, why, 1)) / 2, 130, 1.0f, alpha);
        }
    } else if (mode == ModeProfile) {
        const platform::Rect b = m_profileRect;
        if (profileBgMW) {
            profileBgMW->setAlpha(alpha);
            profileBgMW->draw();
        }
        const std::optional<std::string> name = gCanvas ? gCanvas->profileName() : std::nullopt;
        if (name && titleTextDrawer) {
            titleTextDrawer->setFontRGB(1, 1, 1);
            titleTextDrawer->drawStringWithStringXYRatioAlpha(
                displayName(*name), int(b.x + 15), int(b.y + 12), 0.8f, alpha);
        }
        // The button reads Reset when a profile name exists and Create otherwise.
        const std::string& label = name ? resetString : createString;
        if (bodyTextDrawer) {
            bodyTextDrawer->setFontRGB(0, 0, 0);
            // The label is centred in the box's last 100 points and moved 5 left. For example,
            // with the box at 210, width 220 and a 40-wide label, x = 210 + 220 − 100 + 30 − 5 =
            // 355.
            const float x =
                b.x + b.width - 100 + (100 - float(textWidth(bodyTextDrawer, label, 0.8f))) / 2 - 5;
            bodyTextDrawer->drawStringWithStringXYRatioAlpha(label, int(x), int(b.y + 12), 0.8f,
                                                             alpha);
        }
    } else if (mode == ModeEnsureReset && bodyTextDrawer) {
        // The question is wrapped to 265 points and centred vertically. For example, 3 lines of 20
        // points start at (320 − 60) / 2 = 130.
        const std::vector<std::string> lines =
            bodyTextDrawer->wrapStringWidthRatio(areYouSureResetString, 265, 1.0f);
        bodyTextDrawer->setFontRGB(0, 0, 0);
        const int fh = bodyTextDrawer->fontHeight();
        bodyTextDrawer->drawStringWithArrayXYRatioAlpha(
            lines, 205, (320 - fh * int(lines.size())) / 2, 1.0f, alpha);
    }
    if (gCanvas) {
        const int hs = gCanvas->networkLoadingState;
        // The host's loading indicator is drawn over whichever page is showing while
        // networkLoadingState is 1 or 2 or socialNetworkLoadingState is 1.
        if (hs == 1 || hs == 2 || gCanvas->socialNetworkLoadingState == 1) {
            if (UIBasePanel* host = basePanel.load()) {
                host->drawNetworkLoading();
            }
        }
    }
}

// Input ---------------------------------------------------------------------------------------

void ConnectionObject::touchesBegan(const platform::TouchSet&, const platform::TouchEventInfo&) {}
void ConnectionObject::touchesMoved(const platform::TouchSet&, const platform::TouchEventInfo&) {}

void ConnectionObject::touchesEnded(const platform::TouchSet& touches,
                                    const platform::TouchEventInfo&) {
    // Only the first touch of the release counts.
    if (touches.empty() || !touches.front()) {
        return;
    }
    touchAt(UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr)));
}

void ConnectionObject::touchAt(platform::Point p) {
    const int mode = m_connectionMode;
    if (mode == ModeSettings) {
        if (m_loginRect.contains(p)) {
            // With no login and no profile name, the login tap goes to name entry first. It
            // remembers that a login was wanted so that cycle can start it after registration.
            if (!isLoggedIn() && !hasProfileName()) {
                startPageSwitch();
                isEnterProfileInputPage = true;
                m_isWaitingRegSocial = true;
            } else {
                socialConnectionHandle();
            }
        }
        // Turning upload on also sends a player without a name to name entry, while still saving
        // the setting as on.
        if (m_networkOnRect.contains(p)) {
            m_networkOnIndex = 1;
            m_networkOffIndex = 0;
            if (!hasProfileName()) {
                startPageSwitch();
                isEnterProfileInputPage = true;
            }
            if (gCanvas) {
                gCanvas->setIsAutoUploadScore(true);
            }
        }
        if (m_networkOffRect.contains(p)) {
            m_networkOnIndex = 0;
            m_networkOffIndex = 1;
            if (gCanvas) {
                gCanvas->setIsAutoUploadScore(false);
            }
        }
    } else if (mode == ModeProfile) {
        // The button's frame (its one hit area).
        if (m_profileRect.contains(p)) {
            // With no name the button leads to name entry; with a name it leads to the reset
            // confirmation.
            if (!hasProfileName()) {
                isEnterProfileInputPage = true;
            } else {
                m_isEnterEnsureReset = true;
            }
            startPageSwitch();
        }
    }
}

void ConnectionObject::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                      const std::string&) {
    UIBasePanel* host = basePanel.load();
    // Only the yes/no menu bar's choices are handled here.
    if (!host || host->menubarConfigPath().value_or("") != "yesNo.xml") {
        return;
    }
    // The choice is packed as title × 100 + item + 1. Title 0 with item −1 gives 0 and goes to
    // reset entry. Title 1 with item −1 gives 100 and returns to the profile page. Any other code
    // is ignored.
    const int code = title * 100 + item + 1;
    if (code == 0) {
        m_isEnterResetProfile = true;
        startPageSwitch();
    } else if (code == 100) {
        m_isEnterDisplayProfile = true;
        startPageSwitch();
    }
}

void ConnectionObject::layoutSubviews() {
    if (!gCanvas) {
        return;
    }
    // Attaches the canvas's shared field and becomes its delegate. unload detaches it again.
    platform::TextField& field = gCanvas->getUITextField();
    textField = &field;
    field.setInView(true);
    field.setDelegate(this);
}

void ConnectionObject::showTextView() {
    if (platform::TextField* field = textField) {
        showTextView(*field);
    }
}

void ConnectionObject::showTextView(platform::TextField& field) {
    // The shown frame sits under the title. The hidden frame is above the screen at y −80 and
    // takes no input.
    field.setFrame(kFieldShown);
    field.setUserInteractionEnabled(true);
    field.becomeFirstResponder();
}

void ConnectionObject::invisibleTextView() {
    if (platform::TextField* field = textField) {
        field->setFrame(kFieldHidden);
        field->setUserInteractionEnabled(false);
    }
}

// Always returns true. When a name is refused, the field stays open and draw shows the reason.
// When a name is accepted, it is stored and sent for registration, the return page is queued, the
// field is emptied and hidden, and a switch is started.
bool ConnectionObject::textFieldShouldReturn(platform::TextField& field) {
    const std::string text = field.text();
    // Cleared on every Return, so an Invalid result after an earlier TooLong shows the right
    // message.
    m_nameTooLong = false;
    switch (checkName(text)) {
        case NameCheck::TooLong:
            debuglog("connect: name refused, too long");
            m_nameTooLong = true;
            m_invalidInputName = true;
            return true;
        case NameCheck::Invalid:
            debuglog("connect: name refused, not letters, digits, - or _");
            m_invalidInputName = true;
            return true;
        case NameCheck::Ok:
            break;
    }
    m_invalidInputName = false;
    const int mode = m_connectionMode;
    if (gCanvas) {
        gCanvas->playerInputName = text;
        if (mode == ModeNameEntry || mode == ModeResetEntry) {
            debuglog("connect: registering a name of " + std::to_string(text.size()) +
                     " characters");
            gCanvas->sendRegRequest(text);
        }
    }
    // Queues the page to return to. The switch itself happens when the fade started below reaches
    // 0.
    selectBackPage();
    field.setText("");
    field.resignFirstResponder();
    field.setFrame(kFieldHidden);
    field.setUserInteractionEnabled(false);
    startPageSwitch();
    // A login that was waiting for a name is handed to cycle, which starts it once the
    // registration traffic is idle.
    if (m_isWaitingRegSocial.exchange(false)) {
        m_isEnterRegSocial = true;
    }
    return true;
}

void ConnectionObject::selectBackPage() {
    const int page = m_connectionPageIndex;
    // Page 1 returns to settings and page 2 returns to the profile.
    if (page == 1) {
        m_isEnterSettingPage = true;
    } else if (page == 2) {
        m_isEnterDisplayProfile = true;
    }
}

void ConnectionObject::socialConnectionHandle() {
    if (!gCanvas || !gCanvas->socialManager) {
        return;
    }
    // The canvas's popup flag is set by the manager once the login dialog opens: a service out
    // of reach opens none, and the player is told so instead.
    if (isLoggedIn()) {
        gCanvas->socialManager->logoutSocial();
    } else {
        gCanvas->socialManager->showSocialLogin();
    }
}

// Names ---------------------------------------------------------------------------------------

ConnectionObject::NameCheck ConnectionObject::checkName(const std::string& name) {
    // "NULL" stands for "no name" in the score requests: a player may not take it.
    if (name.empty() || name == "NULL") {
        return NameCheck::Invalid;
    }
    for (unsigned char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) {
            return NameCheck::Invalid;
        }
    }
    return name.size() > std::size_t(kMaxNameLength) ? NameCheck::TooLong : NameCheck::Ok;
}

std::string ConnectionObject::displayName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Bytes outside printable ASCII, including each byte of a multibyte character, are shown
        // as '?'. The output stops at 12 characters, so a 15-byte name shows its first 12 followed
        // by "...".
        out += c >= 0x20 && c < 0x7f ? char(c) : '?';
        if (out.size() == 12) {
            break;
        }
    }
    if (name.size() >= 12) {
        out += "...";
    }
    return out;
}
