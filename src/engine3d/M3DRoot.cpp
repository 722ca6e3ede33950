#include "engine3d/M3DRoot.h"

#include "engine3d/M3DEventManager.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"

M3DRoot* M3DRoot::Instance() {
    static M3DRoot* root = new M3DRoot();
    return root;
}

M3DRoot::M3DRoot() {
    M3DResourceManager::Instance();
    M3DRenderManager::Instance();
    M3DSceneManager::Instance();
    m_pSceneNodeFactory = new M3DSceneNodeFactory();
    M3DEventManager::Instance();
}

M3DRenderManager* M3DRoot::getRenderManager() const {
    return M3DRenderManager::Instance();
}

M3DResourceManager* M3DRoot::getResourceManager() const {
    return M3DResourceManager::Instance();
}

M3DSceneManager* M3DRoot::getSceneManager() const {
    return M3DSceneManager::Instance();
}

M3DEventManager* M3DRoot::getEventManager() const {
    return M3DEventManager::Instance();
}

int M3DRoot::startTraversalAllLayers() {
    M3DSceneManager::Instance()->transformTraversalAll();
    return 0;
}

int M3DRoot::startTraversalAllLayers(double time) {
    M3DSceneManager::Instance()->transformTraversalAll(static_cast<float>(time));
    return 0;
}

int M3DRoot::startRender() {
    M3DRenderManager::Instance()->render();
    return 0;
}

void M3DRoot::clean() {
    M3DSceneManager::DestroyInstance();
    M3DResourceManager::DestroyInstance();
    M3DRenderManager::DestroyInstance();
    M3DEventManager::DestroyInstance();
    M3DResourceManager::Instance();
    M3DRenderManager::Instance();
    M3DSceneManager::Instance();
    M3DEventManager::Instance();
    m_pSceneNodeFactory->clean();
}
