#pragma once
// A typed marker record.

class Collider {
  public:
    explicit Collider(int type) : colliderType(type) {}  // initWithType:
    int getType() const { return colliderType; }

  private:
    int colliderType;
};
