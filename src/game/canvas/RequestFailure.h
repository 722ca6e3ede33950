#pragma once
// Why a request failed, as its popup told the player: the ranking server's failures, and the
// social network's under a friends' ranking.

enum class RequestFailure {
    Unreachable,        // the ranking server took no connection
    TimedOut,           // no answer in time (either server)
    ServerFailed,       // the ranking server could not complete the request
    NoNetwork,          // no network at all
    SocialUnreachable,  // the social network took no connection
    SocialFailed,       // the social network could not complete the request
    NoDisplay,          // a social-network page could not be shown
    LoggedOut,          // the social-network session has ended
};
