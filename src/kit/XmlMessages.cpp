#include "kit/XmlMessages.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>

#include "kit/GCDebugLog.h"

namespace {
thread_local XmlMessages* t_current = nullptr;
}  // namespace

struct XmlMessagesSink {
    static void line(XmlMessages& m, std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.empty()) {
            return;
        }
        if (m.m_lines >= XmlMessages::kMaxLines) {
            ++m.m_dropped;
            return;
        }
        ++m.m_lines;
        debuglog("xml " + m.m_source + ": " + text);
    }

    static void generic(void*, const char* format, ...) {
        XmlMessages* m = t_current;
        if (!m) {
            return;
        }
        char buffer[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        m->m_pending += buffer;
        std::size_t end;
        while ((end = m->m_pending.find('\n')) != std::string::npos) {
            line(*m, m->m_pending.substr(0, end));
            m->m_pending.erase(0, end + 1);
        }
    }

    static void structured(void*, xmlErrorPtr error) {
        XmlMessages* m = t_current;
        if (!m || !error) {
            return;
        }
        std::string text = error->level == XML_ERR_WARNING ? "warning: " : "";
        if (error->line > 0) {
            text = "line " + std::to_string(error->line) + ": " + text;
        }
        text += error->message ? error->message : "error";
        line(*m, std::move(text));
    }
};

XmlMessages::XmlMessages(std::string source)
    : m_previousGeneric(reinterpret_cast<Handler>(xmlGenericError)),
      m_previousGenericContext(xmlGenericErrorContext),
      m_previousStructured(reinterpret_cast<Handler>(xmlStructuredError)),
      m_previousStructuredContext(xmlStructuredErrorContext),
      m_outer(t_current),
      m_source(std::move(source)) {
    t_current = this;
    xmlSetGenericErrorFunc(nullptr, &XmlMessagesSink::generic);
    xmlSetStructuredErrorFunc(nullptr, &XmlMessagesSink::structured);
}

bool XmlMessages::active() {
    return t_current != nullptr;
}

XmlMessages::~XmlMessages() {
    if (!m_pending.empty()) {
        XmlMessagesSink::line(*this, m_pending);
    }
    if (m_dropped > 0) {
        debuglog("xml " + m_source + ": " + std::to_string(m_dropped) + " more messages");
    }
    t_current = m_outer;
    xmlSetGenericErrorFunc(m_previousGenericContext,
                           reinterpret_cast<xmlGenericErrorFunc>(m_previousGeneric));
    xmlSetStructuredErrorFunc(m_previousStructuredContext,
                              reinterpret_cast<xmlStructuredErrorFunc>(m_previousStructured));
}
