#pragma once
// The pictures of the connection, profile and leaderboard pages: login and logout plates, the
// name-entry background, the two-state switch button, the no-profile face, the network badge,
// and the login dialog's icon, close button and button styles.

#include <vector>

#include "FrontPictures.h"

namespace bundle {

std::vector<FrontPicture> netPictures();

}  // namespace bundle
