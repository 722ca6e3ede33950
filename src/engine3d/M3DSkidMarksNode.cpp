#include "engine3d/M3DSkidMarksNode.h"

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

}  // namespace

M3DSkidMarksNode::M3DSkidMarksNode(int capacity) : M3DMeshNode(M3DNODE_MESH) {
    init(capacity);
}

M3DSkidMarksNode::~M3DSkidMarksNode() {
    reset();
    std::free(m_vertexData.pData);
    std::free(m_faceData.pData);
    std::free(m_normalData.pData);
    std::free(m_uvwData.pData);
    std::free(m_colourData.pData);
    delete m_uvGridGenerator;
}

void M3DSkidMarksNode::init(int capacity) {
    // Two points at least, so the triangle capacity (count - 2) is never negative.
    if (capacity < 4) {
        capacity = 4;
    }
    // The mesh node's own unit plane; this node never draws it.
    initAsPlane();
    m_growStep = static_cast<unsigned int>(capacity);
    reset();
    initMesh(static_cast<unsigned int>(capacity));
    delete m_uvGridGenerator;
    m_uvGridGenerator = new M3DUVGridGenerator();
    m_splitGridSize = 10;
    m_isAddingSplitStart = false;
    m_isSplitting = false;
    m_lastRandGridId = -1;
    setRenderPolygonOffset(true, 1.0f, -1.0f);
}

void* M3DSkidMarksNode::_reallocate(void* data, std::size_t bytes) {
    return std::realloc(data, bytes);
}

bool M3DSkidMarksNode::initMesh(unsigned int count) {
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

    const unsigned int faces = count - 2;
    struct Stream {
        CPODData* data;
        std::size_t bytes;
        const char* message;
    };
    const Stream streams[] = {
        {&m_vertexData, count * 3 * sizeof(float),
         "M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Vertex)"},
        {&m_faceData, faces * 3 * sizeof(unsigned short),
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
    }
    m_maxNumVertice = count;
    m_maxNumFaces = faces;
    m_isCompressed = false;
    m_buffers.touchAll();
    return true;
}

bool M3DSkidMarksNode::ensureCapacity(int vertices) {
    if (vertices > kMaxVertices) {
        debuglog("M3DSkidMarksNode::add - point refused: more than 65536 vertices");
        return false;
    }
    if (!restoreCapacity()) {
        return false;
    }
    while (vertices > static_cast<int>(m_maxNumVertice)) {
        // Geometric growth: a long ribbon is not copied again every few thousand vertices.
        const unsigned int next = std::min<unsigned int>(
            kMaxVertices, m_maxNumVertice + std::max(m_growStep, m_maxNumVertice));
        if (!initMesh(next)) {
            return false;
        }
    }
    return true;
}

bool M3DSkidMarksNode::restoreCapacity() {
    return !m_isCompressed || initMesh(m_maxNumVertice);
}

int M3DSkidMarksNode::verticesNeededFor(const A3IVector3& pos) const {
    if (m_marks.empty()) {
        return 2;
    }
    const M3DASkidMark* last = m_marks.back();
    const float g = static_cast<float>(m_splitGridSize);
    const float total = last->distance + (pos - last->pos).Magnitude();
    const double pieces = std::floor(total / g) - std::floor(last->distance / g);
    if (!(pieces < kMaxVertices)) {
        return kMaxVertices + 1;
    }
    // One end/start pair per crossed multiple, one more in case rounding cuts once more.
    const int crossings = pieces > 0 ? static_cast<int>(pieces) + 1 : 0;
    return 2 + 4 * crossings;
}

M3DASkidMark* M3DSkidMarksNode::add(A3IVector3& pos, A3IVector3& normal, float width,
                                    VECTOR4f& colour, int frame) {
    const int n = static_cast<int>(m_marks.size());
    if (!m_isSplitting) {
        if (!isFinite(pos) || !isFinite(normal) || !std::isfinite(width)) {
            debuglog("M3DSkidMarksNode::add - point refused: not a finite value");
            return nullptr;
        }
        if (!ensureCapacity(m_numVertice + verticesNeededFor(pos))) {
            return nullptr;
        }
    }
    if (n == 0) {
        m_curGridId = genRandGridId();
        auto* mark = new M3DASkidMark;
        setUpNewMark(mark, pos, normal, width, 0.0f, colour, nullptr, nullptr);
        m_marks.push_back(mark);
        m_replayRecs.push_back(new M3DASkidMarkReplayRec{frame, 0});
        updateMesh(0, false, false);
        return mark;
    }

    M3DASkidMark* last = m_marks.back();
    last->dir = pos - last->pos;
    last->length = last->dir.Magnitude();
    last->dir = last->dir.Normalize();

    A3IVector3 side;
    if (n == 1) {
        side = last->dir.CrossProduct(last->normal);
    } else {
        // A boundary point's twin lies just before it; the direction before the boundary is
        // one further back.
        const M3DASkidMark* before = (last->isSplit && n >= 3) ? m_marks[n - 3] : m_marks[n - 2];
        side = (before->dir + last->dir).Normalize().CrossProduct(last->normal);
    }
    side = side.Normalize();
    last->pt0 = last->pos - side * last->width;
    last->pt1 = last->pos + side * last->width;

    if (!m_isSplitting && split(pos, last, normal, colour, width, frame)) {
        return last;
    }

    auto* mark = new M3DASkidMark;
    A3IVector3 pt0 = pos - side * width;
    A3IVector3 pt1 = pos + side * width;
    setUpNewMark(mark, pos, normal, width, last->distance + last->length, colour, &pt0, &pt1);
    m_marks.push_back(mark);
    m_replayRecs.push_back(new M3DASkidMarkReplayRec{frame, 0});

    if (!last->isSplit || n < 2) {
        updateMesh(n, true, false);
    } else {
        M3DASkidMark* twin = m_marks[n - 2];
        twin->dir = last->dir;
        twin->length = last->length;
        twin->pt0 = last->pt0;
        twin->pt1 = last->pt1;
        updateMesh(n, true, true);
    }
    return mark;
}

bool M3DSkidMarksNode::split(A3IVector3& pos, M3DASkidMark* last, A3IVector3& normal,
                             VECTOR4f& colour, float width, int frame) {
    const float g = static_cast<float>(m_splitGridSize);
    const float total = last->distance + last->length;
    const int endCell = static_cast<int>(total / g);
    const int startCell = static_cast<int>(last->distance / g);
    if (endCell == startCell) {
        return false;
    }
    // The first cut shortens last; keep the segment as it was given.
    const A3IVector3 startPos = last->pos;
    const A3IVector3 dir = last->dir;
    const float startDistance = last->distance;
    const float length = last->length;
    const float startWidth = last->width;
    const VECTOR4f startColour = last->colour;

    const bool widthChanged = startWidth != width;
    bool colourChanged = false;
    for (int i = 0; i < 4; ++i) {
        colourChanged = colourChanged || startColour[i] != colour[i];
    }
    float w = width;
    VECTOR4f c = colour;
    for (int k = startCell + 1; k <= endCell; ++k) {
        const float d = static_cast<float>(k) * g - startDistance;
        A3IVector3 p = startPos + dir * d;
        // Interpolated within the segment, so widths and colours stay between its ends.
        const float f = d / length;
        if (widthChanged) {
            w = startWidth + f * (width - startWidth);
        }
        if (colourChanged) {
            for (int i = 0; i < 4; ++i) {
                c[i] = startColour[i] + f * (colour[i] - startColour[i]);
            }
        }
        m_isSplitting = true;
        M3DASkidMark* end = add(p, normal, w, c, frame);
        m_isSplitting = false;
        end->isSplit = true;

        m_curGridId = genRandGridId();
        auto* start = new M3DASkidMark;
        setUpNewMark(start, p, normal, w, 0.0f, c, &end->pt0, &end->pt1);
        start->dir = end->dir;
        start->length = end->length;
        start->isSplit = true;
        m_marks.push_back(start);
        m_replayRecs.push_back(new M3DASkidMarkReplayRec{frame, 0});
        m_isAddingSplitStart = true;
        updateMesh(static_cast<int>(m_marks.size()) - 1, false, false);
        m_isAddingSplitStart = false;
    }
    add(pos, normal, width, colour, frame);
    return true;
}

void M3DSkidMarksNode::setUpNewMark(M3DASkidMark* mark, A3IVector3& pos, A3IVector3& normal,
                                    float width, float distance, VECTOR4f& colour, A3IVector3* pt0,
                                    A3IVector3* pt1) {
    mark->pos = pos;
    mark->normal = normal;
    mark->width = width;
    mark->distance = distance;
    mark->colour = colour;
    if (pt0) {
        mark->pt0 = *pt0;
    }
    if (pt1) {
        mark->pt1 = *pt1;
    }
    mark->texGridId = m_curGridId;
    mark->isSplit = false;
}

void M3DSkidMarksNode::updateMesh(int index, bool fixPrev, bool fixPrevPrev) {
    const M3DASkidMark* mark = m_marks[index];
    if (m_numVertice + 2 > static_cast<int>(m_maxNumVertice) && !ensureCapacity(m_numVertice + 2)) {
        // add reserves the room first, so this is not reached; never write past the arrays.
        debuglog("M3DSkidMarksNode::updateMesh - no room for the point's vertices");
        return;
    }
    m_numVertice += 2;
    m_prevPointStart = m_lastPointStart;
    m_lastPointStart = m_numVertexFloats;

    float* position = positions();
    float* normal = normals();
    // The new vertices and the one or two points before them that may be rewritten.
    const int rewrittenFrom =
        (fixPrevPrev && index > 1 && m_prevPointStart >= 6) ? m_prevPointStart / 3 - 2
        : (fixPrev && index > 0 && m_lastPointStart >= 6)   ? m_lastPointStart / 3 - 2
                                                            : m_lastPointStart / 3;
    m_buffers.touchVertices(rewrittenFrom, m_lastPointStart / 3 + 2 - rewrittenFrom);
    writeVector(position + m_numVertexFloats, mark->pt0);
    writeVector(position + m_numVertexFloats + 3, mark->pt1);
    writeVector(normal + m_numVertexFloats, mark->normal);
    writeVector(normal + m_numVertexFloats + 3, mark->normal);
    m_numVertexFloats += 6;

    if (fixPrev && index > 0 && m_lastPointStart >= 6) {
        const M3DASkidMark* prev = m_marks[index - 1];
        writeVector(position + m_lastPointStart - 6, prev->pt0);
        writeVector(position + m_lastPointStart - 3, prev->pt1);
    }
    if (fixPrevPrev && index > 1 && m_prevPointStart >= 6) {
        const M3DASkidMark* prev = m_marks[index - 2];
        writeVector(position + m_prevPointStart - 6, prev->pt0);
        writeVector(position + m_prevPointStart - 3, prev->pt1);
    }

    const M3DaUVGrid* cell = m_uvGridGenerator->getUV(mark->texGridId);
    if (!cell) {
        cell = m_uvGridGenerator->getUV(0);  // the atlas was made smaller since
    }
    const float t = mark->distance / static_cast<float>(m_splitGridSize);
    float* uv = uvs() + m_numUVFloats;
    uv[0] = cell->u(0) + t * (cell->u(2) - cell->u(0));
    uv[1] = cell->v(0) + t * (cell->v(2) - cell->v(0));
    uv[2] = cell->u(1) + t * (cell->u(3) - cell->u(1));
    uv[3] = cell->v(1) + t * (cell->v(3) - cell->v(1));
    m_numUVFloats += 4;

    float* colour = colours() + m_numColourFloats;
    for (int i = 0; i < 4; ++i) {
        colour[i] = mark->colour[i];
        colour[4 + i] = mark->colour[i];
    }
    m_numColourFloats += 8;

    if (!m_isAddingSplitStart && index > 0 &&
        m_numFaceIndices + 6 <= static_cast<int>(m_maxNumFaces) * 3) {
        if (index < static_cast<int>(m_replayRecs.size())) {
            m_replayRecs[index]->numFaces = 2;
        }
        const auto b = static_cast<unsigned short>(m_numVertice - 4);
        unsigned short* face = indices() + m_numFaceIndices;
        face[0] = b;
        face[1] = static_cast<unsigned short>(b + 1);
        face[2] = static_cast<unsigned short>(b + 2);
        face[3] = static_cast<unsigned short>(b + 3);
        face[4] = static_cast<unsigned short>(b + 2);
        face[5] = static_cast<unsigned short>(b + 1);
        m_buffers.touchIndices(m_numFaceIndices, 6);
        m_numFaceIndices += 6;
        m_numFaces += 2;
    }
    m_numTotalFaces = m_numFaces;
}

int M3DSkidMarksNode::genRandGridId() {
    const int cells = m_uvGridGenerator ? m_uvGridGenerator->getTotalNumGrid() : 1;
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

void M3DSkidMarksNode::fadeoutMarks(int keep) {
    if (keep < 0) {
        keep = 0;
    }
    const int count = static_cast<int>(m_marks.size());
    if (count <= keep) {
        return;
    }
    const int drop = count - keep;
    for (int i = 0; i < drop; ++i) {
        delete m_marks[i];
    }
    m_marks.erase(m_marks.begin(), m_marks.begin() + drop);

    m_lastRandGridId = -1;
    m_isAddingSplitStart = false;
    m_isSplitting = false;
    m_numVertice = 0;
    m_numFaces = 0;
    m_numTotalFaces = 0;
    m_numVertexFloats = 0;
    m_numUVFloats = 0;
    m_numColourFloats = 0;
    m_numFaceIndices = 0;
    m_lastPointStart = 0;
    m_prevPointStart = 0;
    m_replayCursor = 0;
    m_buffers.touchAll();
    if (m_marks.empty() || !restoreCapacity()) {
        return;
    }
    updateMesh(0, false, false);
    for (int i = 1; i < keep; ++i) {
        updateMesh(i, true, m_marks[i - 1]->isSplit);
    }
}

void M3DSkidMarksNode::compressMesh() {
    const struct {
        CPODData* data;
        std::size_t bytes;
    } streams[] = {
        {&m_vertexData, m_numVertexFloats * sizeof(float)},
        {&m_normalData, m_numVertexFloats * sizeof(float)},
        {&m_uvwData, m_numUVFloats * sizeof(float)},
        {&m_colourData, m_numColourFloats * sizeof(float)},
        {&m_faceData, m_numFaceIndices * sizeof(unsigned short)},
    };
    for (const auto& stream : streams) {
        if (!stream.data->pData || stream.bytes == 0) {
            continue;
        }
        // A failed shrink keeps the larger array, which is still valid.
        if (void* trimmed = _reallocate(stream.data->pData, stream.bytes)) {
            stream.data->pData = static_cast<unsigned char*>(trimmed);
        }
    }
    m_isCompressed = true;
}

void M3DSkidMarksNode::reset() {
    for (M3DASkidMark* mark : m_marks) {
        delete mark;
    }
    m_marks.clear();
    for (M3DASkidMarkReplayRec* rec : m_replayRecs) {
        delete rec;
    }
    m_replayRecs.clear();
    m_isAddingSplitStart = false;
    m_isSplitting = false;
    m_numVertice = 0;
    m_numFaces = 0;
    m_numTotalFaces = 0;
    m_numVertexFloats = 0;
    m_numUVFloats = 0;
    m_numColourFloats = 0;
    m_numFaceIndices = 0;
    m_lastPointStart = 0;
    m_prevPointStart = 0;
    m_lastRandGridId = -1;
    m_buffers.touchAll();
}

void M3DSkidMarksNode::startReplay() {
    m_numTotalFaces = m_numFaces;
    m_numFaces = 0;
    m_replayCursor = 0;
}

int M3DSkidMarksNode::replay(int frame) {
    const int count = static_cast<int>(m_replayRecs.size());
    if (m_replayCursor >= count) {
        return 0;
    }
    while (m_replayCursor < count && m_replayRecs[m_replayCursor]->frame <= frame) {
        m_numFaces += m_replayRecs[m_replayCursor]->numFaces;
        ++m_replayCursor;
    }
    return 1;
}

void M3DSkidMarksNode::restoreMesh() {
    m_numFaces = m_numTotalFaces;
}

void M3DSkidMarksNode::Update(int force) {
    if (m_marks.size() < 2) {
        return;
    }
    M3DMeshNode::Update(force);
}

void M3DSkidMarksNode::drawVertex(M3DCameraNode*) {
    if (m_numFaces == 0) {
        return;
    }
    // Never more than the indices written (a point added during a replay counts twice).
    const int faces = std::min(m_numFaces, m_numFaceIndices / 3);
    const M3DPaintBuffers::Arrays arrays{colours(),
                                         uvs(),
                                         positions(),
                                         indices(),
                                         static_cast<int>(m_maxNumVertice),
                                         static_cast<int>(m_maxNumFaces) * 3,
                                         m_numVertice,
                                         m_numFaceIndices};
    _drawPaintedTriangles(m_buffers, arrays, faces);
}

CRandomGenerator* M3DSkidMarksNode::defaultRandom() {
    static CTrivialRandomGenerator random(1);
    return &random;
}
