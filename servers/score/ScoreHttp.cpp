/*
 * Mounts the score protocol's single POST route on a cpp-httplib server. The raw request body and
 * the client address go to ScoreService::handleBody, and its scrambled reply is returned as an
 * octet-stream body. BoundedRoutes enforces the service's body limit.
 */
#include "score/ScoreHttp.h"

#include <httplib.h>

#include "common/BoundedBody.h"
#include "net/HighScoreSettings.h"
#include "score/ScoreService.h"

namespace scoreserver {

void mountScoreRoutes(httplib::Server& server, ScoreService& service) {
    servercommon::BoundedRoutes routes(server, ScoreService::kMaxBodyBytes);
    routes.post(HighScoreSettings::kProductionPath, [&service](const httplib::Request& request,
                                                               httplib::Response& response) {
        const platform::Bytes body(request.body.begin(), request.body.end());
        const platform::Bytes reply = service.handleBody(body, request.remote_addr);
        response.set_content(std::string(reply.begin(), reply.end()), "application/octet-stream");
    });
}

}  // namespace scoreserver
