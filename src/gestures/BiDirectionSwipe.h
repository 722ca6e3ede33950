#pragma once
// A straight stroke in the given direction or its opposite. A match on the opposite direction
// turns degree to it, so degree names the direction last tried.

#include "gestures/DirectionSwipe.h"

class BiDirectionSwipe : public DirectionSwipe {
  public:
    using DirectionSwipe::DirectionSwipe;
    bool directionMatched() override;
};
