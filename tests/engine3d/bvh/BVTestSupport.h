#pragma once
// Nodes with hand-made boxes for the bounding-volume tests: meshes and box colliders whose
// vertices are the eight corners of a box in model space, a proxy that counts its verdicts,
// a camera that looks down -z from the origin, and dumps read back as text.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine3d/A3IVector3.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/bvh/M3DBVHNodeObj.h"

namespace bvtest {

// Gives a mesh node the eight corners of (mn, mx) as its positions (three floats each) and the
// bounding volumes made from them.
template <class Mesh>
class Cornered : public Mesh {
  public:
    template <class... Args>
    Cornered(A3IVector3 mn, A3IVector3 mx, Args... args) : Mesh(args...) {
        setCorners(mn, mx);
    }
    void setCorners(A3IVector3 mn, A3IVector3 mx) {
        delete[] reinterpret_cast<float*>(this->m_sVertex.pData);
        delete this->m_pBoundingSphere;
        delete this->m_pBoundingBox;
        auto* v = new float[24];
        for (int i = 0; i < 8; ++i) {
            v[i * 3 + 0] = (i & 1) ? mx.x : mn.x;
            v[i * 3 + 1] = (i & 2) ? mx.y : mn.y;
            v[i * 3 + 2] = (i & 4) ? mx.z : mn.z;
        }
        this->m_sVertex = {EPODDataFloat, 3, 12, reinterpret_cast<unsigned char*>(v)};
        this->m_nNumVertex = 8;
        this->m_pBoundingSphere = this->generateM3DSphereBoundingBox();
        this->m_pBoundingBox = this->generateM3DAABBBoundingBox();
    }
    // Positions read with another stride (a painted mesh's streams have stride 0).
    void setStride(unsigned stride) { this->m_sVertex.nStride = stride; }
    // A mesh without vertices.
    void clearVertices() {
        delete[] reinterpret_cast<float*>(this->m_sVertex.pData);
        this->m_sVertex = CPODData();
        this->m_nNumVertex = 0;
    }
};

class MeshBase : public M3DMeshNode {
  public:
    MeshBase() : M3DMeshNode(M3DNODE_MESH) {}
};

class BoxBase : public M3DBoxColliderNode {
  public:
    explicit BoxBase(int group) : M3DBoxColliderNode(-1) { setGroup(group); }
};

using Mesh = Cornered<MeshBase>;

// A box collider of the given group; its oriented box is the corners' box.
class Box : public Cornered<BoxBase> {
  public:
    Box(A3IVector3 mn, A3IVector3 mx, int group = 1) : Cornered<BoxBase>(mn, mx, group) {
        updateCollider();
    }
};

inline Mesh* mesh(float x0, float y0, float z0, float x1, float y1, float z1,
                  const char* name = "") {
    auto* m = new Mesh(A3IVector3(x0, y0, z0), A3IVector3(x1, y1, z1));
    m->setName(name);
    return m;
}

// A unit cube (half size h) around (x, y, z).
inline Mesh* cube(float x, float y, float z, float h = 0.5f) {
    return mesh(x - h, y - h, z - h, x + h, y + h, z + h);
}

inline Box* boxAt(float x, float y, float z, int group = 1, float h = 0.5f) {
    return new Box(A3IVector3(x - h, y - h, z - h), A3IVector3(x + h, y + h, z + h), group);
}

// A proxy that counts the verdicts it is given.
class CountingObj : public M3DBVHNodeObj {
  public:
    explicit CountingObj(M3DNode* node) : M3DBVHNodeObj(node) {}
    bool setIsCulled(bool culled) override {
        ++verdicts;
        lastCulled = culled;
        return M3DBVHNodeObj::setIsCulled(culled);
    }
    int verdicts = 0;
    bool lastCulled = false;
};

// What dump writes.
template <class Dumpable>
std::string dumpText(Dumpable& d) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    d.dump(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// A 90-degree camera at the origin looking down -z (near 1, far 101), up +y.
inline M3DCameraNode* camera() {
    auto* c = new M3DCameraNode(nullptr);
    c->setName("camera");
    c->SetProjection(1.5707964f, 1.0f, 101.0f);
    A3IVector3 up(0, 1, 0);
    c->setUpVector(up);
    return c;
}

}  // namespace bvtest
