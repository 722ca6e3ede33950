#include "common/BoundedBody.h"

#include <algorithm>
#include <regex>

#include "common/BoundedServer.h"

namespace servercommon {

namespace {

bool carriesBody(const httplib::Request& request) {
    if (request.has_header("Transfer-Encoding")) {
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

// The request's length is not one number: not digits, two different lengths, or a length with a
// transfer coding.
bool badLength(const httplib::Request& request) {
    const auto lengths = request.headers.equal_range("Content-Length");
    if (lengths.first == lengths.second) {
        return false;
    }
    return request.has_header("Transfer-Encoding") ||
           std::any_of(lengths.first, lengths.second, [&](const auto& h) {
               return h.second.empty() || h.second.find_first_not_of("0123456789") != std::string::npos ||
                      h.second != lengths.first->second;
           });
}

// The announced length (digits) is past `maxBytes`.
bool announcedTooLong(const httplib::Request& request, std::size_t maxBytes) {
    const std::string length = request.get_header_value("Content-Length");
    if (length.empty()) {
        return false;
    }
    const std::size_t digits = length.size() - std::min(length.find_first_not_of('0'), length.size());
    return digits > 18 || std::stoull(length) > maxBytes;
}

void refuse(httplib::Response& response, int status, const char* text) {
    response.status = status;
    response.set_header("Connection", "close");
    response.set_content(text, "text/plain");
}

}  // namespace

BoundedRoutes::BoundedRoutes(httplib::Server& server, std::size_t maxBytes)
    : m_server(server), m_maxBytes(maxBytes) {
    m_server.set_payload_max_length(maxBytes);
    m_server.set_pre_routing_handler([paths = m_paths, maxBytes](const httplib::Request& request,
                                                       httplib::Response& response) {
        // Refused before a byte of the body is read; the connection closes.
        if (badLength(request)) {
            refuse(response, 400, "Ambiguous request length\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.get_header_value_count("Content-Type") > 1) {
            refuse(response, 400, "More than one content type\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (announcedTooLong(request, maxBytes)) {
            refuse(response, 413, "Request body too large\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (carriesBody(request) && (request.method != "POST" || !paths->count(request.path))) {
            refuse(response, 404, "Not found\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        auto& r = const_cast<httplib::Request&>(request);
        r.headers.erase(kMultipartHeader);  // ours alone to set
        auto it = r.headers.find("Content-Type");
        if (it != r.headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
            const std::string type = it->second;
            r.headers.erase(it);
            r.headers.emplace("Content-Type", "application/octet-stream");
            r.headers.emplace(kMultipartHeader, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void BoundedRoutes::post(const std::string& path, httplib::Server::Handler handler) {
    m_paths->insert(path);
    if (auto* bounded = dynamic_cast<BoundedServer*>(&m_server)) {
        bounded->gatherBodiesFor(path, m_maxBytes);
    }
    const std::size_t limit = m_maxBytes;
    const std::string pattern = std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    m_server.Post(pattern, [limit, handler = std::move(handler)](const httplib::Request& request,
                                                                 httplib::Response& response,
                                                                 const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        const bool read = reader([&](const char* data, std::size_t size) {
            if (size > limit - body.size()) {
                tooLarge = true;
                return false;
            }
            body.append(data, size);
            return true;
        });
        if (!read) {
            refuse(response, tooLarge ? 413 : 400,
                   tooLarge ? "Request body too large\n" : "Request body unreadable\n");
            return;
        }
        auto& r = const_cast<httplib::Request&>(request);
        if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) ==
            0) {
            httplib::detail::parse_query_text(body, r.params);
        }
        r.body = std::move(body);
        handler(request, response);
    });
}

}  // namespace servercommon
