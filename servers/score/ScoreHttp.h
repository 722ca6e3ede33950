#pragma once
// The score server's HTTP side: the one POST route of the protocol on a cpp-httplib server.

namespace httplib {
class Server;
}

namespace scoreserver {

class ScoreService;

// Registers the route with its body limit (any transfer or content encoding; 413 past it) and
// the pre-routing handler; the service must outlive the server.
void mountScoreRoutes(httplib::Server& server, ScoreService& service);

}  // namespace scoreserver
