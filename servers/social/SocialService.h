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
//
// Every reply is bounded whatever is stored or sent: each text a user writes has a length limit
// (SocialStore.h), a call lists at most kMaxAlbumsPerCall albums and an album page at most
// kMaxPhotosPerPage photos, an error reply echoes at most kMaxEchoedFields fields of at most
// kMaxEchoedValueBytes each, and the pages refuse rather than echo a parameter past
// kMaxPageParamBytes. Each user stores at most userQuotaBytes, and no user write is taken that
// would leave the data folder less than minFreeBytes free, the writes under way counted; reads
// and logins go on past both (a login writes a token and a session row only). A store that
// cannot be read or written answers as a server error, never as a wrong password or an ended
// session. Expired sessions and login tokens are removed at start-up and at every session
// exchange.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/RateLimiter.h"
#include "social/FreeSpaceFloor.h"
#include "social/SocialStore.h"

namespace httplib {
class Server;
struct Request;
}

namespace socialservice {

// Albums in one reply (the newest, oldest first) and photos on one album page. With the field
// limits an album record is at most about 7.7 KB (every character escaped), so a list of albums
// stays under 400 KB; an album page lists at most 200 photos of about 3.3 KB each.
inline constexpr int kMaxAlbumsPerCall = 50;
inline constexpr int kMaxPhotosPerPage = 200;
// What an error reply quotes of the request: so many fields, each name and value cut to so
// many bytes (marked cut="true"); under 60 KB in all.
inline constexpr std::size_t kMaxEchoedFields = 24;
inline constexpr std::size_t kMaxEchoedNameBytes = 64;
inline constexpr std::size_t kMaxEchoedValueBytes = 256;
// The longest parameter a web page carries on into its own text (state, addresses, keys).
inline constexpr std::size_t kMaxPageParamBytes = 512;

// The steps of storing an uploaded photo: its file made (empty, locked), its bytes written and
// synced, its row stored (the file then unlocked).
enum class UploadStep { FileMade, FileWritten, RowStored };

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
    // Bytes one user may store (photo files, captions, albums, stories, status; SocialStore.h).
    std::int64_t userQuotaBytes = 256ll * 1024 * 1024;
    // Free bytes the data folder keeps: user writes are refused below them.
    std::uint64_t minFreeBytes = 64ull * 1024 * 1024;
    // Free bytes of a folder, nothing when unknown (statvfs when empty). An unknown figure lets
    // writes try: the store then reports a full disk itself.
    std::function<std::optional<std::uint64_t>(const std::string& dir)> freeBytes;
    // A user's live sessions: a new login ends the oldest past this many.
    int maxSessionsPerUser = 100;
    // Failed logins within a window: an address past its count, or a name past its count from
    // one address, is refused there until the window ends.
    int loginFailuresPerNameFromAddress = 5;
    int loginFailuresPerAddress = 20;
    std::int64_t loginWindowSeconds = 900;
    std::int64_t sessionSeconds = 7 * 24 * 3600;
    std::function<std::int64_t()> now;  // seconds since 1970 (system clock when empty)
    // When set, told of each step of an upload; false ends the upload right there, the files as
    // a killed process would leave them.
    std::function<bool(UploadStep)> uploadGoesOn;
};

// Error codes of "error_response".
enum ErrorCode {
    kServerError = 1,         // the store failed: try again later
    kServiceUnavailable = 2,  // the data folder is down to its floor of free space
    kUnknownMethod = 3,
    kInvalidParameter = 100,
    kInvalidApiKey = 101,
    kSessionInvalid = 102,
    kIncorrectSignature = 104,
    kInvalidAlbum = 120,
    kPermissionDenied = 200,
    kInvalidPhoto = 324,
    kQuotaExceeded = 340,  // the user's storage quota
    kQueryError = 601,
};

struct MultipartBody {
    std::map<std::string, std::string> fields;
    std::vector<std::string> files;  // contents of the parts with a file name
};
// Reads a multipart body leniently (no closing delimiter needed, file parts without a field
// name); false when it holds no part.
bool parseMultipart(const std::string& body, const std::string& boundary, MultipartBody& out);
// A user, album or photo id: decimal digits only, within 64 bits.
std::optional<std::uint64_t> parseUid(const std::string& text);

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
    // Whether the bytes are a profile picture setPicture takes under `config`.
    static bool isPicture(const ServiceConfig& config, const std::string& bytes);

  private:
    std::int64_t now() const;
    // Removes the photo files of uploads that ended before their row was stored.
    void sweepPhotoFiles();
    // The user of the request's "session_key" parameter, 0 when none is signed in.
    std::uint64_t viewerOf(const httplib::Request& request);
    // Whether the viewer may see a thing of the owner's with this visibility.
    bool maySee(std::uint64_t viewer, std::uint64_t owner, const std::string& visible);
    bool isFriend(std::uint64_t a, std::uint64_t b);
    // The pages an upload reply names: the photo file, the photo, its album, a profile.
    void mountViews(httplib::Server& server);
    std::string error(int code, const std::string& message, const MultipartBody& body) const;
    // The error reply for a write the store refused.
    std::string refused(StoreError why, const MultipartBody& body) const;
    std::string permissionToken(const std::string& sessionKey, const std::string& permission,
                                const std::string& state, const std::string& next) const;

    SocialStore& m_store;
    ServiceConfig m_config;
    servercommon::RateLimiter m_loginsByNameFromAddress;
    servercommon::RateLimiter m_loginsByAddress;
    // Each user write holds its bytes here until it has stored or failed.
    FreeSpaceFloor m_disk;
    servercommon::DiskFullLog m_photosFull;  // photo files
};

}  // namespace socialservice
