#pragma once
// While an XmlMessages is alive on a thread, libxml2's parser messages on that thread go to the
// console log, each line naming the file being read, instead of straight to standard error.

#include <string>

class XmlMessages {
  public:
    // `source` names what is parsed (the file's path).
    explicit XmlMessages(std::string source);
    ~XmlMessages();
    XmlMessages(const XmlMessages&) = delete;
    XmlMessages& operator=(const XmlMessages&) = delete;

    // Whether one is alive on this thread.
    static bool active();

    // Messages of one parse beyond this are counted, not logged.
    static constexpr int kMaxLines = 10;

  private:
    using Handler = void (*)();
    Handler m_previousGeneric;
    void* m_previousGenericContext;
    Handler m_previousStructured;
    void* m_previousStructuredContext;
    XmlMessages* m_outer;
    std::string m_source;
    std::string m_pending;  // a generic message arriving in pieces
    int m_lines = 0;
    int m_dropped = 0;

    friend struct XmlMessagesSink;
};
