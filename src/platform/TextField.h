#pragma once
// The one single-line text field of the game: a frame in landscape screen points, user
// interaction, first responder (keyboard or SDL text input on), ASCII text and a Return ("Done")
// key that asks the delegate. Keys reach it from the window's text input, or from a script in
// headless runs. Every call is made on the main thread; the page that draws the field reads a
// snapshot under the field's lock.

#include <mutex>
#include <string>

#include "platform/Geometry.h"

namespace platform {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // The Return key; true lets the field go on (the answer is not used further).
    virtual bool textFieldShouldReturn(TextField& field) = 0;
};

class TextField {
public:
    static constexpr std::size_t kMaxLength = 64;

    // The canvas's field: frame (0, -45, 245, 25), white, "Done" key, ASCII.
    TextField();

    Rect frame() const;
    void setFrame(Rect frame);
    bool userInteractionEnabled() const;
    void setUserInteractionEnabled(bool enabled);
    bool isFirstResponder() const;
    bool becomeFirstResponder();
    bool resignFirstResponder();
    std::string text() const;
    void setText(const std::string& text);
    std::string returnKeyTitle() const { return "Done"; }
    // Not owned; null detaches. Waits while a Return key is being handled by the old delegate.
    void setDelegate(TextFieldDelegate* delegate);
    // Detaches the delegate when it is the given one (an object about to go away).
    void clearDelegate(TextFieldDelegate* delegate);
    TextFieldDelegate* delegate() const;
    // Shown in a view (addSubview / removeFromSuperview).
    bool isInView() const;
    void setInView(bool inView);

    // Keys (main thread): printable ASCII is appended (other bytes dropped, at most kMaxLength
    // characters); taken only while first responder with interaction on.
    void insertText(const std::string& utf8);
    void deleteBackward();
    // The Return key: calls the delegate (outside the field's lock).
    void pressReturn();

    // Whether the window should collect text input now.
    bool wantsTextInput() const;

    struct Snapshot {
        Rect frame;
        std::string text;
        bool visible = false;  // in a view, interaction on and first responder
    };
    Snapshot snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::recursive_mutex m_delegateMutex;  // held while the delegate handles a key
    Rect m_frame{0, -45, 245, 25};
    bool m_interaction = true;
    bool m_firstResponder = false;
    bool m_inView = false;
    std::string m_text;
    TextFieldDelegate* m_delegate = nullptr;
};

// The process's field (the canvas hands it out as getUITextField).
TextField& sharedTextField();

}  // namespace platform
