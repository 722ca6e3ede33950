#pragma once
// The pictures of the connection, profile and leaderboard pages: login and logout plates, the
// name-entry background, the two-state switch button, the no-profile face and the network badge.

#include <vector>

#include "FrontPictures.h"

namespace bundle {

std::vector<FrontPicture> netPictures();

}  // namespace bundle
