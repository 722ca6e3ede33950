#include "engine3d/M3DMeshNode.h"

#include "engine3d/M3DEffectMaterialNode.h"
#include "engine3d/M3DGeom.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourceMesh.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DTextureNode.h"
#include "platform/GLES.h"

M3DMeshNode::M3DMeshNode(unsigned int type, int resourceId) : M3DGeometryNode(type) {
    m_nResourceID = resourceId;
    m_bLooselyBounded = false;
    m_bDynamic = true;
    init();
    if (m_bHoldsResource) {
        m_psEffectUVW = new CPODData;
        m_psEffectUVW->eType = EPODDataFloat;
        m_psEffectUVW->n = 2;
        m_psEffectUVW->nStride = 8;
        m_psEffectUVW->pData =
            reinterpret_cast<unsigned char*>(new float[std::size_t(m_nNumVertex) * 2 + 2]());
    }
}

M3DMeshNode::M3DMeshNode(unsigned int type) : M3DGeometryNode(type) {
    m_bLooselyBounded = false;
    m_bDynamic = true;
}

M3DMeshNode::~M3DMeshNode() {
    if (m_nResourceID != -1 && m_bHoldsResource) {
        M3DResourceManager::Instance()->deleteResource(M3DResourceType_Mesh, m_nResourceID, this);
    }
    _freeGeometry();
    delete m_pEffectMaterialNode;
    m_pEffectMaterialNode = nullptr;
    Destroy();
}

void M3DMeshNode::_freeGeometry() {
    if (m_psEffectUVW) {
        delete[] reinterpret_cast<float*>(m_psEffectUVW->pData);
        delete m_psEffectUVW;
        m_psEffectUVW = nullptr;
    }
    if (m_nResourceID == -1) {
        delete[] reinterpret_cast<unsigned short*>(m_sFaces.pData);
        delete[] reinterpret_cast<float*>(m_sVertex.pData);
        delete[] reinterpret_cast<float*>(m_sNormals.pData);
        if (m_psUVW) {
            delete[] reinterpret_cast<float*>(m_psUVW->pData);
            delete m_psUVW;
        }
    }
    m_sFaces = CPODData();
    m_sVertex = CPODData();
    m_sNormals = CPODData();
    m_psUVW = nullptr;
    m_nNumVertex = m_nNumFaces = m_nNumUVW = 0;
    delete m_pBoundingSphere;
    m_pBoundingSphere = nullptr;
    delete m_pBoundingBox;
    m_pBoundingBox = nullptr;
}

void M3DMeshNode::init() {
    m_pEffectMaterialNode = nullptr;
    if (m_nResourceID == -1) {
        return;
    }
    auto* mesh = dynamic_cast<M3DResourceMesh*>(
        M3DResourceManager::Instance()->getResource(M3DResourceType_Mesh, m_nResourceID));
    if (!mesh) {
        // A missing resource leaves the node without geometry: it draws nothing.
        return;
    }
    m_bHoldsResource = true;
    m_sVertex = mesh->getsVertex();
    m_sNormals = mesh->getsNormals();
    m_sFaces = mesh->getsFaces();
    m_psUVW = mesh->getpsUVW();
    m_nNumVertex = static_cast<unsigned>(mesh->getnNumVertex());
    m_nNumFaces = static_cast<unsigned>(mesh->getnNumFaces());
    m_nNumUVW = static_cast<unsigned>(mesh->getnNumUVW());
    m_pBoundingSphere = generateM3DSphereBoundingBox();
    m_pBoundingBox = generateM3DAABBBoundingBox();
}

void M3DMeshNode::initAsPlane() {
    if (m_nResourceID != -1 && m_bHoldsResource) {
        M3DResourceManager::Instance()->deleteResource(M3DResourceType_Mesh, m_nResourceID, this);
        m_bHoldsResource = false;
    }
    _freeGeometry();
    m_nResourceID = -1;
    m_nNumVertex = 4;
    m_nNumFaces = 2;
    m_nNumUVW = 1;
    setEffectMaterialNode(nullptr);

    float* vertices = new float[12]{-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    m_sVertex = {EPODDataFloat, 3, 12, reinterpret_cast<unsigned char*>(vertices)};
    auto* faces = new unsigned short[6]{0, 1, 2, 3, 2, 1};
    m_sFaces = {3, 1, 2, reinterpret_cast<unsigned char*>(faces)};
    float* normals = new float[12]{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m_sNormals = {EPODDataFloat, 3, 12, reinterpret_cast<unsigned char*>(normals)};
    float* uv = new float[8]{0, 1, 0, 0, 1, 1, 1, 0};
    m_psUVW = new CPODData{EPODDataFloat, 2, 8, reinterpret_cast<unsigned char*>(uv)};

    m_pBoundingSphere = generateM3DSphereBoundingBox();
    m_pBoundingBox = generateM3DAABBBoundingBox();
    m_bDynamic = true;
    m_bLooselyBounded = false;
}

void M3DMeshNode::Update(int force) {
    if (m_pSceneLayer) {
        m_pSceneLayer->addVertex(m_nNumVertex);
    }
    M3DGeometryNode::Update(force);
    if (m_pSceneLayer) {
        m_pSceneLayer->cullingNode(this);
    }
}

M3DAABB* M3DMeshNode::generateM3DAABBBoundingBox() {
    if (!m_sVertex.pData || m_nNumVertex == 0) {
        return nullptr;
    }
    return M3DGeomCreateBoundingAABB(nullptr, &m_mWorld, &m_sVertex, static_cast<int>(m_nNumVertex),
                                     false);
}

M3DSphere* M3DMeshNode::generateM3DSphereBoundingBox() {
    if (!m_sVertex.pData || m_nNumVertex == 0) {
        return nullptr;
    }
    return M3DGeomCreateBoundingSphere(nullptr, &m_mWorld, &m_sVertex,
                                       static_cast<int>(m_nNumVertex));
}

void M3DMeshNode::setRenderPolygonOffset(bool enable, float factor, float units) {
    m_bPolygonOffset = enable;
    m_fPolygonOffsetFactor = factor;
    m_fPolygonOffsetUnits = units;
}

void M3DMeshNode::setEffectMaterialNode(M3DEffectMaterialNode* effect) {
    if (effect == m_pEffectMaterialNode) {
        return;
    }
    delete m_pEffectMaterialNode;
    m_pEffectMaterialNode = effect;
}

void M3DMeshNode::drawVertex(M3DCameraNode*) {
    if (!m_sVertex.pData || !m_sFaces.pData || m_nNumFaces == 0) {
        return;
    }
    if (m_bPolygonOffset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(m_fPolygonOffsetFactor, m_fPolygonOffsetUnits);
    }
    glMultMatrixf(m_mWorld.f);
    glVertexPointer(static_cast<GLint>(m_sVertex.n), GL_FLOAT,
                    static_cast<GLsizei>(m_sVertex.nStride), m_sVertex.pData);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_nNumFaces * 3), GL_UNSIGNED_SHORT,
                   m_sFaces.pData);
    if (m_bPolygonOffset) {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void M3DMeshNode::Render(M3DCameraNode* camera) {
    GLuint texture = 0;
    bool hasTexture = false;
    if (auto* material = dynamic_cast<M3DMaterialNode*>(getChildbyType(M3DNODE_MATERIAL))) {
        m_fOpacity = material->getOpacity();
        if (auto* tex = dynamic_cast<M3DTextureNode*>(material->getChildbyType(M3DNODE_TEXTURE))) {
            if (tex->getTextureID() >= 0) {
                texture = static_cast<GLuint>(tex->getTextureID());
                hasTexture = true;
            }
        }
    }
    if (m_sVertex.pData && m_sFaces.pData && m_nNumFaces > 0) {
        glPushMatrix();
        MATRIXf world = m_mWorld;
        glMultMatrixf(world.f);
        const bool translucent = m_fOpacity != 1.0f;
        if (translucent) {
            glColor4f(1, 1, 1, m_fOpacity);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
        } else {
            glColor4f(1, 1, 1, 1);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(static_cast<GLint>(m_sVertex.n), GL_FLOAT,
                        static_cast<GLsizei>(m_sVertex.nStride), m_sVertex.pData);
        const bool textured = hasTexture && m_psUVW && m_psUVW->pData && m_sNormals.pData;
        if (textured) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, static_cast<GLsizei>(m_sNormals.nStride), m_sNormals.pData);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(m_psUVW->nStride), m_psUVW->pData);
            glEnable(GL_TEXTURE_2D);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_nNumFaces * 3), GL_UNSIGNED_SHORT,
                       m_sFaces.pData);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (textured) {
            glDisableClientState(GL_NORMAL_ARRAY);
            glActiveTexture(GL_TEXTURE0);
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (translucent) {
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
        }
        glPopMatrix();
    }
    M3DNode::Render(camera);
}

void M3DMeshNode::_drawPaintedTriangles(M3DPaintBuffers& buffers,
                                        const M3DPaintBuffers::Arrays& arrays, int faceCount) {
    const bool lighting = glIsEnabled(GL_LIGHTING);
    if (lighting) {
        glDisable(GL_LIGHTING);
    }
    if (m_bPolygonOffset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(m_fPolygonOffsetFactor, m_fPolygonOffsetUnits);
    }
    // The depth-write and blend state found here is put back afterwards, so a caller's pass
    // (the translucent one writes depth with one node) goes on as it was.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    const bool blending = glIsEnabled(GL_BLEND);
    GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    glGetIntegerv(GL_BLEND_DST, &blendDst);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!blending) {
        glEnable(GL_BLEND);
    }
    // Drawn unlit: the normals are not needed (the caller's normal array is the unit plane's).
    const bool normals = glIsEnabled(GL_NORMAL_ARRAY);
    if (normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    buffers.draw(arrays, faceCount);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (!blending) {
        glDisable(GL_BLEND);
    }
    glBlendFunc(GLenum(blendSrc), GLenum(blendDst));
    glDepthMask(depthWrites);
    if (m_bPolygonOffset) {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (lighting) {
        glEnable(GL_LIGHTING);
    }
}
