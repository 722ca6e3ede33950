#include "engine3d/M3DSceneManager.h"

#include "engine3d/bvh/M3DBVHSceneLayer.h"
#include "platform/Assert.h"

M3DSceneManager* M3DSceneManager::_instance = nullptr;

M3DSceneManager* M3DSceneManager::Instance() {
    if (!_instance) {
        _instance = new M3DSceneManager();
    }
    return _instance;
}

void M3DSceneManager::DestroyInstance() {
    delete _instance;
    _instance = nullptr;
}

M3DSceneManager::~M3DSceneManager() {
    release();
    m_layers.clear();
}

void M3DSceneManager::release() {
    std::list<M3DSceneLayer*> layers;
    layers.swap(m_layers);
    for (M3DSceneLayer* layer : layers) {
        delete layer;
    }
}

// clang-format off
M3DSceneLayer* M3DSceneManager::createSceneLayer(std::string name, M3DNode* root,
                                                 M3DCameraNode* camera, M3DSceneLayerType type) {
    QORJ5_ASSERT(root);
    QORJ5_ASSERT(camera);
    QORJ5_ASSERT(type>=0 && type<M3DSLT_NUM);
    M3DSceneLayer* layer = type == M3DSLT_BVH
                               ? new M3DBVHSceneLayer(std::move(name), root, camera)
                               : new M3DSceneLayer(std::move(name), root, camera);
    m_layers.push_back(layer);
    return layer;
}
// clang-format on

void M3DSceneManager::transformTraversalAll() {
    for (M3DSceneLayer* layer : m_layers) {
        layer->transformTraversal(layer->getScene(), layer->getActiveCamera());
    }
}

void M3DSceneManager::transformTraversalAll(float time) {
    for (M3DSceneLayer* layer : m_layers) {
        layer->transformTraversal(layer->getScene(), layer->getActiveCamera(),
                                  static_cast<double>(time));
    }
}
