#pragma once
// The two network pages of the main menu's options: connection settings (social-network login
// or logout, automatic score upload ON/OFF) and the player profile (registered name with
// "Reset", or "Create"), plus the name entry on the shared text field and the reset question.
// The options pages own one object, named "connect", and show it on their pages 6 and 7.
//
// Threads: load, cycle, draw and menu picks run on the game thread; touches, layoutSubviews and
// the text field's Return key on the main thread. The flags the two share are atomics; a page
// switch takes effect at the end of a fade on the game thread. The pages talk to the server only
// through the canvas (sendRegRequest, sendSNReg, saveProfileToRMS).

#include <atomic>
#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/TextField.h"
#include "platform/Touch.h"

class GameCanvas;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class UIBasePanel;

class ConnectionObject : public platform::TextFieldDelegate {
  public:
    // Inner pages (connectionMode).
    enum Mode { ModeSettings = 0, ModeNameEntry = 1, ModeProfile = 2, ModeResetEntry = 3,
                ModeEnsureReset = 4 };
    static constexpr int kMaxNameLength = 20;

    // initWithName:Canvas: (the name is kept for logs only); runs load.
    ConnectionObject(const std::string& name, GameCanvas* canvas);
    ~ConnectionObject() override;
    ConnectionObject(const ConnectionObject&) = delete;
    ConnectionObject& operator=(const ConnectionObject&) = delete;

    void load();
    void unload();
    void reloadText();

    // The options pages, before a page opens: the host whose menu bar the pages drive.
    void setCurrentPanel(UIBasePanel* panel);
    // Page 6: settings; page 7: profile.
    void initShowSettingPage();
    void initShowProfileDisplayPage();

    // Game thread.
    void cycle();
    void draw();
    void drawConnectPage() { draw(); }
    // The host's menu picks while it shows "yesNo.xml" (the reset question).
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu);

    // Main thread.
    void touchesBegan(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    void touchesMoved(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    void touchesEnded(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    // Attaches the canvas's text field and becomes its delegate.
    void layoutSubviews();
    bool textFieldShouldReturn(platform::TextField& field) override;
    void showTextView();
    // The field's frame for typing, input on, keyboard open (main thread).
    static void showTextView(platform::TextField& field);
    void invisibleTextView();

    bool getIsEnterProfileInputPage() const { return isEnterProfileInputPage.load(); }
    void selectBackPage();
    void socialConnectionHandle();

    // Name rule: 0 acceptable, 1 refused ("Valid Name Format"; also the text "NULL", the score
    // requests' "no name"), 2 too long ("Name too long").
    enum class NameCheck { Ok = 0, Invalid = 1, TooLong = 2 };
    static NameCheck checkName(const std::string& name);
    // The profile name as the profile button shows it: cut to 12 characters + "..." when it has
    // 12 or more; any byte outside printable ASCII shown as '?'.
    static std::string displayName(const std::string& name);

    // State, read by tests and the host.
    int connectionMode() const { return m_connectionMode.load(); }
    int connectionPageIndex() const { return m_connectionPageIndex.load(); }
    float backgroundAlpha() const { return m_backgroundAlpha; }
    bool invalidInputName() const { return m_invalidInputName.load(); }
    bool nameTooLong() const { return m_nameTooLong.load(); }
    bool isWaitingRegSocial() const { return m_isWaitingRegSocial.load(); }
    bool isEnterRegSocial() const { return m_isEnterRegSocial.load(); }
    int networkOnIndex() const { return m_networkOnIndex.load(); }
    int networkOffIndex() const { return m_networkOffIndex.load(); }
    bool isFading() const { return m_isBackgroundFadingOut.load() || m_isBackgroundFadingIn.load(); }
    // Hit areas in landscape points.
    platform::Rect loginRect() const { return m_loginRect; }
    platform::Rect networkOnRect() const { return m_networkOnRect; }
    platform::Rect networkOffRect() const { return m_networkOffRect; }
    platform::Rect profileButtonRect() const { return m_profileRect; }

  private:
    void touchAt(platform::Point p);
    void startPageSwitch();
    void runPendingSwitch();
    bool hasProfileName() const;
    bool isLoggedIn() const;

    GameCanvas* gCanvas;                     // not owned
    std::atomic<UIBasePanel*> basePanel{nullptr};  // not owned
    std::string m_name;
    std::atomic<int> m_connectionMode{ModeSettings};
    std::atomic<int> m_connectionPageIndex{0};
    float m_backgroundAlpha = 0;  // game thread
    std::atomic<bool> m_isBackgroundFadingIn{false}, m_isBackgroundFadingOut{false};
    std::atomic<bool> isEnterProfileInputPage{false}, m_isEnterResetProfile{false},
        m_isEnterSettingPage{false}, m_isEnterDisplayProfile{false}, m_isEnterEnsureReset{false};
    std::atomic<bool> m_isWaitingRegSocial{false}, m_isEnterRegSocial{false};
    std::atomic<bool> m_invalidInputName{false}, m_nameTooLong{false};
    std::atomic<int> m_networkOnIndex{0}, m_networkOffIndex{1};
    platform::Rect m_loginRect, m_networkOnRect, m_networkOffRect, m_profileRect;

    std::unique_ptr<M2DOpenGLImage> socialLoginImage, socialLogoutImage, profileInputImage,
        onBgImg, offBgImg;
    std::unique_ptr<M2DSpriteMotion> profileBgMW;
    std::atomic<platform::TextField*> textField{nullptr};  // the canvas's field, not owned
    M2DTextDrawer* titleTextDrawer = nullptr;
    M2DTextDrawer* bodyTextDrawer = nullptr;
    std::string profileString, uploadHighScoreString, onString, offString, resetString,
        createString, resetProfileString, areYouSureResetString, validNameString, nameLongString;
};
