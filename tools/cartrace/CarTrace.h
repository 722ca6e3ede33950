#pragma once
// Full-gas run of the car from rest, one line per tick: tick, engaged gear, engine rpm and ground
// speed. The car is a Vehicle on a scene of plain nodes: the driver holds the gas pedal and the
// vehicle's automatic gearbox shifts. Numbers are printed with enough digits to round-trip, so
// two runs compare exactly.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine3d/M3DNode.h"
#include "game/car/Vehicle.h"
#include "game/scene/BaseScene.h"

namespace cartrace {

// The car's nodes as plain nodes under "sceneRoot": enough for a Vehicle without a model file.
class PlainCarScene : public BaseScene {
  public:
    PlainCarScene() : m_root(new M3DNode(std::string("sceneRoot"))) {
        M3DNode* body = add(m_root.get(), "j5body");
        M3DNode* fr = add(body, "FRRNode1");
        M3DNode* fl = add(body, "FLRNode1");
        add(fr, "Rightfrontwheel");
        add(fl, "Leftfrontwheel");
        for (const char* name :
             {"Rightbackwheel", "Leftbackwheel", "objdefault", "objHood", "sideandbackmirror",
              "brakelightOn", "objpolySurface42", "reverselightOn", "brakeupperlightOn",
              "objpolySurface1", "Plane02", "Plane01"}) {
            add(body, name);
        }
    }
    M3DNode* getSceneNode() override { return m_root.get(); }
    M3DNode* getRootNode() override { return m_root.get(); }
    void setRecordDriving(bool on) { m_isRecordDriving = on; }
    // Applies the nodes' requested transforms, as a scene traversal does.
    void traverse() { m_root->Update(0); }

  private:
    static M3DNode* add(M3DNode* parent, const char* name) {
        auto* node = new M3DNode(std::string(name));
        parent->addChild(node);
        return node;
    }
    struct Release {
        void operator()(M3DNode* n) const { M3DNode::Release(n); }
    };
    std::unique_ptr<M3DNode, Release> m_root;
};

inline std::string fullGasTrace(int ticks) {
    PlainCarScene scene;
    std::shared_ptr<Vehicle> car =
        Vehicle::createCar(0, "QOR", &scene, nullptr, A3IVector3(), A3IVector3(0.0f, 0.0f, 1.0f));
    if (!car) {
        return "";
    }
    CarSimulation& simulation = car->getCarSimulation();
    car->gas(1.0);

    std::string out = "# tick gear rpm speed\n";
    char line[128];
    for (int tick = 1; tick <= ticks; ++tick) {
        car->cycleCar();
        scene.traverse();
        const A3IVector3& v = simulation.mainCar().velocity();
        const float speed = std::sqrt(v.z * v.z + v.x * v.x);
        std::snprintf(line, sizeof line, "%d %d %.17g %.9g\n", tick,
                      simulation.getTransmission().gear(), simulation.getEngine().rotationalSpeed(),
                      static_cast<double>(speed));
        out += line;
    }
    return out;
}

}  // namespace cartrace
