#pragma once
// Writes models as POD files the engine reads: one scene of nodes, 16-bit triangle-list meshes
// (positions, normals, texture-coordinate sets), materials, textures, lights and cameras.

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

struct PodCamera {
    float fov = 0.7f;  // vertical, radians
    float farPlane = 1000.0f;
    float nearPlane = 1.0f;
};

// A light shines from its node; a later node named <light node name> + "Target" makes it
// directional, towards that node.
struct PodLight {
    float colour[3] = {1, 1, 1};
    int kind = 0;
    // The record's own target node index as written; the engine finds targets by name, and
    // exporters may leave an index to a node the file does not hold.
    int targetIndex = -1;
};

struct PodMaterial {
    std::string name;         // unique, not empty
    int diffuseTexture = -1;  // index into the textures, -1 for none
    float opacity = 1.0f;     // below 1: drawn in the translucent pass
    float ambient[3] = {1, 1, 1};
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {0, 0, 0};
    float shininess = 0.0f;  // 0..1
};

struct PodMesh {
    std::vector<float> positions;            // 3 per vertex
    std::vector<float> normals;              // 3 per vertex, or empty
    std::vector<std::vector<float>> uvSets;  // 2 per vertex each
    std::vector<std::uint16_t> indices;      // 3 per triangle
};

enum class PodNodeKind { Mesh, Light, Camera, Other };

struct PodNode {
    std::string name;  // unique
    PodNodeKind kind = PodNodeKind::Other;
    int object = -1;    // mesh, light or camera index by kind; ignored for Other
    int material = -1;  // mesh nodes
    int parent = -1;    // index into the scene's nodes as given here
    float position[3] = {0, 0, 0};
    // The turn of the node as a unit quaternion x, y, z, w in the usual sense (angle t about an
    // axis: sin(t/2) axis, cos(t/2)). The file gets its conjugate, which the engine's quaternion
    // matrices turn back into that turn.
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
};

// How the file is laid out. Plain is the bundle's own layout. Exporter is how common exporters
// write the same scene: each mesh's vertex data in one interleaved block with every stream
// present (the unused ones with 0 components, stride 0 and offset 0), empty strip and bone-batch
// blocks, each node's transform only as one-value position, rotation and scale tracks, and a
// camera's field of view only as a one-value track.
enum class PodLayout { Plain, Exporter };

struct PodScene {
    float background[3] = {0, 0, 0};
    float ambient[3] = {0, 0, 0};
    std::vector<PodCamera> cameras;
    std::vector<PodLight> lights;
    std::vector<PodMesh> meshes;
    std::vector<PodNode> nodes;         // any order; written meshes, lights, cameras, others
    std::vector<std::string> textures;  // bare file names ending .pvr, .png or .jpg
    std::vector<PodMaterial> materials;
    unsigned frames = 0;  // animation frames the scene states (its nodes are not animated)
    PodLayout layout = PodLayout::Plain;
    // Written as the material index of mesh nodes without one; only -1, or any value in a scene
    // without materials (some exporters write 0 there).
    int noMaterialIndex = -1;
};

// The index of the scene's texture of that file name, added when new.
int podTexture(PodScene& scene, const std::string& file);

// The POD bytes of the scene; empty, with *error set, when the scene breaks a rule above.
std::vector<std::uint8_t> writePod(const PodScene& scene, std::string* error = nullptr);
// Writes the file atomically; false with *error set on failure.
bool writePodFile(const PodScene& scene, const std::string& path, std::string* error = nullptr);

}  // namespace bundle
