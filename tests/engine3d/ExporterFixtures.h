#pragma once
// Models laid out as common exporters write them, made with the bundle's writer: vertex data
// interleaved with the unused streams present and empty, transforms only as one-value tracks.
// The same scenes seed the model reader's fuzzer (fuzz/corpus/fuzz_pod/exporter_*.pod).

#include <cmath>

#include "PODWriter.h"

namespace exporter {

// A red strip (x -1..1, y -0.25..0.25) with normals and one UV set in a 30-frame scene. Its node
// "Strip" is scaled by 2, turned 90 degrees about z and moved to (3, 0, 0), so it covers
// x 2.5..3.5, y -2..2. A camera "Cam" at (0, 0, 10) with a field of view of 0.8 given only as a
// track; a light "Sun" at z 10 made directional by "SunTarget" at the origin.
inline bundle::PodScene litStrip() {
    bundle::PodScene s;
    s.layout = bundle::PodLayout::Exporter;
    s.frames = 30;
    bundle::PodMesh strip;
    strip.positions = {-1, -0.25f, 0, 1, -0.25f, 0, 1, 0.25f, 0, -1, 0.25f, 0};
    strip.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    strip.uvSets = {{0, 0, 1, 0, 1, 1, 0, 1}};
    strip.indices = {0, 1, 2, 0, 2, 3};
    s.meshes = {strip};
    bundle::PodMaterial red;
    red.name = "Red";
    red.ambient[1] = red.ambient[2] = red.diffuse[1] = red.diffuse[2] = 0;
    s.materials = {red};
    s.cameras = {{0.8f, 500, 2}};
    s.lights.push_back({});
    bundle::PodNode node{"Strip", bundle::PodNodeKind::Mesh, 0, 0};
    node.position[0] = 3;
    const float half = std::sqrt(0.5f);
    node.rotation[2] = half;
    node.rotation[3] = half;
    node.scale[0] = node.scale[1] = node.scale[2] = 2;
    bundle::PodNode camera{"Cam", bundle::PodNodeKind::Camera, 0};
    camera.position[2] = 10;
    bundle::PodNode sun{"Sun", bundle::PodNodeKind::Light, 0};
    sun.position[2] = 10;
    s.nodes = {node, camera, sun, {"SunTarget", bundle::PodNodeKind::Other}};
    return s;
}

// A triangle without normals or texture coordinates (absent streams) in a scene of 0 frames and
// no materials, whose mesh node says material 0; node "Tri" at (0, 1, 0). A light "Lamp" at
// (0, 5, 0) whose record targets node 9 of the 3 the file holds, under a group "Group".
inline bundle::PodScene bareTriangle() {
    bundle::PodScene s;
    s.layout = bundle::PodLayout::Exporter;
    s.noMaterialIndex = 0;
    bundle::PodMesh tri;
    tri.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    tri.indices = {0, 1, 2};
    s.meshes = {tri};
    bundle::PodLight lamp;
    lamp.kind = 2;
    lamp.targetIndex = 9;
    s.lights = {lamp};
    bundle::PodNode node{"Tri", bundle::PodNodeKind::Mesh, 0};
    node.position[1] = 1;
    bundle::PodNode light{"Lamp", bundle::PodNodeKind::Light, 0, -1, 2};
    light.position[1] = 5;
    s.nodes = {node, light, {"Group", bundle::PodNodeKind::Other}};
    return s;
}

}  // namespace exporter
