#include "engine3d/M3DPaintBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

namespace {

bool g_buffered = true;

// Byte offset into the bound buffer, as the GL pointer calls take it.
const void* at(std::size_t bytes) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

// Grows the range [lo, hi) (empty when equal) to take in [first, first + count).
void widen(int& lo, int& hi, int first, int count) {
    if (lo == hi) {
        lo = first;
        hi = first + count;
    } else {
        lo = std::min(lo, first);
        hi = std::max(hi, first + count);
    }
}

// Colours, then texture coordinates, then positions, each for the whole capacity.
constexpr std::size_t kColourBytes = 4 * sizeof(float);
constexpr std::size_t kUVBytes = 2 * sizeof(float);
constexpr std::size_t kPositionBytes = 3 * sizeof(float);

}  // namespace

void M3DPaintBuffers::setBuffered(bool on) {
    g_buffered = on;
}

bool M3DPaintBuffers::buffered() {
    return g_buffered;
}

M3DPaintBuffers::~M3DPaintBuffers() {
    release();
}

void M3DPaintBuffers::release() {
    // Names of an earlier share group went with it.
    if (m_arrayBuffer != 0 && m_epoch == platform::gl::shareGroupEpoch()) {
        const GLuint names[2] = {m_arrayBuffer, m_indexBuffer};
        glDeleteBuffers(2, names);
    }
    m_arrayBuffer = m_indexBuffer = 0;
    m_capacity = m_indexCapacity = 0;
    m_all = true;
}

void M3DPaintBuffers::touchVertices(int first, int count) {
    if (count <= 0) {
        return;
    }
    widen(m_dirtyVertexLo, m_dirtyVertexHi, first, count);
    // Runs use ever higher vertices: only the last ones can see these.
    while (m_validRuns > 0 && m_runs[std::size_t(m_validRuns - 1)].lastVertex >= first) {
        --m_validRuns;
    }
}

void M3DPaintBuffers::touchIndices(int first, int count) {
    if (count <= 0) {
        return;
    }
    widen(m_dirtyIndexLo, m_dirtyIndexHi, first, count);
    m_validRuns = std::min(m_validRuns, first / (3 * kRunFaces));
}

void M3DPaintBuffers::touchAll() {
    m_all = true;
    m_validRuns = 0;
    m_dirtyVertexLo = m_dirtyVertexHi = 0;
    m_dirtyIndexLo = m_dirtyIndexHi = 0;
}

bool M3DPaintBuffers::upload(const Arrays& a) {
    if (!g_buffered || m_failed) {
        return false;
    }
    if (m_arrayBuffer != 0 && m_epoch != platform::gl::shareGroupEpoch()) {
        m_arrayBuffer = m_indexBuffer = 0;
    }
    if (m_arrayBuffer == 0) {
        GLuint names[2] = {0, 0};
        glGenBuffers(2, names);
        if (names[0] == 0 || names[1] == 0) {
            debuglog("M3DPaintBuffers - no buffer objects, painted meshes drawn from memory");
            m_failed = true;
            return false;
        }
        m_arrayBuffer = names[0];
        m_indexBuffer = names[1];
        m_epoch = platform::gl::shareGroupEpoch();
        m_capacity = m_indexCapacity = 0;
        m_all = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_arrayBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    const std::size_t cap = std::size_t(a.vertexCapacity);
    int vlo = m_dirtyVertexLo, vhi = m_dirtyVertexHi;
    int ilo = m_dirtyIndexLo, ihi = m_dirtyIndexHi;
    if (m_all || a.vertexCapacity != m_capacity || a.indexCapacity != m_indexCapacity) {
        while (glGetError() != GL_NO_ERROR) {
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cap * (kColourBytes + kUVBytes + kPositionBytes)),
                     nullptr, GL_DYNAMIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     GLsizeiptr(std::size_t(a.indexCapacity) * sizeof(unsigned short)), nullptr,
                     GL_DYNAMIC_DRAW);
        if (glGetError() != GL_NO_ERROR) {
            debuglog("M3DPaintBuffers - buffer objects refused, painted meshes drawn from memory");
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            release();
            m_failed = true;
            return false;
        }
        m_capacity = a.vertexCapacity;
        m_indexCapacity = a.indexCapacity;
        m_all = false;
        vlo = 0, vhi = a.vertices;
        ilo = 0, ihi = a.indexCount;
    }
    vlo = std::max(vlo, 0), vhi = std::min(vhi, std::min(a.vertices, a.vertexCapacity));
    if (vlo < vhi) {
        const std::size_t n = std::size_t(vhi - vlo), first = std::size_t(vlo);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(first * kColourBytes),
                        GLsizeiptr(n * kColourBytes), a.colours + 4 * first);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(cap * kColourBytes + first * kUVBytes),
                        GLsizeiptr(n * kUVBytes), a.uvs + 2 * first);
        glBufferSubData(GL_ARRAY_BUFFER,
                        GLintptr(cap * (kColourBytes + kUVBytes) + first * kPositionBytes),
                        GLsizeiptr(n * kPositionBytes), a.positions + 3 * first);
    }
    ilo = std::max(ilo, 0), ihi = std::min(ihi, std::min(a.indexCount, a.indexCapacity));
    if (ilo < ihi) {
        glBufferSubData(
            GL_ELEMENT_ARRAY_BUFFER, GLintptr(std::size_t(ilo) * sizeof(unsigned short)),
            GLsizeiptr(std::size_t(ihi - ilo) * sizeof(unsigned short)), a.indices + ilo);
    }
    m_dirtyVertexLo = m_dirtyVertexHi = 0;
    m_dirtyIndexLo = m_dirtyIndexHi = 0;
    return true;
}

void M3DPaintBuffers::updateRuns(const Arrays& a, int runs) {
    if (int(m_runs.size()) < runs) {
        m_runs.resize(std::size_t(runs));
    }
    const int writtenFaces = a.indexCount / 3;
    for (int r = m_validRuns; r < runs; ++r) {
        Run& run = m_runs[std::size_t(r)];
        run = Run{{0, 0, 0}, {0, 0, 0}, -1, true, false};
        const int end = std::min((r + 1) * kRunFaces, writtenFaces);
        for (int i = 3 * r * kRunFaces; i < 3 * end; ++i) {
            const int v = a.indices[i];
            run.lastVertex = std::max(run.lastVertex, v);
            if (v >= a.vertices) {
                run.always = true;
                continue;
            }
            const float* p = a.positions + 3 * v;
            for (int k = 0; k < 3; ++k) {
                if (run.empty) {
                    run.lo[k] = run.hi[k] = p[k];
                } else {
                    run.lo[k] = std::min(run.lo[k], p[k]);
                    run.hi[k] = std::max(run.hi[k], p[k]);
                }
            }
            run.empty = false;
        }
    }
    m_validRuns = std::max(m_validRuns, runs);
}

bool M3DPaintBuffers::outside(const Run& run, const float* m) {
    if (run.always) {
        return false;
    }
    if (run.empty) {
        return true;
    }
    // Clip coordinates of the box's corners; the box is out when every corner lies beyond the
    // same clip plane (with a margin for the driver's own rounding).
    float clip[8][4];
    for (int c = 0; c < 8; ++c) {
        const float x = (c & 1) ? run.hi[0] : run.lo[0];
        const float y = (c & 2) ? run.hi[1] : run.lo[1];
        const float z = (c & 4) ? run.hi[2] : run.lo[2];
        for (int r = 0; r < 4; ++r) {
            clip[c][r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {1.0f, -1.0f}) {
            bool out = true;
            for (int c = 0; c < 8 && out; ++c) {
                const float v = side * clip[c][axis], w = clip[c][3];
                out = v - w > 1e-4f * (std::fabs(v) + std::fabs(w)) + 1e-6f;
            }
            if (out) {
                return true;
            }
        }
    }
    return false;
}

void M3DPaintBuffers::draw(const Arrays& a, int faces) {
    faces = std::min(faces, a.indexCount / 3);
    m_lastFacesSent = 0;
    m_lastCalls = 0;
    if (faces <= 0 || !a.colours || !a.uvs || !a.positions || !a.indices) {
        return;
    }
    if (!g_buffered) {
        glColorPointer(4, GL_FLOAT, 0, a.colours);
        glTexCoordPointer(2, GL_FLOAT, 0, a.uvs);
        glVertexPointer(3, GL_FLOAT, 0, a.positions);
        glDrawElements(GL_TRIANGLES, faces * 3, GL_UNSIGNED_SHORT, a.indices);
        m_lastFacesSent = faces;
        m_lastCalls = 1;
        return;
    }
    const bool buffers = upload(a);
    const std::uint8_t* indexBase = nullptr;
    if (buffers) {
        const std::size_t cap = std::size_t(m_capacity);
        glColorPointer(4, GL_FLOAT, 0, at(0));
        glTexCoordPointer(2, GL_FLOAT, 0, at(cap * kColourBytes));
        glVertexPointer(3, GL_FLOAT, 0, at(cap * (kColourBytes + kUVBytes)));
    } else {
        glColorPointer(4, GL_FLOAT, 0, a.colours);
        glTexCoordPointer(2, GL_FLOAT, 0, a.uvs);
        glVertexPointer(3, GL_FLOAT, 0, a.positions);
        indexBase = reinterpret_cast<const std::uint8_t*>(a.indices);
    }

    float p[16], mv[16], mvp[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            mvp[4 * c + r] = p[r] * mv[4 * c] + p[4 + r] * mv[4 * c + 1] +
                             p[8 + r] * mv[4 * c + 2] + p[12 + r] * mv[4 * c + 3];
        }
    }
    const int runs = (faces + kRunFaces - 1) / kRunFaces;
    updateRuns(a, runs);
    int start = -1;  // first face of the pending call
    auto flush = [&](int end) {
        if (start < 0) {
            return;
        }
        const std::size_t offset = std::size_t(start) * 3 * sizeof(unsigned short);
        glDrawElements(GL_TRIANGLES, (end - start) * 3, GL_UNSIGNED_SHORT,
                       buffers ? at(offset) : indexBase + offset);
        m_lastFacesSent += end - start;
        ++m_lastCalls;
        start = -1;
    };
    for (int r = 0; r < runs; ++r) {
        if (outside(m_runs[std::size_t(r)], mvp)) {
            flush(r * kRunFaces);
        } else if (start < 0) {
            start = r * kRunFaces;
        }
    }
    flush(faces);
    if (buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}
