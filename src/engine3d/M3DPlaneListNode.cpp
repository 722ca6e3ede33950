#include "engine3d/M3DPlaneListNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

namespace {

bool isFinite(const A3IVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void writeVector(float* out, const A3IVector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

float clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

M3DPlaneListNode::M3DPlaneListNode(int capacity) : M3DMeshNode(M3DNODE_MESH) {
    init(capacity);
}

M3DPlaneListNode::~M3DPlaneListNode() {
    std::free(m_vertexData.pData);
    std::free(m_faceData.pData);
    std::free(m_normalData.pData);
    std::free(m_uvwData.pData);
    std::free(m_colourData.pData);
    delete m_uvGridGenerator;
}

void M3DPlaneListNode::init(int capacity) {
    if (capacity < 4) {
        capacity = 4;  // one quad at least, so growth always makes room
    }
    // The mesh node's own unit plane; this node never draws it.
    initAsPlane();
    m_isRandomCornerOpacity = false;
    m_cornerOpacityRange = 0.1f;
    m_lastRandGridId = -1;
    delete m_uvGridGenerator;
    m_uvGridGenerator = new M3DUVGridGenerator();
    m_numPlanes = 0;
    m_numVertice = 0;
    m_numFaces = 0;
    m_numTotalFaces = 0;
    m_growStep = capacity;
    m_planeFrames.clear();
    initMesh(static_cast<unsigned int>(capacity));
    setRenderPolygonOffset(true, 1.0f, -1.0f);
}

void* M3DPlaneListNode::_reallocate(void* data, std::size_t bytes) {
    return std::realloc(data, bytes);
}

bool M3DPlaneListNode::initMesh(unsigned int count) {
    m_vertexData.eType = EPODDataFloat;
    m_vertexData.n = 3;
    m_vertexData.nStride = 0;
    m_normalData.eType = EPODDataFloat;
    m_normalData.n = 3;
    m_normalData.nStride = 0;
    m_uvwData.eType = EPODDataFloat;
    m_uvwData.n = 2;
    m_uvwData.nStride = 0;
    m_faceData.eType = 3;
    m_faceData.n = 1;
    m_faceData.nStride = 0;
    m_colourData.eType = EPODDataFloat;
    m_colourData.n = 4;
    m_colourData.nStride = 0;

    const unsigned int triangles = count / 2;
    struct Stream {
        CPODData* data;
        std::size_t bytes;
        const char* message;
    };
    const Stream streams[] = {
        {&m_vertexData, count * 3 * sizeof(float),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Vertex)"},
        {&m_faceData, triangles * 3 * sizeof(unsigned short),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Face)"},
        {&m_normalData, count * 3 * sizeof(float),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Normal)"},
        {&m_uvwData, count * 2 * sizeof(float),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (UVW)"},
        {&m_colourData, count * 4 * sizeof(float),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Colour)"},
    };
    for (const Stream& stream : streams) {
        void* grown = _reallocate(stream.data->pData, stream.bytes);
        if (!grown) {
            debuglog(stream.message);
            return false;
        }
        stream.data->pData = static_cast<unsigned char*>(grown);
        if (stream.data == &m_faceData) {
            auto* index = reinterpret_cast<unsigned short*>(grown);
            for (unsigned int k = 0; k < count / 4; ++k) {
                const auto b = static_cast<unsigned short>(4 * k);
                index[6 * k + 0] = b;
                index[6 * k + 1] = static_cast<unsigned short>(b + 1);
                index[6 * k + 2] = static_cast<unsigned short>(b + 2);
                index[6 * k + 3] = static_cast<unsigned short>(b + 3);
                index[6 * k + 4] = static_cast<unsigned short>(b + 2);
                index[6 * k + 5] = static_cast<unsigned short>(b + 1);
            }
        }
    }
    m_maxNumVertice = static_cast<int>(count);
    m_isCompressed = false;
    m_buffers.touchAll();
    return true;
}

bool M3DPlaneListNode::ensureCapacity(int vertices) {
    if (vertices > kMaxVertices) {
        debuglog("M3DPlaneListNode::addPlane - quad refused: more than 65536 vertices");
        return false;
    }
    if (m_isCompressed && !initMesh(static_cast<unsigned int>(m_maxNumVertice))) {
        return false;
    }
    while (vertices > m_maxNumVertice) {
        // Geometric growth, as the tyre-mark arrays.
        const int next = std::min(int(kMaxVertices), m_maxNumVertice + std::max(m_growStep, m_maxNumVertice));
        if (!initMesh(static_cast<unsigned int>(next))) {
            return false;
        }
    }
    return true;
}

bool M3DPlaneListNode::addPlane(A3IVector3& pos, A3IVector3& normal, A3IVector3& tangent,
                                VECTOR4f& colour, float height, float width, int frame) {
    if (!isFinite(pos) || !isFinite(normal) || !isFinite(tangent) || !std::isfinite(height) ||
        !std::isfinite(width)) {
        debuglog("M3DPlaneListNode::addPlane - quad refused: not a finite value");
        return false;
    }
    // Room is counted from the quads written: the vertex count is 0 during a replay.
    if (!ensureCapacity(4 * (m_numPlanes + 1))) {
        return false;
    }
    M3DAPlane& plane = m_plane;
    plane.pos = pos;
    plane.normal = normal;

    const float a = colour.w;
    const float r = m_cornerOpacityRange;
    for (float& corner : plane.opacity4) {
        if (!m_isRandomCornerOpacity) {
            corner = a;
            continue;
        }
        const float u = m_pRandom->randF();
        corner = clamp01(a < 0.5f ? a + r * u : (a - r) + r * u);
    }
    plane.colour = A3IVector3(colour.x, colour.y, colour.z);
    plane.tangent = tangent;
    plane.height = height;
    plane.width = width;
    plane.opacity = a;

    const A3IVector3 side = tangent.CrossProduct(-normal);
    const A3IVector3 w = side * (width / 2.0f);
    const A3IVector3 h = tangent * height;
    plane.pt0 = pos - w;
    plane.pt1 = pos - w + h;
    plane.pt2 = pos + w;
    plane.pt3 = pos + w + h;
    plane.texGridId = m_uvGridGenerator->getTotalNumGrid() == 1 ? 0 : genRandGridId();

    m_planeFrames.push_back(frame);
    updateMesh(&m_plane, m_numPlanes);
    m_numPlanes += 1;
    return true;
}

void M3DPlaneListNode::updateMesh(M3DAPlane* plane, int index) {
    m_numVertice += 4;
    m_numFaces += 2;
    if (4 * (index + 1) > m_maxNumVertice && !ensureCapacity(4 * (index + 1))) {
        // addPlane makes the room first; never write past the arrays.
        m_numVertice -= 4;
        m_numFaces -= 2;
        return;
    }
    const int v = 4 * index;
    m_buffers.touchVertices(v, 4);
    m_buffers.touchIndices(6 * index, 6);
    float* position = reinterpret_cast<float*>(m_vertexData.pData) + 3 * v;
    writeVector(position + 0, plane->pt0);
    writeVector(position + 3, plane->pt1);
    writeVector(position + 6, plane->pt2);
    writeVector(position + 9, plane->pt3);
    float* normal = reinterpret_cast<float*>(m_normalData.pData) + 3 * v;
    float* colour = reinterpret_cast<float*>(m_colourData.pData) + 4 * v;
    float* uv = reinterpret_cast<float*>(m_uvwData.pData) + 2 * v;
    const M3DaUVGrid* cell = m_uvGridGenerator->getUV(plane->texGridId);
    if (!cell) {
        cell = m_uvGridGenerator->getUV(0);
    }
    for (int i = 0; i < 4; ++i) {
        writeVector(normal + 3 * i, plane->normal);
        colour[4 * i + 0] = plane->colour.x;
        colour[4 * i + 1] = plane->colour.y;
        colour[4 * i + 2] = plane->colour.z;
        colour[4 * i + 3] = plane->opacity4[i];
        uv[2 * i] = cell->u(i);
        uv[2 * i + 1] = cell->v(i);
    }
    m_numTotalFaces = m_numFaces;
}

void M3DPlaneListNode::setRandomCornerOpacity(bool on, float range) {
    m_isRandomCornerOpacity = on;
    m_cornerOpacityRange = range < 0.0f ? 0.0f : (range > 0.5f ? 0.5f : range);
}

int M3DPlaneListNode::genRandGridId() {
    const int cells = m_uvGridGenerator->getTotalNumGrid();
    if (cells <= 1) {
        return 0;
    }
    int id;
    do {
        id = m_pRandom->randI() % cells;
    } while (id == m_lastRandGridId);
    m_lastRandGridId = id;
    return id;
}

void M3DPlaneListNode::compressMesh() {
    const auto quads = static_cast<std::size_t>(m_numPlanes);
    if (quads == 0) {
        return;
    }
    const struct {
        CPODData* data;
        std::size_t bytes;
    } streams[] = {
        {&m_vertexData, quads * 4 * 3 * sizeof(float)},
        {&m_normalData, quads * 4 * 3 * sizeof(float)},
        {&m_uvwData, quads * 4 * 2 * sizeof(float)},
        {&m_colourData, quads * 4 * 4 * sizeof(float)},
        {&m_faceData, quads * 6 * sizeof(unsigned short)},
    };
    for (const auto& stream : streams) {
        if (!stream.data->pData) {
            continue;
        }
        if (void* trimmed = _reallocate(stream.data->pData, stream.bytes)) {
            stream.data->pData = static_cast<unsigned char*>(trimmed);
        }
    }
    m_isCompressed = true;
}

void M3DPlaneListNode::reset() {
    m_lastRandGridId = -1;
    m_numVertice = 0;
    m_numFaces = 0;
    m_numTotalFaces = 0;
    m_numPlanes = 0;
    m_replayCursor = 0;
    m_planeFrames.clear();
    m_buffers.touchAll();
}

void M3DPlaneListNode::startReplay() {
    m_numTotalFaces = m_numFaces;
    m_numFaces = 0;
    m_numVertice = 0;
    m_replayCursor = 0;
}

int M3DPlaneListNode::replay(int frame) {
    const int count = static_cast<int>(m_planeFrames.size());
    if (m_replayCursor >= count) {
        return 0;
    }
    while (m_replayCursor < count && m_planeFrames[m_replayCursor] <= frame) {
        m_numFaces += 2;
        ++m_replayCursor;
    }
    return 1;
}

void M3DPlaneListNode::restoreMesh() {
    m_numFaces = m_numTotalFaces;
}

void M3DPlaneListNode::Update(int force) {
    M3DMeshNode::Update(force);
}

void M3DPlaneListNode::drawVertex(M3DCameraNode*) {
    if (m_numFaces == 0) {
        return;
    }
    // Never more than the quads written (a quad added during a replay counts twice).
    const int faces = std::min(m_numFaces, 2 * m_numPlanes);
    const M3DPaintBuffers::Arrays arrays{reinterpret_cast<const float*>(m_colourData.pData),
                                         reinterpret_cast<const float*>(m_uvwData.pData),
                                         reinterpret_cast<const float*>(m_vertexData.pData),
                                         reinterpret_cast<const unsigned short*>(m_faceData.pData),
                                         m_maxNumVertice,
                                         (m_maxNumVertice / 2) * 3,
                                         4 * m_numPlanes,
                                         6 * m_numPlanes};
    _drawPaintedTriangles(m_buffers, arrays, faces);
}

CRandomGenerator* M3DPlaneListNode::defaultRandom() {
    static CTrivialRandomGenerator random(1);
    return &random;
}
