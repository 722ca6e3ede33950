#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "engine3d/A3IVector3.h"

class M3DCameraNode;
class M3DLightNode;
class M3DNode;
class M3DResourceBase;
class M3DSceneLayer;
class M3DSkyMeshNode;

// Draws each frame of the 3D engine: per scene layer the lights, the sky, the opaque meshes
// grouped by mesh resource, the extra render nodes, the translucent meshes farthest first and
// the emitters. Also renders into a texture and reads pixels back.
class M3DRenderManager {
  public:
    static M3DRenderManager* Instance();
    static void DestroyInstance();

    void setBackgroundColor(A3IVector3 colour);
    A3IVector3 getBackgroundColor() const { return m_vBackground; }

    void render();
    void renderSceneLayer(M3DSceneLayer* layer);
    void drawAllMeshs(M3DCameraNode* camera);
    void drawInstances(const std::list<M3DNode*>& nodes, M3DCameraNode* camera,
                       bool collectTranslucent, bool ignoreVisibility);
    void drawInstances(M3DNode* node, M3DCameraNode* camera, bool collectTranslucent,
                       bool ignoreVisibility);
    void initMeshTextureSortList(std::list<M3DResourceBase*>& resources);

    // Not owned; a node added twice is drawn twice.
    void addToExtraRenderNodeList(M3DNode* node) { m_extraNodes.push_back(node); }
    void clearExtraRenderNodeList() { m_extraNodes.clear(); }
    // A new vector the caller deletes.
    std::vector<M3DNode*>* getExtraRenderNodeList() const;
    // Drops a node from the extra list (every entry of it).
    void removeFromExtraRenderNodeList(M3DNode* node) { m_extraNodes.remove(node); }
    // A node being deleted leaves the lists of the live manager, if there is one.
    static void _forgetNode(M3DNode* node);

    // Draws into a w x h texture until endRenderToTexture. False (and nothing bound) when the
    // framebuffer cannot be made complete. The target of each size is made once and reused.
    bool startRenderToTexture(int w, int h);
    void endRenderToTexture();
    // w x h RGBA pixels of the bound framebuffer, rows bottom-up; null for sizes outside
    // 1..1024 or not powers of two. The buffer stays valid until the manager is destroyed and
    // is reused by the next read of the same size.
    std::uint8_t* renderToRGBAImage(int w, int h);

    // Off-screen targets made so far (tests and the benchmark).
    int _getRenderTargetsMade() const { return m_nTargetsMade; }
    const std::vector<int>& getTextureSortList() const { return m_textureSortList; }
    // The nodes drawn by the last layer pass, in drawing order (for tests and the benchmark).
    const std::vector<M3DNode*>& _getDrawnNodes() const { return m_drawn; }

  private:
    M3DRenderManager() = default;
    ~M3DRenderManager();

    bool isDrawable(M3DNode* node, bool ignoreVisibility) const;
    static bool isTranslucent(M3DNode* node);
    void collectTranslucent(M3DNode* node);

    A3IVector3 m_vBackground{0, 0, 1};
    std::list<M3DNode*> m_extraNodes;
    std::map<int, float> m_translucentDistance;
    std::vector<M3DNode*> m_translucentNodes;
    std::vector<int> m_textureSortList;
    std::list<M3DLightNode*> m_lights;
    std::list<M3DSkyMeshNode*> m_skies;
    std::list<M3DNode*> m_emitters;
    float m_fAmbient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    unsigned int m_nRTTRenderbuffer = 0;
    unsigned int m_nRTTFramebuffer = 0;
    unsigned int m_nRTTTexture = 0;
    struct RenderTarget {
        unsigned int framebuffer = 0, renderbuffer = 0, texture = 0;
    };
    std::map<std::pair<int, int>, RenderTarget> m_targets;
    int m_nTargetsMade = 0;
    int m_nSavedRenderbuffer = 0;
    int m_nSavedFramebuffer = 0;
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> m_readBack;
    M3DSceneLayer* m_pCurrentLayer = nullptr;
    std::vector<M3DNode*> m_drawn;

    static M3DRenderManager* _instance;
};
