#pragma once
// The five cone-challenge courses: "Level<n>.POD" (the course with the car rig, the hidden wall
// boxes, the cones with their boxes, the parking bay "Park01", the sky and the land round the
// course) and "coneDataLevel<n>.xml" (which nodes are cones of which kind), the course pictures
// and the three cone sounds.
//
// Each course also carries the line a good driver takes through it, used by the tests to drive
// it to the finish with the car's own physics.

#include <cstdint>
#include <string>
#include <vector>

#include "PODWriter.h"
#include "platform/Image.h"

namespace bundle {

struct ConeSpot {
    enum Kind { SlalomLeft, SlalomRight, DonutLeft, DonutRight, Hitting } kind;
    float x, z;
    float frontX, frontZ;  // the direction the car comes from towards the cone
    float radius = 0.0f;   // judging circle (slalom, donut)
    int laps = 0;          // donut
};

// A wall box: centre, half sizes along its own x and z, turn about the vertical in degrees.
struct WallSpot {
    float x, z, hx, hz, yaw = 0.0f;
};

struct ConeCourse {
    int level;
    float startX, startZ, headX, headZ;
    float minX, maxX, minZ, maxZ;  // the arena inside the outer walls
    std::vector<ConeSpot> cones;
    std::vector<WallSpot> walls;  // inner walls; the outer four are added
    float parkX, parkZ, parkYaw;
    // The line a good driver takes: waypoints from the start to the bay, each with the speed
    // (units per second) to hold towards it.
    struct LinePoint {
        float x, z, speed;
    };
    std::vector<LinePoint> line;
};

const std::vector<ConeCourse>& coneCourses();
// A traffic cone of base radius r and height h: a square base plate and a round cone, origin on
// the ground.
PodMesh coneMesh(float r, float h);
// Node names of the cones of a course, in the order of the cone list.
std::string coneMeshName(const ConeCourse& course, int index);
std::string coneBoxName(const ConeCourse& course, int index);
PodScene coneLevelScene(const ConeCourse& course);
std::string coneLevelXml(const ConeCourse& course);

struct ConeNamedPicture {
    std::string name;
    platform::Image image;
};
std::vector<ConeNamedPicture> coneLevelPictures();

struct NamedBytes {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
// "cone_pass.wav", "hit_cone_correct.wav", "hit_cone.wav".
std::vector<NamedBytes> coneSounds();

}  // namespace bundle
