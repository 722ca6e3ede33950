#include "engine3d/M3DRenderManager.h"

#include <algorithm>

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DEffectMaterialNode.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSkyMeshNode.h"
#include "engine3d/M3DTextureNode.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

M3DRenderManager* M3DRenderManager::_instance = nullptr;

M3DRenderManager* M3DRenderManager::Instance() {
    if (!_instance) {
        _instance = new M3DRenderManager();
    }
    return _instance;
}

void M3DRenderManager::DestroyInstance() {
    delete _instance;
    _instance = nullptr;
}

void M3DRenderManager::setBackgroundColor(A3IVector3 c) {
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    m_vBackground = A3IVector3(clamp(c.x), clamp(c.y), clamp(c.z));
}

void M3DRenderManager::_forgetNode(M3DNode* node) {
    if (_instance) {
        _instance->m_extraNodes.remove(node);
    }
}

std::vector<M3DNode*>* M3DRenderManager::getExtraRenderNodeList() const {
    return new std::vector<M3DNode*>(m_extraNodes.begin(), m_extraNodes.end());
}

void M3DRenderManager::render() {
    glClearColor(m_vBackground.x, m_vBackground.y, m_vBackground.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    std::list<M3DSceneLayer*> layers;
    M3DSceneManager::Instance()->getAllSceneLayer(layers);
    for (M3DSceneLayer* layer : layers) {
        if (layer && layer->getLayerType() == 0) {
            renderSceneLayer(layer);
        }
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void M3DRenderManager::renderSceneLayer(M3DSceneLayer* layer) {
    M3DCameraNode* camera = layer->getActiveCamera();
    m_pCurrentLayer = layer;
    m_translucentDistance.clear();
    m_translucentNodes.clear();
    m_drawn.clear();
    int x = 0, y = 0, w = 0, h = 0;
    layer->getViewport(x, y, w, h);
    glViewport(x, y, w, h);
    if (camera) {
        camera->SetProjection();
        camera->SetModelView();
    }

    layer->_getLightlist(m_lights);
    if (!m_lights.empty()) {
        glEnable(GL_LIGHTING);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, m_fAmbient);
        for (M3DLightNode* light : m_lights) {
            light->Render(nullptr);
        }
    }

    layer->_getSkyMeshlist(m_skies);
    if (!m_skies.empty()) {
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        for (M3DSkyMeshNode* sky : m_skies) {
            drawInstances(sky, nullptr, false, false);
        }
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }

    drawAllMeshs(camera);

    for (M3DNode* node : m_extraNodes) {
        drawInstances(node, camera, false, true);
    }

    if (m_translucentNodes.size() == 1) {
        drawInstances(m_translucentNodes[0], camera, false, false);
    } else if (m_translucentNodes.size() >= 2) {
        std::vector<std::pair<int, float>> order(m_translucentDistance.begin(),
                                                 m_translucentDistance.end());
        std::sort(order.begin(), order.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        glDepthMask(GL_FALSE);
        for (const auto& entry : order) {
            drawInstances(m_translucentNodes[std::size_t(entry.first)], camera, false, false);
        }
        glDepthMask(GL_TRUE);
    }

    layer->_getEmitterlist(m_emitters);
    for (M3DNode* emitter : m_emitters) {
        emitter->Render(camera);
    }

    if (glIsEnabled(GL_LIGHTING)) {
        for (M3DLightNode* light : m_lights) {
            light->postRender();
        }
        glDisable(GL_LIGHTING);
    }
    m_pCurrentLayer = nullptr;
}

void M3DRenderManager::initMeshTextureSortList(std::list<M3DResourceBase*>& resources) {
    std::vector<std::pair<int, int>> pairs;
    int i = 0;
    for (M3DResourceBase* resource : resources) {
        int name = -1;
        const std::list<M3DNode*> refs = resource->getRefNodeList();
        if (!refs.empty()) {
            if (auto* geometry = dynamic_cast<M3DGeometryNode*>(refs.front())) {
                if (M3DMaterialNode* material = geometry->getMaterialNode()) {
                    if (M3DTextureNode* texture = material->getTextureNode(0)) {
                        name = texture->getTextureID();
                    }
                }
            }
        }
        pairs.emplace_back(i++, name);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    m_textureSortList.clear();
    for (const auto& p : pairs) {
        m_textureSortList.push_back(p.first);
    }
}

void M3DRenderManager::drawAllMeshs(M3DCameraNode* camera) {
    std::list<M3DResourceBase*> resources = M3DResourceManager::Instance()->getResourceMeshList();
    initMeshTextureSortList(resources);
    for (M3DResourceBase* resource : resources) {
        const std::list<M3DNode*> refs = resource->getRefNodeList();
        if (refs.empty() || refs.front()->getIDType() == M3DNODE_SKY) {
            continue;
        }
        drawInstances(refs, camera, true, false);
    }
}

bool M3DRenderManager::isDrawable(M3DNode* node, bool ignoreVisibility) const {
    if (!node) {
        return false;
    }
    if (ignoreVisibility) {
        return true;
    }
    if (!node->getVisible() || !node->_getSceneLayer()) {
        return false;
    }
    // During a layer's pass only that layer's nodes are drawn.
    return !m_pCurrentLayer || node->_getSceneLayer() == m_pCurrentLayer;
}

bool M3DRenderManager::isTranslucent(M3DNode* node) {
    auto* geometry = dynamic_cast<M3DGeometryNode*>(node);
    M3DMaterialNode* material = geometry ? geometry->getMaterialNode() : nullptr;
    return material && material->getOpacity() < 1.0f;
}

void M3DRenderManager::collectTranslucent(M3DNode* node) {
    const int index = static_cast<int>(m_translucentNodes.size());
    m_translucentNodes.push_back(node);
    m_translucentDistance[index] = node->getDistancefromCamera();
}

void M3DRenderManager::drawInstances(M3DNode* node, M3DCameraNode* camera,
                                     bool collectTranslucentNodes, bool ignoreVisibility) {
    drawInstances(std::list<M3DNode*>{node}, camera, collectTranslucentNodes, ignoreVisibility);
}

void M3DRenderManager::drawInstances(const std::list<M3DNode*>& nodes, M3DCameraNode* camera,
                                     bool collectTranslucentNodes, bool ignoreVisibility) {
    // The drawable nodes; translucent ones are deferred when collecting.
    std::vector<M3DMeshNode*> toDraw;
    for (M3DNode* node : nodes) {
        if (!isDrawable(node, ignoreVisibility)) {
            continue;
        }
        if (collectTranslucentNodes && isTranslucent(node)) {
            collectTranslucent(node);
            continue;
        }
        if (auto* mesh = dynamic_cast<M3DMeshNode*>(node)) {
            toDraw.push_back(mesh);
        }
    }
    if (toDraw.empty()) {
        return;
    }

    M3DMeshNode* first = toDraw.front();
    M3DMaterialNode* material = first->getMaterialNode();
    bool textured = false;
    bool effect = false;
    bool normals = false;
    const bool unlit = material && material->isUnlit() && glIsEnabled(GL_LIGHTING);
    if (unlit) {
        glDisable(GL_LIGHTING);
    }
    if (material) {
        if (glIsEnabled(GL_LIGHTING)) {
            material->Render(nullptr);
        }
        M3DTextureNode* texture = material->getTextureNode(0);
        CPODData* uv = first->getUVW();
        if (texture && texture->getTextureID() != -1 && uv && uv->pData) {
            textured = true;
            glClientActiveTexture(GL_TEXTURE0);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(uv->nStride), uv->pData);
            glActiveTexture(GL_TEXTURE0);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->getTextureID()));
            if (texture->isRenderAlphaChannel()) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            M3DEffectMaterialNode* effectMaterial = first->getEffectMaterialNode();
            M3DTextureNode* effectTexture =
                effectMaterial ? effectMaterial->getTextureNode(0) : nullptr;
            if (effectTexture && effectTexture->getTextureID() != -1) {
                effect = effectMaterial->drawEffectMap(first, camera);
            }
        }
        const float opacity = material->getOpacity();
        if (opacity == 1.0f) {
            glColor4f(1, 1, 1, 1);
        } else {
            glColor4f(1, 1, 1, opacity);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        }
    } else {
        glColor4f(1, 1, 1, 1);
    }
    // Normals whenever the mesh has them, so lit untextured meshes are shaded too.
    const CPODData& normalData = first->getNormals();
    if (normalData.pData) {
        normals = true;
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(normalData.nStride), normalData.pData);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    for (M3DMeshNode* mesh : toDraw) {
        glPushMatrix();
        mesh->drawVertex(camera);
        glPopMatrix();
        m_drawn.push_back(mesh);
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    if (effect) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glClientActiveTexture(GL_TEXTURE0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
    }
    if (normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (textured) {
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
    }
    if (glIsEnabled(GL_BLEND)) {
        glDisable(GL_BLEND);
    }
    if (unlit) {
        glEnable(GL_LIGHTING);
    }
}

bool M3DRenderManager::startRenderToTexture(int w, int h) {
    namespace gl = platform::gl;
    if (!gl::extensionsLoaded() || w <= 0 || h <= 0) {
        debuglog("M3DRenderManager::startRenderToTexture - no framebuffer objects");
        return false;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &m_nSavedFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &m_nSavedRenderbuffer);
    // One target per size, made on first use and kept until the manager goes.
    auto found = m_targets.find({w, h});
    if (found != m_targets.end()) {
        const RenderTarget& t = found->second;
        m_nRTTRenderbuffer = t.renderbuffer;
        m_nRTTFramebuffer = t.framebuffer;
        m_nRTTTexture = t.texture;
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, t.framebuffer);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, t.renderbuffer);
        return true;
    }
    GLuint renderbuffer = 0, framebuffer = 0, texture = 0;
    gl::GenRenderbuffersOES(1, &renderbuffer);
    gl::GenFramebuffersOES(1, &framebuffer);
    glGenTextures(1, &texture);
    m_nRTTRenderbuffer = renderbuffer;
    m_nRTTFramebuffer = framebuffer;
    m_nRTTTexture = texture;
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                texture, 0);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, w, h);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                   renderbuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLenum status = gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        debuglog("M3DRenderManager::startRenderToTexture - framebuffer incomplete (" +
                 std::to_string(status) + ")");
        endRenderToTexture();
        gl::DeleteRenderbuffersOES(1, &renderbuffer);
        gl::DeleteFramebuffersOES(1, &framebuffer);
        glDeleteTextures(1, &texture);
        return false;
    }
    m_targets[{w, h}] = RenderTarget{framebuffer, renderbuffer, texture};
    ++m_nTargetsMade;
    return true;
}

void M3DRenderManager::endRenderToTexture() {
    namespace gl = platform::gl;
    if (!gl::extensionsLoaded() || m_nRTTFramebuffer == 0) {
        return;
    }
    m_nRTTRenderbuffer = m_nRTTFramebuffer = m_nRTTTexture = 0;
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(m_nSavedFramebuffer));
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(m_nSavedRenderbuffer));
}

M3DRenderManager::~M3DRenderManager() {
    namespace gl = platform::gl;
    if (!gl::extensionsLoaded()) {
        return;
    }
    for (auto& [size, t] : m_targets) {
        GLuint renderbuffer = t.renderbuffer, framebuffer = t.framebuffer, texture = t.texture;
        gl::DeleteRenderbuffersOES(1, &renderbuffer);
        gl::DeleteFramebuffersOES(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
}

std::uint8_t* M3DRenderManager::renderToRGBAImage(int w, int h) {
    if (w < 1 || h < 1 || w > 1024 || h > 1024) {
        debuglog("Texture should not be larger than 1024");
        return nullptr;
    }
    if ((w & (w - 1)) != 0 || (h & (h - 1)) != 0) {
        debuglog("Texture width or height should be power of 2");
        return nullptr;
    }
    std::vector<std::uint8_t>& buffer = m_readBack[{w, h}];
    buffer.resize(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    return buffer.data();
}
