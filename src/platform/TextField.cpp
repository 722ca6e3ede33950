#include "platform/TextField.h"

namespace platform {

TextField::TextField() = default;

Rect TextField::frame() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frame;
}

void TextField::setFrame(Rect frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frame = frame;
}

bool TextField::userInteractionEnabled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interaction;
}

void TextField::setUserInteractionEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interaction = enabled;
}

bool TextField::isFirstResponder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstResponder;
}

bool TextField::becomeFirstResponder() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_interaction) {
        return false;
    }
    m_firstResponder = true;
    return true;
}

bool TextField::resignFirstResponder() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firstResponder = false;
    return true;
}

std::string TextField::text() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

void TextField::setText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
    for (char c : text) {
        if (c >= 0x20 && c < 0x7f && m_text.size() < kMaxLength) {
            m_text += c;
        }
    }
}

void TextField::setDelegate(TextFieldDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> calling(m_delegateMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = delegate;
}

void TextField::clearDelegate(TextFieldDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> calling(m_delegateMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_delegate == delegate) {
        m_delegate = nullptr;
    }
}

TextFieldDelegate* TextField::delegate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delegate;
}

bool TextField::isInView() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inView;
}

void TextField::setInView(bool inView) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inView = inView;
}

void TextField::insertText(const std::string& utf8) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_firstResponder || !m_interaction) {
        return;
    }
    for (char c : utf8) {
        if (c >= 0x20 && c < 0x7f && m_text.size() < kMaxLength) {
            m_text += c;
        }
    }
}

void TextField::deleteBackward() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_firstResponder && m_interaction && !m_text.empty()) {
        m_text.pop_back();
    }
}

void TextField::pressReturn() {
    std::lock_guard<std::recursive_mutex> calling(m_delegateMutex);
    TextFieldDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_firstResponder || !m_interaction) {
            return;
        }
        delegate = m_delegate;
    }
    if (delegate) {
        delegate->textFieldShouldReturn(*this);
    }
}

bool TextField::wantsTextInput() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstResponder && m_interaction && m_inView;
}

TextField::Snapshot TextField::snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_frame, m_text, m_inView && m_interaction && m_firstResponder};
}

TextField& sharedTextField() {
    static TextField field;
    return field;
}

}  // namespace platform
