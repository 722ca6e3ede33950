#include "engine3d/M3DCPODScene.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine3d/CSourceStream.h"

namespace {

constexpr unsigned kEndBit = 0x80000000u;
constexpr unsigned kSceneEnd = 1001u | kEndBit;
// The smallest record block: its opening and closing markers.
constexpr unsigned kSmallestRecord = 16;

std::string tagText(unsigned tag) {
    return (tag & kEndBit) ? "end of " + std::to_string(tag & ~kEndBit) : std::to_string(tag);
}

// One stream of a mesh as read, for the checks at the mesh end.
struct StreamRead {
    CPODData* data;
    const char* what;
    unsigned size;
    bool isOffset;
    unsigned offset;
};

// count elements of size bytes, stride bytes apart, packed into out; the common sizes get
// fixed-size copies the compiler turns into moves.
template <std::size_t N>
void copyElements(unsigned char* out, const unsigned char* in, std::size_t stride,
                  std::uint64_t count) {
    for (std::uint64_t v = 0; v < count; ++v) {
        std::memcpy(out + v * N, in + v * stride, N);
    }
}

void copyStrided(unsigned char* out, const unsigned char* in, std::size_t stride,
                 std::size_t size, std::uint64_t count) {
    switch (size) {
        case 4:
            return copyElements<4>(out, in, stride, count);
        case 8:
            return copyElements<8>(out, in, stride, count);
        case 12:
            return copyElements<12>(out, in, stride, count);
        case 16:
            return copyElements<16>(out, in, stride, count);
        default:
            for (std::uint64_t v = 0; v < count; ++v) {
                std::memcpy(out + v * size, in + v * stride, size);
            }
    }
}

class PodReader {
  public:
    PodReader(CStreamResource& s, SPODScene& scene) : m_s(s), m_scene(scene) {}

    std::string error;

    bool fail(const std::string& message) {
        if (error.empty()) {
            error = message;
        }
        return false;
    }

    bool marker(unsigned& tag, unsigned& length, const char* where) {
        if (!m_s.ReadMarker(tag, length)) {
            return fail(std::string("the data ends inside ") + where);
        }
        return true;
    }

    bool skip(unsigned tag, unsigned length) {
        if (!m_s.Skip(length)) {
            return fail("block " + tagText(tag) + " runs past the end of the data");
        }
        return true;
    }

    // A value block of the table's length.
    bool value(void* dst, unsigned expected, unsigned tag, unsigned length) {
        if (length != expected) {
            return fail("block " + std::to_string(tag) + " has length " + std::to_string(length) +
                        " instead of " + std::to_string(expected));
        }
        if (!m_s.Read(dst, expected)) {
            return fail("block " + std::to_string(tag) + " runs past the end of the data");
        }
        return true;
    }

    template <typename T>
    bool array(T*& p, unsigned* size, unsigned tag, unsigned length) {
        delete[] p;
        p = nullptr;
        if (size) {
            *size = 0;
        }
        if (!m_s.ReadAfterAlloc(p, length)) {
            return fail("block " + std::to_string(tag) + " runs past the end of the data");
        }
        if (size) {
            *size = length;
        }
        return true;
    }

    bool text(char*& p, unsigned tag, unsigned length) {
        delete[] p;
        p = nullptr;
        if (!m_s.ReadText(p, length)) {
            return fail("block " + std::to_string(tag) + " runs past the end of the data");
        }
        return true;
    }

    // A record count; its array is made here, sized by the bytes that could hold the records.
    template <typename R>
    bool count(unsigned& n, R*& records, bool& seen, bool alwaysCreate, unsigned tag,
               unsigned length, const char* what) {
        if (seen) {
            return fail(std::string("the ") + what + " count is given twice");
        }
        seen = true;
        if (!value(&n, 4, tag, length)) {
            return false;
        }
        if (n > m_s.Remaining() / kSmallestRecord) {
            return fail(std::string("the ") + what + " count " + std::to_string(n) +
                        " does not fit in the file");
        }
        if (n > 0 || alwaysCreate) {
            records = new (std::nothrow) R[n]();
            if (!records) {
                return fail(std::string("no memory for the ") + what + " records");
            }
        }
        return true;
    }

    template <typename R>
    R* nextRecord(R* records, unsigned n, unsigned& counter, const char* what) {
        if (!records || counter >= n) {
            fail(std::string("more ") + what + " records than counted, or before the count");
            return nullptr;
        }
        return &records[counter++];
    }

    bool scene();

  private:
    bool camera(SPODCamera& c);
    bool light(SPODLight& l);
    bool texture(SPODTexture& t);
    bool material(SPODMaterial& m);
    bool node(SPODNode& n);
    bool mesh(SPODMesh& m);
    bool stream(std::vector<StreamRead>& streams, CPODData& data, const char* what, unsigned tag,
                bool validData);
    bool finishMesh(SPODMesh& m, std::vector<StreamRead>& streams, const unsigned char* block,
                    std::uint64_t blockSize);

    CStreamResource& m_s;
    SPODScene& m_scene;
};

bool PodReader::scene() {
    unsigned cameras = 0, lights = 0, meshes = 0, nodes = 0, textures = 0, materials = 0;
    bool seenCamera = false, seenLight = false, seenMesh = false, seenNode = false,
         seenTexture = false, seenMaterial = false;
    SPODScene& s = m_scene;
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "the scene")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case kSceneEnd:
                if (cameras != s.nNumCamera || lights != s.nNumLight || meshes != s.nNumMesh ||
                    nodes != s.nNumNode || textures != s.nNumTexture ||
                    materials != s.nNumMaterial) {
                    return fail("the scene holds other numbers of records than it counts");
                }
                if (!seenNode) {
                    return fail("the scene has no node count");
                }
                return true;
            case 2000:
                ok = value(s.pfColourBackground, 12, tag, length);
                break;
            case 2001:
                ok = value(s.pfColourAmbient, 12, tag, length);
                break;
            case 2002:
                ok = count(s.nNumCamera, s.pCamera, seenCamera, false, tag, length, "camera");
                break;
            case 2003:
                ok = count(s.nNumLight, s.pLight, seenLight, false, tag, length, "light");
                break;
            case 2004:
                ok = count(s.nNumMesh, s.pMesh, seenMesh, false, tag, length, "mesh");
                break;
            case 2005:
                ok = count(s.nNumNode, s.pNode, seenNode, true, tag, length, "node");
                break;
            case 2006:
                ok = value(&s.nNumMeshNode, 4, tag, length);
                break;
            case 2007:
                ok = count(s.nNumTexture, s.pTexture, seenTexture, false, tag, length, "texture");
                break;
            case 2008:
                ok = count(s.nNumMaterial, s.pMaterial, seenMaterial, false, tag, length,
                           "material");
                break;
            case 2009:
                ok = value(&s.nNumFrame, 4, tag, length);
                break;
            case 2016:
                ok = value(&s.nFlags, 4, tag, length);
                break;
            case 2010: {
                SPODCamera* r = nextRecord(s.pCamera, s.nNumCamera, cameras, "camera");
                ok = r && camera(*r);
                break;
            }
            case 2011: {
                SPODLight* r = nextRecord(s.pLight, s.nNumLight, lights, "light");
                ok = r && light(*r);
                break;
            }
            case 2012: {
                SPODMesh* r = nextRecord(s.pMesh, s.nNumMesh, meshes, "mesh");
                ok = r && mesh(*r);
                break;
            }
            case 2013: {
                SPODNode* r = nextRecord(s.pNode, s.nNumNode, nodes, "node");
                ok = r && node(*r);
                break;
            }
            case 2014: {
                SPODTexture* r = nextRecord(s.pTexture, s.nNumTexture, textures, "texture");
                ok = r && texture(*r);
                break;
            }
            case 2015: {
                SPODMaterial* r = nextRecord(s.pMaterial, s.nNumMaterial, materials, "material");
                ok = r && material(*r);
                break;
            }
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::camera(SPODCamera& c) {
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a camera")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case 2010u | kEndBit:
                return true;
            case 8000:
                ok = value(&c.nIdxTarget, 4, tag, length);
                break;
            case 8001:
                ok = value(&c.fFOV, 4, tag, length);
                break;
            case 8002:
                ok = value(&c.fFar, 4, tag, length);
                break;
            case 8003:
                ok = value(&c.fNear, 4, tag, length);
                break;
            case 8004:
                ok = array(c.pfAnimFOV, &c.nAnimFOVSize, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::light(SPODLight& l) {
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a light")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case 2011u | kEndBit:
                return true;
            case 7000:
                ok = value(&l.nIdxTarget, 4, tag, length);
                break;
            case 7001:
                ok = value(l.pfColour, 12, tag, length);
                break;
            case 7002:
                ok = value(&l.eType, 4, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::texture(SPODTexture& t) {
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a texture")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case 2014u | kEndBit:
                return true;
            case 4000:
                ok = text(t.pszName, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::material(SPODMaterial& m) {
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a material")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case 2015u | kEndBit:
                return true;
            case 3000:
                ok = text(m.pszName, tag, length);
                break;
            case 3001:
                ok = value(&m.nIdxTexDiffuse, 4, tag, length);
                break;
            case 3002:
                ok = value(&m.fMatOpacity, 4, tag, length);
                break;
            case 3003:
                ok = value(m.pfMatAmbient, 12, tag, length);
                break;
            case 3004:
                ok = value(m.pfMatDiffuse, 12, tag, length);
                break;
            case 3005:
                ok = value(m.pfMatSpecular, 12, tag, length);
                break;
            case 3006:
                ok = value(&m.fMatShininess, 4, tag, length);
                break;
            case 3007:
                ok = text(m.pszEffectFile, tag, length);
                break;
            case 3008:
                ok = text(m.pszEffectName, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::node(SPODNode& n) {
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a node")) {
            return false;
        }
        bool ok = true;
        switch (tag) {
            case 2013u | kEndBit:
                return true;
            case 5000:
                ok = value(&n.nIdx, 4, tag, length);
                break;
            case 5001:
                ok = text(n.pszName, tag, length);
                break;
            case 5002:
                ok = value(&n.nIdxMaterial, 4, tag, length);
                break;
            case 5003:
                ok = value(&n.nIdxParent, 4, tag, length);
                break;
            case 5004:
                ok = value(n.pfPosition, 12, tag, length);
                break;
            case 5005:
                ok = value(n.pfRotation, 16, tag, length);
                break;
            case 5006:
                ok = value(n.pfScale, 12, tag, length);
                break;
            case 5007:
                ok = array(n.pfAnimPosition, &n.nAnimPositionSize, tag, length);
                break;
            case 5008:
                ok = array(n.pfAnimRotation, &n.nAnimRotationSize, tag, length);
                break;
            case 5009:
                ok = array(n.pfAnimScale, &n.nAnimScaleSize, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::stream(std::vector<StreamRead>& streams, CPODData& data, const char* what,
                       unsigned tag, bool validData) {
    StreamRead read{&data, what, 0, !validData, 0};
    if (!ReadCPODData(data, m_s, tag, validData, &read.offset, &read.size)) {
        return fail(std::string("the ") + what + " stream is broken or cut short");
    }
    for (StreamRead& earlier : streams) {
        if (earlier.data == &data) {
            earlier = read;
            return true;
        }
    }
    streams.push_back(read);
    return true;
}

bool PodReader::mesh(SPODMesh& m) {
    std::vector<StreamRead> streams;
    unsigned uvSets = 0;
    bool seenUVCount = false;
    // The interleaved block where it lies in the source: streams are copied out of it directly.
    const unsigned char* block = nullptr;
    unsigned blockSize = 0;
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!marker(tag, length, "a mesh")) {
            return false;
        }
        const bool validData = m.pInterleaved == nullptr && block == nullptr;
        bool ok = true;
        switch (tag) {
            case 2012u | kEndBit:
                if (uvSets != m.nNumUVW) {
                    return fail("a mesh holds " + std::to_string(uvSets) +
                                " texture-coordinate sets but counts " + std::to_string(m.nNumUVW));
                }
                return m.pInterleaved ? finishMesh(m, streams, m.pInterleaved, m.nInterleavedSize)
                                      : finishMesh(m, streams, block, blockSize);
            case 6000:
                ok = value(&m.nNumVertex, 4, tag, length);
                break;
            case 6001:
                ok = value(&m.nNumFaces, 4, tag, length);
                break;
            case 6002:
                ok = count(m.nNumUVW, m.psUVW, seenUVCount, false, tag, length,
                           "texture-coordinate set");
                break;
            case 6003:
                ok = stream(streams, m.sFaces, "face", tag, true);
                break;
            case 6004:
                ok = array(m.pnStripLength, &m.nStripLengthSize, tag, length);
                break;
            case 6005:
                ok = value(&m.nNumStrips, 4, tag, length);
                break;
            case 6006:
                ok = stream(streams, m.sVertex, "position", tag, validData);
                break;
            case 6007:
                ok = stream(streams, m.sNormals, "normal", tag, validData);
                break;
            case 6008:
                ok = stream(streams, m.sTangents, "tangent", tag, validData);
                break;
            case 6009:
                ok = stream(streams, m.sBinormals, "binormal", tag, validData);
                break;
            case 6010: {
                CPODData* set = nextRecord(m.psUVW, m.nNumUVW, uvSets, "texture-coordinate set");
                ok = set && stream(streams, *set, "texture-coordinate", tag, validData);
                break;
            }
            case 6011:
                ok = stream(streams, m.sVtxColours, "vertex colour", tag, validData);
                break;
            case 6012:
                ok = stream(streams, m.sBoneIdx, "bone index", tag, validData);
                break;
            case 6013:
                ok = stream(streams, m.sBoneWeight, "bone weight", tag, validData);
                break;
            case 6014:
                if (!validData) {
                    return fail("a mesh has two interleaved blocks");
                }
                if (const unsigned char* at = m_s.Peek(length)) {
                    block = at;
                    blockSize = length;
                    ok = skip(tag, length);
                } else {
                    ok = array(m.pInterleaved, &m.nInterleavedSize, tag, length);
                }
                break;
            case 6015:
                ok = array(m.pnBatchBoneList, &m.nBatchBoneListSize, tag, length);
                break;
            case 6016:
                ok = array(m.pnBatchBoneCnt, &m.nBatchBoneCntSize, tag, length);
                break;
            case 6017:
                ok = array(m.pnBatchOffset, &m.nBatchOffsetSize, tag, length);
                break;
            case 6018:
                ok = value(&m.nBatchBoneMax, 4, tag, length);
                break;
            case 6019:
                ok = value(&m.nNumBatches, 4, tag, length);
                break;
            default:
                ok = skip(tag, length);
                break;
        }
        if (!ok) {
            return false;
        }
    }
}

bool PodReader::finishMesh(SPODMesh& m, std::vector<StreamRead>& streams,
                           const unsigned char* block, std::uint64_t blockSize) {
    const std::uint64_t vertices = m.nNumVertex;
    for (StreamRead& s : streams) {
        CPODData& d = *s.data;
        const std::string what = std::string("the ") + s.what + " stream";
        if (d.pData == nullptr && !s.isOffset) {
            continue;
        }
        if (s.isOffset && d.n == 0) {
            // Exporters list unused streams with no components: an absent stream.
            d.nStride = 0;
            s.isOffset = false;
            continue;
        }
        if (s.isOffset) {
            // Copy the stream's values out of the interleaved block.
            const std::uint64_t element = std::uint64_t{PODDataTypeSize(d.eType)} * d.n;
            if (element == 0 || element > d.nStride) {
                return fail(what + " has an unknown type or a stride smaller than its values");
            }
            if (vertices == 0) {
                continue;
            }
            const std::uint64_t end = s.offset + (vertices - 1) * d.nStride + element;
            if (end > blockSize) {
                return fail(what + " lies outside the interleaved block");
            }
            auto* copy = new (std::nothrow) unsigned char[vertices * element];
            if (!copy) {
                return fail("no memory for " + what);
            }
            copyStrided(copy, block + s.offset, d.nStride, element, vertices);
            d.pData = copy;
            d.nStride = static_cast<unsigned>(element);
            s.size = static_cast<unsigned>(vertices * element);
            s.isOffset = false;
            continue;
        }
        if (&d == &m.sFaces) {
            continue;
        }
        if (std::uint64_t{d.nStride} * vertices > s.size) {
            return fail(what + " holds " + std::to_string(s.size) + " bytes, fewer than " +
                        std::to_string(m.nNumVertex) + " vertices need");
        }
    }

    if (m.nNumStrips > 0) {
        return fail("a mesh uses triangle strips, which the engine does not draw");
    }
    if (m.nNumFaces > 0) {
        unsigned faceBytes = 0;
        for (const StreamRead& s : streams) {
            if (s.data == &m.sFaces) {
                faceBytes = s.size;
            }
        }
        if (m.sFaces.eType != EPODDataUnsignedShort) {
            return fail("a mesh's faces are not 16-bit indices");
        }
        if (std::uint64_t{m.nNumFaces} * 6 > faceBytes || !m.sFaces.pData) {
            return fail("a mesh's face stream holds fewer bytes than its faces need");
        }
        for (std::uint64_t i = 0; i < std::uint64_t{m.nNumFaces} * 3; ++i) {
            std::uint16_t index;
            std::memcpy(&index, m.sFaces.pData + i * 2, 2);
            if (index >= m.nNumVertex) {
                return fail("a mesh's face uses vertex " + std::to_string(index) + " of " +
                            std::to_string(m.nNumVertex));
            }
        }
    }
    if (m.nNumVertex > 0) {
        if (!m.sVertex.pData || m.sVertex.eType != EPODDataFloat || m.sVertex.n != 3 ||
            m.sVertex.nStride != 12) {
            return fail("a mesh's positions are not three floats per vertex");
        }
        if (m.sNormals.pData &&
            (m.sNormals.eType != EPODDataFloat || m.sNormals.n != 3 || m.sNormals.nStride < 12)) {
            return fail("a mesh's normals are not three floats per vertex");
        }
        for (unsigned i = 0; i < m.nNumUVW; ++i) {
            const CPODData& uv = m.psUVW[i];
            if (uv.pData && (uv.eType != EPODDataFloat || uv.n < 2 || uv.nStride < 8)) {
                return fail("a mesh's texture coordinates are not two floats per vertex");
            }
        }
    }
    if (m.pnBatchBoneCnt) {
        const int first = m.pnBatchBoneCnt[0];
        if (first < 0 || std::uint64_t(first) * 4 > m.nBatchBoneListSize) {
            return fail("a mesh's first bone batch is larger than its bone list");
        }
    }
    return true;
}

const char kVersion[11] = {'A', 'B', '.', 'P', 'O', 'D', '.', '2', '.', '0', '\0'};

bool indexOk(int index, unsigned count) {
    return index < 0 || static_cast<unsigned>(index) < count;
}

// What exporters leave that the engine reads as the plain form: a track of one value (position,
// rotation, scale, field of view) is the static value for every frame, whatever the frame
// count; a node's material index means nothing in a scene without materials; a light's target
// index to a node the file does not hold is no target (lights find targets by name).
void takeExporterForms(SPODScene& s) {
    auto fold = [](float*& track, unsigned& size, float* value, unsigned bytes,
                   unsigned trackBytes) {
        if (track && size == trackBytes) {
            std::memcpy(value, track, bytes);
            delete[] track;
            track = nullptr;
            size = 0;
        }
    };
    for (unsigned i = 0; i < s.nNumNode; ++i) {
        SPODNode& n = s.pNode[i];
        fold(n.pfAnimPosition, n.nAnimPositionSize, n.pfPosition, 12, 12);
        fold(n.pfAnimRotation, n.nAnimRotationSize, n.pfRotation, 16, 16);
        fold(n.pfAnimScale, n.nAnimScaleSize, n.pfScale, 12, 28);
        if (s.nNumMaterial == 0) {
            n.nIdxMaterial = -1;
        }
    }
    for (unsigned i = 0; i < s.nNumCamera; ++i) {
        SPODCamera& c = s.pCamera[i];
        fold(c.pfAnimFOV, c.nAnimFOVSize, &c.fFOV, 4, 4);
    }
    for (unsigned i = 0; i < s.nNumLight; ++i) {
        SPODLight& l = s.pLight[i];
        if (l.nIdxTarget >= 0 && static_cast<unsigned>(l.nIdxTarget) >= s.nNumNode) {
            l.nIdxTarget = -1;
        }
    }
}

// Cross-record checks of a scene read whole.
std::string validate(const SPODScene& s) {
    if (s.nNumMeshNode > s.nNumNode ||
        std::uint64_t{s.nNumMeshNode} + s.nNumLight + s.nNumCamera > s.nNumNode) {
        return "the scene has fewer nodes than mesh, light and camera nodes";
    }
    for (unsigned i = 0; i < s.nNumNode; ++i) {
        const SPODNode& n = s.pNode[i];
        const std::string which = "node " + std::to_string(i);
        unsigned objects = 0;
        if (i < s.nNumMeshNode) {
            objects = s.nNumMesh;
        } else if (i < s.nNumMeshNode + s.nNumLight) {
            objects = s.nNumLight;
        } else if (i < s.nNumMeshNode + s.nNumLight + s.nNumCamera) {
            objects = s.nNumCamera;
        }
        const bool objectNode = i < s.nNumMeshNode + s.nNumLight + s.nNumCamera;
        if (objectNode && (n.nIdx < 0 || static_cast<unsigned>(n.nIdx) >= objects)) {
            return which + " refers to object " + std::to_string(n.nIdx) + " of " +
                   std::to_string(objects);
        }
        if (!indexOk(n.nIdxMaterial, s.nNumMaterial)) {
            return which + " refers to a missing material";
        }
        if (!indexOk(n.nIdxParent, s.nNumNode)) {
            return which + " refers to a missing parent";
        }
        // A parent chain longer than the node count loops.
        int parent = n.nIdxParent;
        for (unsigned steps = 0; parent >= 0; ++steps) {
            if (steps >= s.nNumNode) {
                return which + " is its own ancestor";
            }
            if (static_cast<unsigned>(parent) >= s.nNumNode) {
                return which + " has an ancestor with a missing parent";
            }
            parent = s.pNode[parent].nIdxParent;
        }
        const std::uint64_t frames = s.nNumFrame;
        if ((n.pfAnimPosition && n.nAnimPositionSize < frames * 12) ||
            (n.pfAnimRotation && n.nAnimRotationSize < frames * 16) ||
            (n.pfAnimScale && n.nAnimScaleSize < frames * 28) ||
            ((n.pfAnimPosition || n.pfAnimRotation || n.pfAnimScale) && frames == 0)) {
            return which + " has an animation track shorter than the frames";
        }
    }
    for (unsigned i = 0; i < s.nNumCamera; ++i) {
        if (!indexOk(s.pCamera[i].nIdxTarget, s.nNumNode)) {
            return "camera " + std::to_string(i) + " targets a missing node";
        }
        if (s.pCamera[i].pfAnimFOV && s.pCamera[i].nAnimFOVSize < std::uint64_t{s.nNumFrame} * 4) {
            return "camera " + std::to_string(i) + " has a track shorter than the frames";
        }
    }
    for (unsigned i = 0; i < s.nNumLight; ++i) {
        if (!indexOk(s.pLight[i].nIdxTarget, s.nNumNode)) {
            return "light " + std::to_string(i) + " targets a missing node";
        }
    }
    for (unsigned i = 0; i < s.nNumMaterial; ++i) {
        if (!indexOk(s.pMaterial[i].nIdxTexDiffuse, s.nNumTexture)) {
            return "material " + std::to_string(i) + " refers to a missing texture";
        }
    }
    return {};
}

void freeData(CPODData& d) {
    delete[] d.pData;
    d = CPODData{};
}

void freeMesh(SPODMesh& m) {
    freeData(m.sFaces);
    freeData(m.sVertex);
    freeData(m.sNormals);
    freeData(m.sTangents);
    freeData(m.sBinormals);
    for (unsigned i = 0; m.psUVW && i < m.nNumUVW; ++i) {
        freeData(m.psUVW[i]);
    }
    delete[] m.psUVW;
    freeData(m.sVtxColours);
    freeData(m.sBoneIdx);
    freeData(m.sBoneWeight);
    delete[] m.pnStripLength;
    delete[] m.pInterleaved;
    delete[] m.pnBatchBoneList;
    delete[] m.pnBatchBoneCnt;
    delete[] m.pnBatchOffset;
    m = SPODMesh{};
}

// Frame i and i + 1 of a track, clamped to the last frame.
unsigned nextFrame(unsigned frame, unsigned frames) {
    return frame + 1 < frames ? frame + 1 : frame;
}

}  // namespace

unsigned PODDataTypeSize(int eType) {
    switch (eType) {
        case EPODDataFloat:
        case EPODDataInt:
        case EPODDataRGBA:
        case EPODDataARGB:
        case EPODDataD3DCOLOR:
        case EPODDataUBYTE4:
        case EPODDataDEC3N:
        case EPODDataFixed16_16:
        case EPODDataUnsignedInt:
            return 4;
        case EPODDataUnsignedShort:
        case EPODDataShort:
        case EPODDataShortNorm:
        case EPODDataUnsignedShortNorm:
            return 2;
        case EPODDataUnsignedByte:
        case EPODDataByte:
        case EPODDataByteNorm:
        case EPODDataUnsignedByteNorm:
            return 1;
        default:
            return 0;
    }
}

bool ReadCPODData(CPODData& data, CStreamResource& src, unsigned tag, bool validData,
                  unsigned* offset, unsigned* size) {
    delete[] data.pData;
    data.pData = nullptr;
    if (size) {
        *size = 0;
    }
    for (;;) {
        unsigned t = 0, length = 0;
        if (!src.ReadMarker(t, length)) {
            return false;
        }
        if (t == (tag | kEndBit)) {
            return true;
        }
        switch (t) {
            case 9000:
                if (length != 4 || !src.Read(&data.eType, 4)) {
                    return false;
                }
                break;
            case 9001:
                if (length != 4 || !src.Read(&data.n, 4)) {
                    return false;
                }
                break;
            case 9002:
                if (length != 4 || !src.Read(&data.nStride, 4)) {
                    return false;
                }
                break;
            case 9003:
                if (validData) {
                    delete[] data.pData;
                    data.pData = nullptr;
                    if (!src.ReadAfterAlloc(data.pData, length)) {
                        return false;
                    }
                    if (size) {
                        *size = length;
                    }
                } else {
                    unsigned at = 0;
                    if (length != 4 || !src.Read(&at, 4)) {
                        return false;
                    }
                    if (offset) {
                        *offset = at;
                    }
                }
                break;
            default:
                if (!src.Skip(length)) {
                    return false;
                }
                break;
        }
    }
}

void M3DFixedToFloat(float* out, const int* in, unsigned count) {
    if (!out || !in) {
        return;
    }
    for (unsigned i = count; i-- > 0;) {
        int fixed;
        std::memcpy(&fixed, in + i, 4);
        const float value = static_cast<float>(fixed) * (1.0f / 65536.0f);
        std::memcpy(out + i, &value, 4);
    }
}

void M3DFloatToFixed(int* out, const float* in, unsigned count) {
    if (!out || !in) {
        return;
    }
    for (unsigned i = count; i-- > 0;) {
        float value;
        std::memcpy(&value, in + i, 4);
        const int fixed = static_cast<int>(value * 65536.0f);
        std::memcpy(out + i, &fixed, 4);
    }
}

void M3DModelPODToggleFixedPoint(SPODScene& s) {
    const bool toFloat = (s.nFlags & 1) != 0;
    auto convert = [toFloat](float* values, unsigned count) {
        if (toFloat) {
            M3DFixedToFloat(values, reinterpret_cast<int*>(values), count);
        } else {
            M3DFloatToFixed(reinterpret_cast<int*>(values), values, count);
        }
    };
    for (unsigned i = 0; i < s.nNumCamera; ++i) {
        SPODCamera& c = s.pCamera[i];
        convert(&c.fFOV, 1);
        convert(&c.fFar, 1);
        convert(&c.fNear, 1);
        convert(c.pfAnimFOV, s.nNumFrame);
    }
    for (unsigned i = 0; i < s.nNumLight; ++i) {
        convert(s.pLight[i].pfColour, 3);
    }
    for (unsigned i = 0; i < s.nNumNode; ++i) {
        SPODNode& n = s.pNode[i];
        convert(n.pfPosition, 3);
        convert(n.pfRotation, 4);
        convert(n.pfScale, 3);
        convert(n.pfAnimPosition, 3 * s.nNumFrame);
        convert(n.pfAnimRotation, 4 * s.nNumFrame);
        convert(n.pfAnimScale, 7 * s.nNumFrame);
    }
    for (unsigned i = 0; i < s.nNumMaterial; ++i) {
        SPODMaterial& m = s.pMaterial[i];
        convert(&m.fMatOpacity, 1);
        convert(m.pfMatAmbient, 3);
        convert(m.pfMatDiffuse, 3);
        convert(m.pfMatSpecular, 3);
        convert(&m.fMatShininess, 1);
    }
    convert(s.pfColourBackground, 3);
    convert(s.pfColourAmbient, 3);
    s.nFlags ^= 1;
}

M3DCPODScene::~M3DCPODScene() {
    Destroy();
}

int M3DCPODScene::ReadFromFile(const char* fileName, char* exportOptions, unsigned long size) {
    CSourceStream stream;
    if (!stream.Init(fileName)) {
        m_strError = "the file cannot be read";
        return 0;
    }
    return read(stream, exportOptions, size);
}

int M3DCPODScene::ReadFromMemory(const void* data, std::size_t length, char* exportOptions,
                                 unsigned long size) {
    CSourceStream stream;
    if (!stream.InitFromMemory(data, length)) {
        m_strError = "the data is too large";
        return 0;
    }
    return read(stream, exportOptions, size);
}

int M3DCPODScene::read(CSourceStream& stream, char* exportOptions, unsigned long size) {
    Destroy();
    m_strError.clear();
    PodReader reader(stream, *this);
    bool versionSeen = false;
    bool sceneRead = false;
    bool ok = true;
    unsigned tag = 0, length = 0;
    while (ok && stream.ReadMarker(tag, length)) {
        if (tag == 1000) {
            char version[11];
            if (length != 11 || !stream.Read(version, 11) ||
                std::memcmp(version, kVersion, 11) != 0) {
                ok = reader.fail("the version block is not \"AB.POD.2.0\"");
            }
            versionSeen = true;
        } else if (tag == 1001) {
            if (exportOptions) {
                continue;  // entered: its blocks arrive here and are skipped
            }
            if (sceneRead) {
                ok = reader.fail("the file holds two scenes");
            } else {
                ok = reader.scene();
                sceneRead = ok;
            }
        } else if (tag == 1002 && exportOptions) {
            const unsigned copy = static_cast<unsigned>(length < size ? length : size);
            if (!stream.Read(exportOptions, copy)) {
                ok = reader.fail("the export options run past the end of the data");
                break;
            }
            Destroy();
            return InitImpl();
        } else if (tag == kSceneEnd) {
            break;
        } else {
            ok = reader.skip(tag, length);
        }
    }
    if (ok && exportOptions) {
        ok = reader.fail("the file has no export options");
    }
    if (ok && !versionSeen) {
        ok = reader.fail("the file has no version block");
    }
    if (ok && !sceneRead) {
        ok = reader.fail("the file has no scene");
    }
    if (ok) {
        takeExporterForms(*this);
        const std::string problem = validate(*this);
        if (!problem.empty()) {
            ok = reader.fail(problem);
        }
    }
    if (ok && (nFlags & 1)) {
        M3DModelPODToggleFixedPoint(*this);
    }
    if (ok && !InitImpl()) {
        ok = reader.fail("no memory for the frame cache");
    }
    if (!ok) {
        Destroy();
        m_strError = reader.error;
        return 0;
    }
    return 1;
}

int M3DCPODScene::InitImpl() {
    try {
        m_pfCache.assign(nNumNode, 0.0f);
        m_pWmCache.assign(nNumNode, MATRIXf{});
        m_pWmZeroCache.assign(nNumNode, MATRIXf{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_bCache = true;
    FlushCache();
    return 1;
}

void M3DCPODScene::FlushCache() {
    m_fFrame = 0.0f;
    m_fBlend = 0.0f;
    m_nFrame = 0;
    for (unsigned i = 0; i < nNumNode && i < m_pWmZeroCache.size(); ++i) {
        GetWorldMatrixNoCache(m_pWmZeroCache[i], pNode[i]);
        m_pWmCache[i] = m_pWmZeroCache[i];
        m_pfCache[i] = 0.0f;
    }
}

void M3DCPODScene::GetTranslationMatrix(MATRIXf& out, const SPODNode& node) const {
    _VECTOR3f p(node.pfPosition[0], node.pfPosition[1], node.pfPosition[2]);
    if (node.pfAnimPosition && nNumFrame > 0) {
        const unsigned i = static_cast<unsigned>(m_nFrame), j = nextFrame(i, nNumFrame);
        const float* a = node.pfAnimPosition + 3 * i;
        const float* b = node.pfAnimPosition + 3 * j;
        MatrixVec3LerpF(p, _VECTOR3f(a[0], a[1], a[2]), _VECTOR3f(b[0], b[1], b[2]), m_fBlend);
    }
    MatrixTranslationF(out, p.x, p.y, p.z);
}

void M3DCPODScene::GetRotationMatrix(MATRIXf& out, const SPODNode& node) const {
    QUATERNIONf q{node.pfRotation[0], node.pfRotation[1], node.pfRotation[2], node.pfRotation[3]};
    if (node.pfAnimRotation && nNumFrame > 0) {
        const unsigned i = static_cast<unsigned>(m_nFrame), j = nextFrame(i, nNumFrame);
        const float* a = node.pfAnimRotation + 4 * i;
        const float* b = node.pfAnimRotation + 4 * j;
        MatrixQuaternionSlerpF(q, QUATERNIONf{a[0], a[1], a[2], a[3]},
                               QUATERNIONf{b[0], b[1], b[2], b[3]}, m_fBlend);
    }
    MatrixRotationQuaternionF(out, q);
}

void M3DCPODScene::GetScalingMatrix(MATRIXf& out, const SPODNode& node) const {
    _VECTOR3f s(node.pfScale[0], node.pfScale[1], node.pfScale[2]);
    if (node.pfAnimScale && nNumFrame > 0) {
        const unsigned i = static_cast<unsigned>(m_nFrame), j = nextFrame(i, nNumFrame);
        const float* a = node.pfAnimScale + 7 * i;
        const float* b = node.pfAnimScale + 7 * j;
        MatrixVec3LerpF(s, _VECTOR3f(a[0], a[1], a[2]), _VECTOR3f(b[0], b[1], b[2]), m_fBlend);
    }
    MatrixScalingF(out, s.x, s.y, s.z);
}

void M3DCPODScene::GetWorldMatrixNoCache(MATRIXf& out, const SPODNode& node) const {
    MATRIXf piece;
    GetScalingMatrix(out, node);
    GetRotationMatrix(piece, node);
    MatrixMultiplyF(out, out, piece);
    GetTranslationMatrix(piece, node);
    MatrixMultiplyF(out, out, piece);
    // Up the parents; the step bound guards against a loop in an unchecked scene.
    int parent = node.nIdxParent;
    for (unsigned steps = 0;
         parent >= 0 && static_cast<unsigned>(parent) < nNumNode && steps < nNumNode; ++steps) {
        const SPODNode& p = pNode[parent];
        MATRIXf local, part;
        GetScalingMatrix(local, p);
        GetRotationMatrix(part, p);
        MatrixMultiplyF(local, local, part);
        GetTranslationMatrix(part, p);
        MatrixMultiplyF(local, local, part);
        MatrixMultiplyF(out, out, local);
        parent = p.nIdxParent;
    }
}

void M3DCPODScene::Destroy() {
    for (unsigned i = 0; pCamera && i < nNumCamera; ++i) {
        delete[] pCamera[i].pfAnimFOV;
    }
    delete[] pCamera;
    delete[] pLight;
    for (unsigned i = 0; pMesh && i < nNumMesh; ++i) {
        freeMesh(pMesh[i]);
    }
    delete[] pMesh;
    for (unsigned i = 0; pNode && i < nNumNode; ++i) {
        SPODNode& n = pNode[i];
        delete[] n.pszName;
        delete[] n.pfAnimPosition;
        delete[] n.pfAnimRotation;
        delete[] n.pfAnimScale;
    }
    delete[] pNode;
    for (unsigned i = 0; pTexture && i < nNumTexture; ++i) {
        delete[] pTexture[i].pszName;
    }
    delete[] pTexture;
    for (unsigned i = 0; pMaterial && i < nNumMaterial; ++i) {
        delete[] pMaterial[i].pszName;
        delete[] pMaterial[i].pszEffectFile;
        delete[] pMaterial[i].pszEffectName;
    }
    delete[] pMaterial;
    static_cast<SPODScene&>(*this) = SPODScene{};
    m_pfCache.clear();
    m_pWmCache.clear();
    m_pWmZeroCache.clear();
    m_bCache = false;
    m_fFrame = m_fBlend = 0.0f;
    m_nFrame = 0;
}
