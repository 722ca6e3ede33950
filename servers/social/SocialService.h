#pragma once
// The social service: the signed REST interface at "/restserver.php" (XML replies) and the
// login, permission and feed pages of the web dialogs, and each user's profile picture at
// "/pic.php?id=UID" (the stored one, or one drawn from the id), over a SocialStore. The
// addresses its replies give are served too: photo files ("/photos/NAME"), photo, album and
// profile pages; the viewer is the user of the "session_key" parameter, if any, and sees an
// album and its photos by the album's visibility and a profile when it is the viewer's own or a
// friend's (as the REST calls answer). Signed calls are
// verified by the client's signature rule (a session's calls with the session's secret); an
// unknown key, a bad signature, a missing or expired session or text that is not UTF-8 gets an
// "error_response" with its code. Request bodies are bounded whatever their encoding; failed
// logins are counted per address and per name from that address (never per name alone: nobody
// can lock a user out from elsewhere); uploads are capped in pixels and in number per album and
// per user.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/RateLimiter.h"

namespace httplib {
class Server;
struct Request;
}

namespace socialservice {

class SocialStore;

struct ServiceConfig {
    std::string apiKey;
    std::string apiSecret;
    std::string dataDir;  // photos go to dataDir/photos
    std::string publicBase = "http://127.0.0.1";  // photo addresses
    std::size_t maxPhotoBytes = 4u * 1024 * 1024;
    std::size_t maxPhotoPixels = 4096u * 4096u;  // width x height of an upload
    // Profile pictures (PNG or JPEG), as stored and as served.
    std::size_t maxPictureBytes = 256u * 1024;
    int maxPictureSide = 1024;
    int maxPhotosPerAlbum = 200;
    int maxPhotosPerUser = 2000;
    // Failed logins within a window: an address past its count, or a name past its count from
    // one address, is refused there until the window ends.
    int loginFailuresPerNameFromAddress = 5;
    int loginFailuresPerAddress = 20;
    std::int64_t loginWindowSeconds = 900;
    std::int64_t sessionSeconds = 7 * 24 * 3600;
    std::function<std::int64_t()> now;  // seconds since 1970 (system clock when empty)
};

// Error codes of "error_response".
enum ErrorCode {
    kUnknownMethod = 3,
    kInvalidParameter = 100,
    kInvalidApiKey = 101,
    kSessionInvalid = 102,
    kIncorrectSignature = 104,
    kInvalidAlbum = 120,
    kPermissionDenied = 200,
    kInvalidPhoto = 324,
    kQueryError = 601,
};

struct MultipartBody {
    std::map<std::string, std::string> fields;
    std::vector<std::string> files;  // contents of the parts with a file name
};
// Reads a multipart body leniently (no closing delimiter needed, file parts without a field
// name); false when it holds no part.
bool parseMultipart(const std::string& body, const std::string& boundary, MultipartBody& out);

class SocialService {
  public:
    SocialService(SocialStore& store, ServiceConfig config);

    // Registers the pages and the REST endpoint.
    void mount(httplib::Server& server);

    // One REST call: the XML reply.
    std::string rest(const MultipartBody& body);

    // Stores the user's profile picture: a PNG or JPEG file within the size limits that decodes.
    // False (nothing stored) otherwise or for an unknown user.
    bool setPicture(std::uint64_t uid, const std::string& bytes);

  private:
    std::int64_t now() const;
    // The user of the request's "session_key" parameter, 0 when none is signed in.
    std::uint64_t viewerOf(const httplib::Request& request);
    // Whether the viewer may see a thing of the owner's with this visibility.
    bool maySee(std::uint64_t viewer, std::uint64_t owner, const std::string& visible);
    bool isFriend(std::uint64_t a, std::uint64_t b);
    // The pages an upload reply names: the photo file, the photo, its album, a profile.
    void mountViews(httplib::Server& server);
    std::string error(int code, const std::string& message, const MultipartBody& body) const;
    std::string permissionToken(const std::string& sessionKey, const std::string& permission,
                                const std::string& state, const std::string& next) const;

    SocialStore& m_store;
    ServiceConfig m_config;
    servercommon::RateLimiter m_loginsByNameFromAddress;
    servercommon::RateLimiter m_loginsByAddress;
};

}  // namespace socialservice
