/*
 * Builds and runs the 3D scene of the cone challenge. The factory checks the level and calls
 * initSceneWithLevel, which loads the level model with the car, hides and groups the wall boxes
 * and the car box, sets up the collision detectors and sounds, then reads the cone list and finds
 * the parking bay. Each tick, cycleScene first judges the cones on the car's last step, then moves
 * the car and camera, draws, and after a short delay bounces the car off nearby walls. Cone
 * results go into m_conePassed, m_coneFailed and m_isGameFinished, and getMissConeNum counts the
 * cones not done.
 */
#include "game/modes/ConeChallengeScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/MATRIXf.h"
#include "game/canvas/GameCanvas.h"
#include "game/car/Vehicle.h"
#include "game/modes/ConeRules.h"
#include "game/scene/Camera.h"
#include "game/scene/GameScene.h"
#include "game/scene/SceneSetUp.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "sound/MediaPlayer.h"

namespace {

const char* const kWho = "cone scene";
// Walls go in group 1 and the car box in group 2; the detector switches further down use these
// same numbers as literals.
constexpr int kWallGroup = 1;
constexpr int kCarGroup = 2;

// A null error pointer means the caller wants no message, so nothing is written.
void fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// Gives null both when under is null and when no child has that name; each failure overwrites
// *error, so after two failed lookups only the second message is left.
M3DNode* find(M3DNode* under, const std::string& name, std::string* error) {
    M3DNode* node = under ? under->getChildbyName(name, nullptr) : nullptr;
    if (!node) {
        fail(error, "the level model has no node \"" + name + "\"");
    }
    return node;
}

// The pointer points into the dictionary and is only usable while the dictionary lives.
const std::string* value(const DataLoader::Dictionary& data, const std::string& key) {
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

// "x,y,z": the first three comma-separated parts as numbers.
bool parseDirection(const std::string& text, A3IVector3& out) {
    // For example, "1,0,-1" gives (1,0,-1). Anything after the third part is ignored. "1,2" fails
    // because the third getline finds nothing, and "1,,2" fails because strtod reads nothing from
    // the empty part.
    std::stringstream in(text);
    std::string part;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::getline(in, part, ',')) {
            return false;
        }
        char* end = nullptr;
        v[i] = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || !std::isfinite(v[i])) {
            return false;
        }
    }
    out = A3IVector3(float(v[0]), float(v[1]), float(v[2]));
    return true;
}

// Only a leading number is needed, so "2x" reads as 2; null text, text with no number, and
// infinite or NaN values give false, though out may already have been written.
bool parseNumber(const std::string* text, double& out) {
    if (!text) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(text->c_str(), &end);
    return end != text->c_str() && std::isfinite(out);
}

// Rotates v about the y axis in the x-z plane. For example, theta = pi/2 turns (1,0,0) into
// (0,0,1); turn(v, -theta) undoes turn(v, theta).
A3IVector3 turn(A3IVector3 v, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    return A3IVector3(v.x * c - v.z * s, v.y, v.x * s + v.z * c);
}

// A box collider's centre comes from its OBB centre and orientation; any other collider uses the
// translation entries 12-14 of its world matrix.
A3IVector3 boxCentre(M3DColliderNode* node) {
    A3IVector3 c;
    if (auto* box = dynamic_cast<M3DBoxColliderNode*>(node)) {
        MatrixVec3TransposeMultipleF(c, box->getOBB().mCenter, box->getOBB().mOrientation);
    } else {
        const MATRIXf m = node->getWorldTransform();
        c = A3IVector3(m.f[12], m.f[13], m.f[14]);
    }
    return c;
}

// The rectangle of a box's first four vertices (x and z, in the box's own coordinates) and the
// first vertex's height; false when the mesh has fewer.
bool footprint(M3DColliderNode* box, double& minX, double& maxX, double& minZ, double& maxZ,
               float& y0) {
    const CPODData& vertices = box->getVertices();
    if (box->getVertexCount() < 4 || !vertices.pData) {
        return false;
    }
    // A stride of 0 is read as tightly packed x,y,z floats. memcpy reads each position without
    // needing aligned data. For example, vertices (-2,0,-1), (2,0,-1), (2,0,1), (-2,0,1) give x
    // -2..2, z -1..1 and y0 0.
    const unsigned stride = vertices.nStride ? vertices.nStride : 3 * sizeof(float);
    for (int i = 0; i < 4; ++i) {
        float p[3];
        std::memcpy(p, vertices.pData + std::size_t(i) * stride, sizeof p);
        if (i == 0) {
            minX = maxX = p[0];
            minZ = maxZ = p[2];
            y0 = p[1];
        } else {
            minX = std::min<double>(minX, p[0]);
            maxX = std::max<double>(maxX, p[0]);
            minZ = std::min<double>(minZ, p[2]);
            maxZ = std::max<double>(maxZ, p[2]);
        }
    }
    return true;
}

}  // namespace

// ---- creation

std::shared_ptr<ConeChallengeScene>
ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
    int level, const std::string& name, const std::vector<int>& /*trackIds*/, GameCanvas* canvas) {
    // An unknown level and a failed init both give null; trackIds is not used.
    if (!cone::isValidLevel(level)) {
        debuglog("cone scene: no level " + std::to_string(level));
        return nullptr;
    }
    std::shared_ptr<ConeChallengeScene> scene(new ConeChallengeScene());
    scene->gCanvas = canvas;
    scene->sceneId = level;
    scene->sceneName = name;
    scene->m_isRecordDriving = false;
    // On failure the only shared_ptr is dropped here, so the destructor runs on a half-built scene
    // and has to cope with parts that were never made.
    if (!scene->initSceneWithLevel(level)) {
        return nullptr;
    }
    return scene;
}

// The order matters: the model has to be loaded before the walls, the car box, the cones and the
// bay can be looked up under m_SceneNode, and the detectors have to exist before the cones are
// used.
bool ConeChallengeScene::initSceneWithLevel(int level) {
    M3DSceneNodeFactory* factory = M3DRoot::Instance()->getSceneNodeFactory();
    std::string error;
    // 1-4. Background, root, default camera looking straight down, layer; the projection value
    // as the level set-up gives it (no frame is drawn through this camera).
    setUpTopNodeAndLayer(CameraModeLayerDefault, 573.2484f, 3000.0f, true);
    // 5, 7-8. The level model, the car body, its front-wheel pivots and lamp overlays.
    const std::string file = "Level" + std::to_string(level) + ".POD";
    // For example, level 3 loads "Level3.POD".
    if (!loadModelWithCar(file.c_str(), kWho)) {
        return false;
    }
    // 6. The car model's heading in the file.
    m_initCarModelOrientation =
        level <= 2 ? A3IVector3(-1.0f, 0.0f, 0.0f) : A3IVector3(0.0f, 0.0f, 1.0f);
    // 9. Walls: two-digit names first, then three-digit ones, then the 401 box.
    auto addWall = [&](M3DColliderNode* wall, bool newMaterial) {
        // Each wall is kept for the per-tick wall check, hidden, and put in the wall group; only
        // the numbered boxes get the BG.png material, and the 401 box keeps its own.
        trackColliderList.push_back(wall);
        wall->setVisible(false);
        wall->setGroup(kWallGroup);
        if (newMaterial) {
            float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
            float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
            float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            wall->setMaterialNode(factory->createMaterialNode("BG.png", "BG.png", 1.0f, ambient,
                                                              diffuse, specular, 0.0f));
        }
    };
    // For i = 7 this tries "COLLISIONBOX07" and then "COLLISIONBOX007", so each number adds at
    // most one wall. Missing numbers and nodes that are not colliders are skipped without a
    // message.
    for (int i = 1; i <= 99; ++i) {
        char two[32], three[32];
        std::snprintf(two, sizeof two, "COLLISIONBOX%.2d", i);
        std::snprintf(three, sizeof three, "COLLISIONBOX%.3d", i);
        M3DNode* node = m_SceneNode->getChildbyName(two, nullptr);
        if (!node) {
            node = m_SceneNode->getChildbyName(three, nullptr);
        }
        if (auto* wall = dynamic_cast<M3DColliderNode*>(node)) {
            addWall(wall, true);
        }
    }
    // Box 401 is required. Because it is always added, trackColliderList is never empty when
    // front() is read below.
    auto* last = dynamic_cast<M3DColliderNode*>(find(m_SceneNode, "COLLISIONBOX401", &error));
    if (!last) {
        debuglog("cone scene: " + error);
        return false;
    }
    addWall(last, false);
    // The middle of the course: of the box round the walls' positions.
    A3IVector3 lo = trackColliderList.front()->getTranslation(), hi = lo;
    for (M3DColliderNode* wall : trackColliderList) {
        const A3IVector3 t = wall->getTranslation();
        lo = A3IVector3(std::min(lo.x, t.x), 0.0f, std::min(lo.z, t.z));
        hi = A3IVector3(std::max(hi.x, t.x), 0.0f, std::max(hi.z, t.z));
    }
    m_courseMiddle = (lo + hi) * 0.5;
    // 10-11. Wall delay and the car box.
    tempDelayCycle = 5;
    carCollider = dynamic_cast<M3DColliderNode*>(find(m_SceneNode, "CARCOLLISIONBOX", &error));
    if (!carCollider) {
        debuglog("cone scene: the level model has no car box \"CARCOLLISIONBOX\"");
        return false;
    }
    carCollider->setVisible(false);
    carCollider->setGroup(kCarGroup);
    // 12. Collision switches: only the car meets walls and cones.
    if (M3DCollisionDetection* layerDetector = mSceneLayer->getCollisionDetectionInstance()) {
        layerDetector->setGroupDisabled(1, 1);
        layerDetector->setGroupDisabled(1, 2);
    }
    mainCollisionDetection = std::make_unique<M3DCollisionDetection>();
    mainCollisionDetection->setGroupDisabled(1, 1);
    mainCollisionDetection->setGroupEnabled(1, 2);
    // 13. Sounds.
    mediaPlayer = gCanvas ? gCanvas->getMediaPlayer() : nullptr;
    if (mediaPlayer) {
        for (const char* name : {kPassSound, kHitCorrectSound, kHitSound}) {
            mediaPlayer->allocSoundEffectTrack(name);
        }
    }
    // 14. Cones and the parking bay.
    return initConeWithLevel(level);
}

// Reads the elements SlalomCone[i], then DonutCone[i], then HittingCone[i]. A missing name, a
// missing front direction or a node that cannot be found aborts the whole list, leaving it empty
// and returning false. A bad radius, side word or lap count only skips that one cone with a log
// line.
bool ConeChallengeScene::loadConeList(const DataLoader::Dictionary& data, M3DNode* root,
                                      std::vector<std::unique_ptr<Cone>>& cones,
                                      std::string* error) {
    cones.clear();
    const char* kinds[3] = {"SlalomCone", "DonutCone", "HittingCone"};
    for (int kind = 0; kind < 3; ++kind) {
        // The first index without an element ends that kind, so a gap in the numbering hides every
        // later cone of the kind.
        for (int i = 0;; ++i) {
            const std::string element =
                std::string(".Cone.") + kinds[kind] + "[" + std::to_string(i) + "]";
            if (!value(data, element)) {
                break;
            }
            const std::string* meshName = value(data, element + ".MeshName");
            const std::string* colliderName = value(data, element + ".ColliderName");
            const std::string* front = value(data, element + ".InitFrontDirection");
            ConeModelData model;
            if (!meshName || !colliderName || !front ||
                !parseDirection(*front, model.initFrontDirection)) {
                fail(error, element + ": a name or the front direction is missing");
                cones.clear();
                return false;
            }
            model.bodyNode = dynamic_cast<M3DMeshNode*>(find(root, *meshName, error));
            model.colliderNode = dynamic_cast<M3DColliderNode*>(find(root, *colliderName, error));
            if (!model.bodyNode || !model.colliderNode) {
                // If both names were found but a node is of another class, find wrote nothing, so
                // a message is set here, provided error is still empty.
                if (error && error->empty()) {
                    *error = element + ": the body or box is not of its kind";
                }
                cones.clear();
                return false;
            }
            std::unique_ptr<Cone> made;
            if (kind == 2) {
                made = std::make_unique<HittingCone>(model);
            } else {
                double radius = 0.0;
                // Hitting cones need no radius; here a missing, non-numeric, zero or negative
                // radius skips the cone.
                if (!parseNumber(value(data, element + ".Radius"), radius) || radius <= 0.0) {
                    debuglog("cone list: " + element + " skipped: no positive radius");
                    continue;
                }
                const std::string* side =
                    value(data, element + (kind == 0 ? ".SlalomType" : ".DonutType"));
                int type = -1;
                // The word must be exactly "Left" or "Right"; case matters.
                if (side && *side == "Left") {
                    type = kind == 0 ? ConeTypeSlalomLeft : ConeTypeDonutLeft;
                } else if (side && *side == "Right") {
                    type = kind == 0 ? ConeTypeSlalomRight : ConeTypeDonutRight;
                }
                if (type < 0) {
                    debuglog("cone list: " + element + " skipped: side word is not Left or Right");
                    continue;
                }
                if (kind == 0) {
                    made = std::make_unique<SlalomCone>(model, type, float(radius));
                } else {
                    double laps = 0.0;
                    // Laps must be between 1 and 100. The fraction is dropped, so "2.7" gives 2
                    // laps.
                    if (!parseNumber(value(data, element + ".Cycle"), laps) || laps < 1.0 ||
                        laps > 100.0) {
                        debuglog("cone list: " + element + " skipped: no laps");
                        continue;
                    }
                    made = std::make_unique<DonutCone>(model, type, float(radius), int(laps));
                }
            }
            // Only cones that were accepted get their body shown and their box hidden; skipped
            // cones keep the model's visibility.
            model.bodyNode->setVisible(true);
            model.colliderNode->setVisible(false);
            cones.push_back(std::move(made));
        }
    }
    return true;
}

bool ConeChallengeScene::initConeWithLevel(int level) {
    // Cleared first so that a repeated call does not add the cones twice.
    testCones.clear();
    // For example, level 2 reads "coneDataLevel2.xml" from the bundle.
    const std::string file = "coneDataLevel" + std::to_string(level) + ".xml";
    const std::optional<std::string> path = platform::bundlePath(file);
    if (!path) {
        debuglog("cone scene: no cone list \"" + file + "\"");
        return false;
    }
    DataLoader reader(*path, platform::bounds::kXmlFile);
    if (!reader.parsedToEnd()) {
        debuglog("cone scene: cannot read \"" + file + "\"");
        return false;
    }
    std::string error;
    if (!loadConeList(reader.createDictionaryWithResults(), m_SceneNode, testCones, &error)) {
        debuglog("cone scene: " + file + ": " + error);
        return false;
    }
    // The level needs at least one usable cone and a mesh named Park01 for the finish check.
    if (testCones.empty()) {
        debuglog("cone scene: \"" + file + "\" names no usable cone");
        return false;
    }
    m_parkingNode = dynamic_cast<M3DMeshNode*>(find(m_SceneNode, "Park01", &error));
    if (!m_parkingNode) {
        debuglog("cone scene: " + error);
        return false;
    }
    return true;
}

ConeChallengeScene::~ConeChallengeScene() {
    releaseCameras();
    testCones.clear();
    // The null check covers a scene whose init stopped before the detector was made; the detector
    // is emptied so that it holds no colliders while the scene is torn down.
    if (mainCollisionDetection) {
        mainCollisionDetection->removeAllCollider();
    }
    tearDownScene();
    trackColliderList.clear();
    mainCollisionDetection.reset();
}

// ---- car and cameras

void ConeChallengeScene::initCamera() {
    // The driver's and the chase camera look at the car.
    const SceneCameraSetUp setUps[kCameraCount] = {
        {"top", CameraModeFollow, A3IVector3(0.0f, 200.0f, 0.0f), 0.1744444f, 1.0f, 3000.0f,
         A3IVector3(0.0f, -90.0f, 0.0f), std::nullopt, std::nullopt},
        {"1st", CameraModeDriver, A3IVector3(0.0f, 1.5f, 0.0f), 0.6105555f, 0.1f, 3000.0f,
         std::nullopt, A3IVector3(0.0f, 0.0f, 2.765f), A3IVector3()},
        {"3rd", CameraModeChase, A3IVector3(100.0f, 100.0f, 100.0f), 0.6977777f, 0.1f, 3000.0f,
         std::nullopt, A3IVector3(0.0f, 0.0f, 10.0f), A3IVector3()},
    };
    // The set-ups are, in order: a top follow camera 200 above the car, a driver camera 1.5 up,
    // and a chase camera; the last two carry a look-at offset.
    setUpSceneCameras(setUps);
}

A3IVector3 ConeChallengeScene::thirdCameraOffset(int total, int k) {
    // A path of zero steps goes straight to the play offset; otherwise step k of total lies
    // between the start-up and the play offsets.
    if (total == 0) {
        return kChasePlayOffset;
    }
    return cameraPathOffset(kChaseStartUpOffset, kChasePlayOffset, total, k);
}

void ConeChallengeScene::moveTo3rdCameraToPlayPosCycle(int total, int k) {
    followCarWithCamera2(thirdCameraOffset(total, k));
}

// ---- tick

void ConeChallengeScene::cycleScene() {
    // Cones are judged before cycleCar, so they see the last and current positions of the previous
    // car step; the wall check after traversal sees the new position.
    if (car) {
        cycleCone();
        car->cycleCar();
    }
    if (Camera* camera = getCurrentCamera()) {
        camera->cycleCamera();
    }
    startTraversalAllLayers();
    if (car) {
        if (tempDelayCycle > 0) {
            --tempDelayCycle;
        } else {
            cycleCarCollisionCheck();
        }
    }
}

void ConeChallengeScene::playSound(const char* name) {
    // Every name is recorded, even when there is no media player to play it.
    m_playedSounds.emplace_back(name);
    if (mediaPlayer) {
        mediaPlayer->playTrack(name);
    }
}

bool ConeChallengeScene::withinReach(M3DColliderNode* box) const {
    if (!car || !carCollider || !box) {
        return false;
    }
    // A rough first filter before exact collision: the horizontal distance from the car to the box
    // centre must be at most (rCar + rBox) times the square root of 2. For example, with rCar 2
    // and rBox 1 the limit is about 4.24, so a box 4 away is tested and one 5 away is not.
    const float rCar = carCollider->getSphereBoundingBox().radius;
    const float rBox = box->getSphereBoundingBox().radius;
    A3IVector3 d = boxCentre(box) - car->getPosition();
    d.y = 0.0f;
    return d.Magnitude() <= (rCar + rBox) * std::sqrt(2.0f);
}

void ConeChallengeScene::cycleCone() {
    if (!car) {
        return;
    }
    // 1. Blink-out and path judging.
    for (const auto& c : testCones) {
        c->cycle();
        // A pass counts once, on the step that finishes the target, and only if the cone has not
        // been missed.
        const bool progressed =
            c->updateStatusWithPathStartPosEndPos(car->getLastPosition(), car->getPosition());
        if (progressed && c->isTargetDone() && !c->isMiss()) {
            m_conePassed = true;
            playSound(kPassSound);
        }
    }
    // 2-4. Touches of cone boxes.
    if (carCollider) {
        // Only the car and nearby cones still open are tested; cones that are done or missed take
        // no part.
        mainCollisionDetection->addCollider(carCollider);
        for (const auto& c : testCones) {
            if (!c->isTargetDone() && !c->isMiss() && withinReach(c->colliderNode())) {
                mainCollisionDetection->addCollider(c->colliderNode());
            }
        }
        std::vector<CollisionEvent> events;
        mainCollisionDetection->checkCollision(events);
        // Each event is given to the first cone whose box is one of the pair.
        for (const CollisionEvent& e : events) {
            for (const auto& c : testCones) {
                M3DNode* box = c->colliderNode();
                if (box != e.first && box != e.second) {
                    continue;
                }
                switch (c->type()) {
                    // Touching a hitting cone counts as success, touching a donut cone bounces the
                    // car off its box, and touching any other cone (the slalom kinds) sets
                    // m_coneFailed. Neither flag is cleared in this method.
                    case ConeTypeHitting:
                        c->handleCollision();
                        m_conePassed = true;
                        playSound(kHitCorrectSound);
                        break;
                    case ConeTypeDonutLeft:
                    case ConeTypeDonutRight:
                        c->handleCollision();
                        handleCarCollisionWithNode(c->colliderNode());
                        break;
                    default:
                        c->handleCollision();
                        m_coneFailed = true;
                        playSound(kHitSound);
                        break;
                }
                break;
            }
        }
        // The same detector is reused for the wall check, so it has to be emptied here.
        mainCollisionDetection->removeAllCollider();
    }
    // 5. Finish: at rest in the bay.
    if (!m_isRestarting && !m_isGameFinished && m_parkingNode && carCollider) {
        const float rCar = carCollider->getSphereBoundingBox().radius;
        if (car->getVelocity().Magnitude() == 0.0f &&
            (m_parkingNode->getTranslation() - car->getPosition()).Magnitude() < rCar) {
            m_isGameFinished = true;
        }
    }
}

// Every nearby wall that the car touches bounces it through bounceOff, but only one contact is
// kept for the reversing turn.
void ConeChallengeScene::cycleCarCollisionCheck() {
    if (!car || !carCollider) {
        return;
    }
    mainCollisionDetection->addCollider(carCollider);
    for (M3DColliderNode* wall : trackColliderList) {
        if (withinReach(wall)) {
            mainCollisionDetection->addCollider(wall);
        }
    }
    std::vector<CollisionEvent> events;
    mainCollisionDetection->checkCollision(events);
    bool touched = false;
    float mostInto = 0.0f;
    for (const CollisionEvent& e : events) {
        M3DNode* other = e.first == carCollider    ? e.second
                         : e.second == carCollider ? e.first
                                                   : nullptr;
        A3IVector3 w, n;
        // Events not involving the car, and nodes that are not colliders or have fewer than four
        // vertices, are skipped.
        if (!other || !bounceOff(dynamic_cast<M3DColliderNode*>(other), w, n)) {
            continue;
        }
        // Of several walls, the one the car's rear backs into most.
        const float into = -car->getCarOrientation().DotProduct(n);
        // For example, with heading (0,0,1), a normal of (0,0,1) gives into -1 and a normal of
        // (0,0,-1) gives 1, so the second wall is kept.
        if (!touched || into > mostInto) {
            touched = true;
            mostInto = into;
            m_contactPoint = w;
            m_contactNormal = n;
        }
    }
    mainCollisionDetection->removeAllCollider();
    // Called on every checked tick, even with no touch, so that m_nearWall can be cleared.
    turnReversingCarAlongWall(touched);
}

// Works in the box's own frame. The car's last position is turned in by theta, and the segment
// from it to the box centre is crossed with the four edges. The crossing nearest that position is
// the contact, or the centre if there is none. The normal is the edge from a chosen corner turned
// a quarter turn, then turned back by -theta.
void ConeChallengeScene::bounceContact(float minX, float maxX, float minZ, float maxZ, float y0,
                                       float theta, A3IVector3 t, A3IVector3 last, A3IVector3 pos,
                                       A3IVector3& w, A3IVector3& n) {
    const A3IVector3 c((minX + maxX) / 2.0f, 0.0f, (minZ + maxZ) / 2.0f);
    const A3IVector3 l = turn(last - t, theta);
    const A3IVector3 edges[4][2] = {
        {{minX, 0.0f, minZ}, {minX, 0.0f, maxZ}},
        {{maxX, 0.0f, minZ}, {maxX, 0.0f, maxZ}},
        {{minX, 0.0f, minZ}, {maxX, 0.0f, minZ}},
        {{minX, 0.0f, maxZ}, {maxX, 0.0f, maxZ}},
    };
    A3IVector3 best = c;
    for (const auto& edge : edges) {
        float f = 0.0f;
        // f is used as the fraction along the segment from the last position to the centre.
        if (Cone::segmentsCross(l, c, edge[0], edge[1], &f)) {
            const A3IVector3 i = l + (c - l) * f;
            if ((i - l).Magnitude() < (best - l).Magnitude()) {
                best = i;
            }
        }
    }
    best.y = 0.0f;
    // For example, with box x -2..2, z -1..1 and last local position (0,0,5), the crossing is
    // (0,0,1). That is not on a min edge, so k = (2,y0,1), e = (-2,.,0) and local = (0,0,-2),
    // which normalises to (0,0,-1).
    const A3IVector3 k = (best.z - minZ < 0.00005f || best.x - minX < 0.00005f)
                             ? A3IVector3(minX, y0, minZ)
                             : A3IVector3(maxX, y0, maxZ);
    A3IVector3 e = best - k;
    A3IVector3 local(-e.z, 0.0f, e.x);
    // The ! form also catches NaN. A zero vector means the contact is the corner itself.
    if (!(local.Magnitude() > 0.0f)) {
        // The contact lies on the corner itself: push from the box centre towards the car.
        const A3IVector3 towards = turn(pos - t, theta) - c;
        local = A3IVector3(towards.x, 0.0f, towards.z);
        if (!(local.Magnitude() > 0.0f)) {
            local = A3IVector3(1.0f, 0.0f, 0.0f);
        }
    }
    n = turn(local.Normalize(), -theta);
    w = turn(best, -theta) + t;
    A3IVector3 d = w - pos;
    d.y = 0.0f;
    // The normal is flipped to point from the contact towards the car. For example, with the car
    // at (0,0,1.5), d = (0,0,-0.5), so (0,0,-1) becomes (0,0,1).
    if (n.DotProduct(d) > 0.0f) {
        n = -n;
    }
}

void ConeChallengeScene::handleCarCollisionWithNode(M3DColliderNode* box) {
    A3IVector3 w, n;
    // Donut cone boxes push the car back like walls; the contact found is not used.
    bounceOff(box, w, n);
}

bool ConeChallengeScene::bounceOff(M3DColliderNode* box, A3IVector3& w, A3IVector3& n) {
    if (!car || !box) {
        return false;
    }
    double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    float y0 = 0.0f;
    // A box with fewer than four vertices gives no contact and no impulse.
    if (!footprint(box, minX, maxX, minZ, maxZ, y0)) {
        return false;
    }
    const float theta = Camera3D::getXRotationFromXAxis(box->getRotation());
    CarSimulation& simulation = car->getCarSimulation();
    bounceContact(float(minX), float(maxX), float(minZ), float(maxZ), y0, theta,
                  box->getTranslation(), simulation.mainCar().lastPosition(), car->getPosition(), w,
                  n);
    // The wall is a body at the contact point with zero velocity and mass and moment of inertia of
    // -1; the impulse uses an elasticity of 1.0.
    CSRigidBody wall("Wall", w, A3IVector3(0.0f, 0.0f, 1.0f));
    wall.setVelocity(A3IVector3());
    wall.setMass(-1.0);
    wall.setMomentOfInertia(-1.0);
    const CSContactSurface contact(w, n);
    simulation.calculateExternalImpulseAtWithExternalBodyWithElasticity(contact, wall, 1.0);
    // The 0.1 step along n moves the car away from the contact, since n points towards the car.
    simulation.mainCar().setPosition(car->getPosition() + n * 0.1);
    return true;
}

float ConeChallengeScene::gapToContact() const {
    // The car box's half length and width, along the heading and across it.
    double minX = -1, maxX = 1, minZ = -1, maxZ = 1;
    float y0 = 0.0f;
    if (carCollider) {
        footprint(carCollider, minX, maxX, minZ, maxZ, y0);
    }
    A3IVector3 h = car->getCarOrientation();
    h.y = 0.0f;
    const A3IVector3 side(h.z, 0.0f, -h.x);
    A3IVector3 d = car->getPosition() - m_contactPoint;
    d.y = 0.0f;
    // reach is the car box's half size measured along the normal. For example, with heading
    // (0,0,1), normal (0,0,1) and a box spanning z -2..2 and x -1..1, reach is 2, so a car 2.5
    // along the normal is 0.5 away.
    const double reach = (maxZ - minZ) * 0.5 * std::fabs(h.DotProduct(m_contactNormal)) +
                         (maxX - minX) * 0.5 * std::fabs(side.DotProduct(m_contactNormal));
    return float(d.DotProduct(m_contactNormal) - reach);
}

void ConeChallengeScene::turnReversingCarAlongWall(bool touched) {
    // Full reverse drive takes the steering's grip away (the drive torque works against the
    // turn), so a car backing into a wall would stand there, thrown off and driven back, as
    // long as the brake is held. While it stays that near the wall it last touched, not moving
    // away, its rear turns along the wall, towards the middle of the course.
    if (!touched && !m_nearWall) {
        return;
    }
    // In any gear other than reverse (-1) there is no turn; the flag only follows this tick's
    // touch.
    if (car->getCarSimulation().getTransmission().gear() != -1) {
        m_nearWall = touched;
        return;
    }
    // In reverse without a touch, the turn stops once the car is more than kNearWall from the
    // contact or is moving along the normal, away from it.
    if (!touched && (gapToContact() > GameScene::kNearWall ||
                     car->getVelocity().DotProduct(m_contactNormal) > 0.0f)) {
        m_nearWall = false;
        return;
    }
    m_nearWall = true;
    GameScene::turnAlongWall(*car, m_contactNormal, 0.0, m_courseMiddle);
}

std::array<int, 5> ConeChallengeScene::getMissConeNum() const {
    // Index i counts the cones of type i that are not done, missed ones included; types outside
    // 0..4 are not counted.
    std::array<int, 5> counts{};
    for (const auto& c : testCones) {
        if (!c->isTargetDone() && c->type() >= 0 && c->type() < 5) {
            ++counts[std::size_t(c->type())];
        }
    }
    return counts;
}

void ConeChallengeScene::beforeRestart() {
    // While m_isRestarting is set, the finish check in cycleCone is skipped.
    m_isRestarting = true;
    m_isGameFinished = false;
}

void ConeChallengeScene::restart() {
    // Every cone is reset before the car, so a restart starts with no cone done.
    for (const auto& c : testCones) {
        c->resetCone();
    }
    resetCar();
}

// ---- drawing

