// The car's typed collider marker.

#include <gtest/gtest.h>

#include "game/car/Collider.h"

namespace {

TEST(Collider, KeepsTheTypeItWasMadeWith) {
    for (int type : {0, 1, 17, -1}) {
        const Collider collider(type);
        const Collider copy = collider;
        EXPECT_EQ(collider.getType(), type);
        EXPECT_EQ(copy.getType(), type);
    }
}

}  // namespace
