#pragma once

#include "engine3d/CPODData.h"
#include "engine3d/M3DGeometryNode.h"
#include "engine3d/M3DPaintBuffers.h"

class M3DEffectMaterialNode;

// A drawable triangle mesh: shares the arrays of a mesh resource, or owns a unit plane.
class M3DMeshNode : public M3DGeometryNode {
  public:
    // A mesh of the mesh resource `resourceId` (-1: no geometry).
    M3DMeshNode(unsigned int type, int resourceId);
    // A mesh that builds its own geometry (initAsPlane or a subclass).
    explicit M3DMeshNode(unsigned int type);
    ~M3DMeshNode() override;

    void Update(int force) override;
    using M3DGeometryNode::Update;
    void Render(M3DCameraNode* camera) override;
    M3DAABB* generateM3DAABBBoundingBox() override;
    M3DSphere* generateM3DSphereBoundingBox() override;
    // Draws with the state the render manager has set up.
    virtual void drawVertex(M3DCameraNode* camera);

    void init();
    void initAsPlane();

    bool isLooselyBounded() const { return m_bLooselyBounded; }
    void setRenderPolygonOffset(bool enable, float factor, float units);
    bool getRenderPolygonOffset() const { return m_bPolygonOffset; }

    M3DEffectMaterialNode* getEffectMaterialNode() const { return m_pEffectMaterialNode; }
    // Deletes the effect material it replaces (unless it is the same node).
    void setEffectMaterialNode(M3DEffectMaterialNode* effect);

    unsigned int getVertexCount() const { return m_nNumVertex; }
    unsigned int getFaceCount() const { return m_nNumFaces; }
    unsigned int getUVWCount() const { return m_nNumUVW; }
    const CPODData& getVertices() const { return m_sVertex; }
    const CPODData& getNormals() const { return m_sNormals; }
    CPODData* getUVW() const { return m_psUVW; }
    const CPODData& getFaces() const { return m_sFaces; }
    CPODData* getEffectUVW() const { return m_psEffectUVW; }
    M3DAABB* getM3DAABBBoundingVolume() const { return m_pBoundingBox; }

  protected:
    // Frees what the node owns of its geometry and bounding volumes.
    void _freeGeometry();
    // Draws translucent painted triangles (tyre marks, splashes) through the node's buffers:
    // unlit, blended, without depth writes, with the node's polygon offset. GL state is put back.
    void _drawPaintedTriangles(M3DPaintBuffers& buffers, const M3DPaintBuffers::Arrays& arrays,
                               int faceCount);

    unsigned int m_nNumVertex = 0;
    unsigned int m_nNumFaces = 0;
    unsigned int m_nNumUVW = 0;
    CPODData m_sVertex;
    CPODData m_sNormals;
    CPODData* m_psUVW = nullptr;
    CPODData m_sFaces;
    CPODData* m_psEffectUVW = nullptr;
    bool m_bPolygonOffset = false;
    float m_fPolygonOffsetFactor = 0.0f;
    float m_fPolygonOffsetUnits = 0.0f;
    M3DEffectMaterialNode* m_pEffectMaterialNode = nullptr;
    bool m_bHoldsResource = false;  // the mesh resource existed when the node was made
};
