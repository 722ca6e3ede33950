/*
 * Serialises a PodScene into POD blocks, each a 32-bit tag and length written low byte first,
 * followed by its payload. Nesting uses a zero-length opening tag and a closing copy of the same
 * tag with the high bit set. writePod first runs check and returns an empty vector, with the
 * message in error, if the scene breaks a rule. Otherwise it writes the version string and then
 * the scene block: counts, cameras, lights, meshes, nodes (reordered so meshes come first),
 * textures and materials. The exporter layout changes some tags and interleaves mesh vertices into
 * one block that the streams address by offset.
 */
#include "PODWriter.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/Files.h"

namespace bundle {

namespace {

// High bit of a tag: marks the close of the block opened with the same tag.
constexpr std::uint32_t kEnd = 0x80000000u;

class Out {
  public:
    std::vector<std::uint8_t> bytes;

    // Low byte first on any host.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void marker(std::uint32_t tag, std::uint32_t length) {
        u32(tag);
        u32(length);
    }
    void open(std::uint32_t tag) { marker(tag, 0); }
    void close(std::uint32_t tag) { marker(tag | kEnd, 0); }
    // The length is the payload's byte count. A zero size writes only the marker, as for the empty
    // blocks 6004 and 6015–6017.
    void raw(std::uint32_t tag, const void* data, std::size_t size) {
        marker(tag, static_cast<std::uint32_t>(size));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void u32Block(std::uint32_t tag, std::uint32_t v) { raw(tag, &v, 4); }
    void i32Block(std::uint32_t tag, std::int32_t v) { raw(tag, &v, 4); }
    void floats(std::uint32_t tag, const float* v, std::size_t count) { raw(tag, v, count * 4); }
    // Includes the terminating NUL, so "AB.POD.2.0" takes 11 bytes.
    void text(std::uint32_t tag, const std::string& s) { raw(tag, s.c_str(), s.size() + 1); }
    // A nested block of element type, components per element, stride in bytes and the data. The
    // code here passes 3 for indices, 1 for float streams and 0 for empty ones.
    void stream(std::uint32_t tag, int eType, unsigned n, unsigned stride, const void* data,
                std::size_t size) {
        open(tag);
        i32Block(9000, eType);
        u32Block(9001, n);
        u32Block(9002, stride);
        raw(9003, data, size);
        close(tag);
    }
    // A stream of an interleaved mesh: its data is its offset in the interleaved block.
    void offsetStream(std::uint32_t tag, int eType, unsigned n, unsigned stride,
                      std::uint32_t offset) {
        // The payload is the 4-byte offset into the 6014 block, not vertex data.
        stream(tag, eType, n, stride, &offset, 4);
    }
};

// One mesh as an exporter writes it: the vertex data interleaved (position, normal, then each
// texture-coordinate set), the faces as their own stream, every other stream present and empty.
void exporterMesh(Out& out, const PodMesh& m) {
    const std::size_t vertices = m.positions.size() / 3;
    const bool normals = !m.normals.empty();
    // Bytes per vertex: 12 for position, 12 for the normal, 8 per texture set. With normals and
    // two sets that is 40 bytes, or 10 floats.
    const auto stride = static_cast<std::uint32_t>(12 + (normals ? 12 : 0) + 8 * m.uvSets.size());
    std::vector<float> block;
    block.reserve(vertices * stride / 4);
    for (std::size_t v = 0; v < vertices; ++v) {
        block.insert(block.end(), &m.positions[3 * v], &m.positions[3 * v] + 3);
        if (normals) {
            block.insert(block.end(), &m.normals[3 * v], &m.normals[3 * v] + 3);
        }
        for (const auto& uv : m.uvSets) {
            block.insert(block.end(), &uv[2 * v], &uv[2 * v] + 2);
        }
    }
    out.open(2012);
    out.u32Block(6000, static_cast<std::uint32_t>(vertices));
    out.u32Block(6001, static_cast<std::uint32_t>(m.indices.size() / 3));
    out.u32Block(6002, static_cast<std::uint32_t>(m.uvSets.size()));
    // Written ahead of the offset streams that point into it.
    out.raw(6014, block.data(), block.size() * 4);
    out.stream(6003, 3, 1, 2, m.indices.data(), m.indices.size() * 2);
    out.raw(6004, nullptr, 0);
    out.u32Block(6005, 0);
    out.offsetStream(6006, 1, 3, stride, 0);
    if (normals) {
        out.offsetStream(6007, 1, 3, stride, 12);
    } else {
        // A missing normal stream is written as an empty stream here; the standard layout leaves
        // it out.
        out.offsetStream(6007, 0, 0, 0, 0);
    }
    out.offsetStream(6008, 0, 0, 0, 0);  // tangents
    out.offsetStream(6009, 0, 0, 0, 0);  // binormals
    // Texture sets follow the position (and normal): with normals, two sets sit at 24 and 32.
    std::uint32_t offset = normals ? 24 : 12;
    for (std::size_t i = 0; i < m.uvSets.size(); ++i, offset += 8) {
        out.offsetStream(6010, 1, 2, stride, offset);
    }
    out.offsetStream(6011, 0, 0, 0, 0);  // vertex colours
    out.offsetStream(6012, 0, 0, 0, 0);  // bone indices
    out.offsetStream(6013, 0, 0, 0, 0);  // bone weights
    out.raw(6015, nullptr, 0);
    out.raw(6016, nullptr, 0);
    out.raw(6017, nullptr, 0);
    out.i32Block(6018, 0);
    out.i32Block(6019, 0);
    out.close(2012);
}

// Case-sensitive, and the name must be longer than the extension, so a bare ".png" fails.
bool hasTextureExtension(const std::string& name) {
    auto endsWith = [&](const char* ext) {
        const std::size_t n = std::strlen(ext);
        return name.size() > n && name.compare(name.size() - n, n, ext) == 0;
    };
    return endsWith(".pvr") || endsWith(".png") || endsWith(".jpg");
}

// Returns an empty string when the scene is fine, otherwise a message naming the first rule that
// fails.
std::string check(const PodScene& s) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
        const PodNode& n = s.nodes[i];
        const std::string which = "node \"" + n.name + "\"";
        if (n.name.empty() || !names.insert(n.name).second) {
            return which + ": names must be unique and not empty";
        }
        std::size_t objects = 0;
        switch (n.kind) {
            case PodNodeKind::Mesh:
                objects = s.meshes.size();
                break;
            case PodNodeKind::Light:
                objects = s.lights.size();
                break;
            case PodNodeKind::Camera:
                objects = s.cameras.size();
                break;
            case PodNodeKind::Other:
                objects = 0;
                break;
        }
        // Other nodes carry no object; writePod writes -1 for them.
        if (n.kind != PodNodeKind::Other &&
            (n.object < 0 || static_cast<std::size_t>(n.object) >= objects)) {
            return which + ": object index out of range";
        }
        // A negative material passes only when there are no materials or noMaterialIndex is -1;
        // writePod then writes noMaterialIndex in its place.
        if (n.material >= static_cast<int>(s.materials.size()) ||
            (n.material < 0 && !s.materials.empty() && s.noMaterialIndex != -1)) {
            return which + ": material index out of range";
        }
        if (n.parent >= static_cast<int>(s.nodes.size())) {
            return which + ": parent index out of range";
        }
        // Any chain longer than the node count must revisit a node. With two nodes parenting each
        // other, steps reaches 2 and the loop is reported.
        int parent = n.parent;
        for (std::size_t steps = 0; parent >= 0; ++steps) {
            if (steps >= s.nodes.size()) {
                return which + ": parent chain loops";
            }
            parent = s.nodes[parent].parent;
        }
    }
    for (std::size_t i = 0; i < s.meshes.size(); ++i) {
        const PodMesh& m = s.meshes[i];
        const std::string which = "mesh " + std::to_string(i);
        const std::size_t vertices = m.positions.size() / 3;
        // The limit matches the 16-bit indices: every index must be below the vertex count.
        if (m.positions.size() % 3 != 0 || vertices > 65535) {
            return which + ": positions must be 3 floats per vertex, at most 65535 vertices";
        }
        if (!m.normals.empty() && m.normals.size() != m.positions.size()) {
            return which + ": one normal per vertex";
        }
        for (const auto& uv : m.uvSets) {
            if (uv.size() != vertices * 2) {
                return which + ": one texture coordinate pair per vertex in every set";
            }
        }
        if (m.indices.size() % 3 != 0) {
            return which + ": indices must form triangles";
        }
        for (std::uint16_t index : m.indices) {
            if (index >= vertices) {
                return which + ": index beyond the vertices";
            }
        }
    }
    std::set<std::string> materialNames;
    for (const PodMaterial& m : s.materials) {
        if (m.name.empty() || !materialNames.insert(m.name).second) {
            return "material \"" + m.name + "\": names must be unique and not empty";
        }
        // A negative texture index passes the check and is written as is.
        if (m.diffuseTexture >= static_cast<int>(s.textures.size())) {
            return "material \"" + m.name + "\": texture index out of range";
        }
    }
    for (const std::string& t : s.textures) {
        if (!platform::isPlainFileName(t) || !hasTextureExtension(t)) {
            return "texture \"" + t + "\": a bare file name ending .pvr, .png or .jpg";
        }
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> writePod(const PodScene& s, std::string* error) {
    const std::string problem = check(s);
    if (!problem.empty()) {
        if (error) {
            *error = problem;
        }
        return {};
    }
    // Nodes in the engine's order: meshes, lights, cameras, then the rest.
    std::vector<int> order;
    for (PodNodeKind kind :
         {PodNodeKind::Mesh, PodNodeKind::Light, PodNodeKind::Camera, PodNodeKind::Other}) {
        for (std::size_t i = 0; i < s.nodes.size(); ++i) {
            if (s.nodes[i].kind == kind) {
                order.push_back(static_cast<int>(i));
            }
        }
    }
    std::vector<int> newIndex(s.nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newIndex[order[i]] = static_cast<int>(i);
    }
    // Needed for block 2006, since mesh nodes come first in the written order.
    std::uint32_t meshNodes = 0;
    for (const PodNode& n : s.nodes) {
        meshNodes += n.kind == PodNodeKind::Mesh;
    }

    Out out;
    out.text(1000, "AB.POD.2.0");
    out.open(1001);
    out.floats(2000, s.background, 3);
    out.floats(2001, s.ambient, 3);
    out.u32Block(2002, static_cast<std::uint32_t>(s.cameras.size()));
    out.u32Block(2003, static_cast<std::uint32_t>(s.lights.size()));
    out.u32Block(2004, static_cast<std::uint32_t>(s.meshes.size()));
    out.u32Block(2005, static_cast<std::uint32_t>(s.nodes.size()));
    out.u32Block(2006, meshNodes);
    out.u32Block(2007, static_cast<std::uint32_t>(s.textures.size()));
    out.u32Block(2008, static_cast<std::uint32_t>(s.materials.size()));
    out.u32Block(2009, s.frames);
    out.u32Block(2016, 0);
    const bool exporter = s.layout == PodLayout::Exporter;
    for (const PodCamera& c : s.cameras) {
        out.open(2010);
        out.i32Block(8000, -1);
        // The field of view goes under 8004 in the exporter layout and under 8001 otherwise.
        out.floats(exporter ? 8004 : 8001, &c.fov, 1);
        out.floats(8002, &c.farPlane, 1);
        out.floats(8003, &c.nearPlane, 1);
        out.close(2010);
    }
    for (const PodLight& l : s.lights) {
        out.open(2011);
        out.i32Block(7000, l.targetIndex);
        out.floats(7001, l.colour, 3);
        out.i32Block(7002, l.kind);
        out.close(2011);
    }
    for (const PodMesh& m : s.meshes) {
        if (exporter) {
            exporterMesh(out, m);
            continue;
        }
        const auto vertices = static_cast<std::uint32_t>(m.positions.size() / 3);
        out.open(2012);
        out.u32Block(6000, vertices);
        out.u32Block(6001, static_cast<std::uint32_t>(m.indices.size() / 3));
        out.u32Block(6002, static_cast<std::uint32_t>(m.uvSets.size()));
        // Standard layout: each stream carries its own data and stride, and normals are left out
        // when absent.
        out.stream(6003, 3, 1, 2, m.indices.data(), m.indices.size() * 2);
        out.stream(6006, 1, 3, 12, m.positions.data(), m.positions.size() * 4);
        if (!m.normals.empty()) {
            out.stream(6007, 1, 3, 12, m.normals.data(), m.normals.size() * 4);
        }
        for (const auto& uv : m.uvSets) {
            out.stream(6010, 1, 2, 8, uv.data(), uv.size() * 4);
        }
        out.close(2012);
    }
    for (int i : order) {
        const PodNode& n = s.nodes[i];
        out.open(2013);
        out.i32Block(5000, n.kind == PodNodeKind::Other ? -1 : n.object);
        out.text(5001, n.name);
        out.i32Block(5002, n.material < 0 ? s.noMaterialIndex : n.material);
        out.i32Block(5003, n.parent < 0 ? -1 : newIndex[n.parent]);
        // x, y and z are negated and w kept, which for a unit quaternion is the inverse turn.
        const float conjugate[4] = {-n.rotation[0], -n.rotation[1], -n.rotation[2], n.rotation[3]};
        if (exporter) {
            // One value per track: scale, then an identity stretch turn.
            const float scale[7] = {n.scale[0], n.scale[1], n.scale[2], 0, 0, 0, 1};
            out.floats(5007, n.position, 3);
            out.floats(5008, conjugate, 4);
            out.floats(5009, scale, 7);
        } else {
            out.floats(5004, n.position, 3);
            out.floats(5005, conjugate, 4);
            out.floats(5006, n.scale, 3);
        }
        out.close(2013);
    }
    for (const std::string& t : s.textures) {
        out.open(2014);
        out.text(4000, t);
        out.close(2014);
    }
    for (const PodMaterial& m : s.materials) {
        out.open(2015);
        out.text(3000, m.name);
        out.i32Block(3001, m.diffuseTexture);
        out.floats(3002, &m.opacity, 1);
        out.floats(3003, m.ambient, 3);
        out.floats(3004, m.diffuse, 3);
        out.floats(3005, m.specular, 3);
        out.floats(3006, &m.shininess, 1);
        out.close(2015);
    }
    // Closes the scene block opened after the version string; nothing may follow it.
    out.close(1001);
    return std::move(out.bytes);
}

// Linear search: adding "a.png", "b.png", "a.png" returns 0, 1, 0, so a file is listed only once.
int podTexture(PodScene& scene, const std::string& file) {
    const auto it = std::find(scene.textures.begin(), scene.textures.end(), file);
    if (it != scene.textures.end()) {
        return int(it - scene.textures.begin());
    }
    scene.textures.push_back(file);
    return int(scene.textures.size() - 1);
}

bool writePodFile(const PodScene& scene, const std::string& path, std::string* error) {
    const std::vector<std::uint8_t> bytes = writePod(scene, error);
    // A scene that passes check always yields bytes (the version block at least), so empty means
    // check failed and error already holds its message.
    if (bytes.empty()) {
        return false;
    }
    if (!platform::writeFileAtomically(path, bytes.data(), bytes.size())) {
        if (error) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

}  // namespace bundle
