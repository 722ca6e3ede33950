/*
 * Keeps a list of painter groups, each holding up to two painters and the span of frame steps it
 * painted, with the newest group taking the live paint. Before each paint step, beforePaint checks
 * whether the newest group is full or a new painter was asked for, bakes it into the floor through
 * the art-work capture, then either empties and reuses the first group or, when save data is kept,
 * compresses the baked meshes and calls addKeptGroup so the drive can later be replayed. Replay
 * walks the groups forward by step, baking each finished group before showing the next, and the
 * gallery export restores every group in batches held to a vertex budget. All of this works
 * through the render manager's shared extra render-node list, which these methods clear and refill
 * to choose what is drawn or captured.
 */
#include "game/scene/ArtEffectBase.h"

#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "kit/GCDebugLog.h"

namespace {
M3DRenderManager* renderManager() {
    return M3DRoot::Instance()->getRenderManager();
}
}  // namespace

ArtEffectBase::~ArtEffectBase() = default;  // painters delete their nodes, which leave the list

AEffectPainter* ArtEffectBase::getPainter(int i) const {
    EffectPainterGroup* group = getCurrPainterGroup();
    if (!group) {
        return nullptr;
    }
    // Only slots 0 and 1 exist; any other index, or an empty list, gives null.
    return i == 0 ? group->painter0.get() : i == 1 ? group->painter1.get() : nullptr;
}

EffectPainterGroup* ArtEffectBase::getCurrPainterGroup() const {
    return m_painterGroupList.empty() ? nullptr : m_painterGroupList.back().get();
}

EffectPainterGroup* ArtEffectBase::getPainterGroup(int i) const {
    return i >= 0 && i < getPainterGroupCount() ? m_painterGroupList[std::size_t(i)].get()
                                                 : nullptr;
}

void ArtEffectBase::addGroup(M3DNode* node, const std::string& markTexture,
                             const std::string& splashTexture, float width) {
    std::unique_ptr<EffectPainterGroup> group = makePainters(node, markTexture, splashTexture, width);
    // Spans follow on without overlap: if the newest group ended at step 120, the new one starts
    // at 121, and the first group starts at 0. lastStep stays 0 until setLastStep closes the span.
    const EffectPainterGroup* newest = getCurrPainterGroup();
    group->firstStep = newest ? newest->lastStep + 1 : 0;
    group->lastStep = 0;
    m_painterGroupList.push_back(std::move(group));
    // The arguments are kept only while m_splashWidth is negative, so the first call with a width
    // of zero or more sets them and later calls leave them.
    if (m_splashWidth < 0.0f) {
        m_rootNode = node;
        m_skidMarkTex = markTexture;
        m_splashTex = splashTexture;
        m_splashWidth = width;
    }
}

void ArtEffectBase::setLastStep(int step) {
    if (EffectPainterGroup* group = getCurrPainterGroup()) {
        group->lastStep = step;
    }
}

void ArtEffectBase::putOnExtraList(EffectPainterGroup& group) {
    for (AEffectPainter* painter : {group.painter0.get(), group.painter1.get()}) {
        if (painter) {
            painter->addToExtraRenderNodeList();
        }
    }
}

bool ArtEffectBase::bake(EffectPainterGroup& group) {
    // Failed bakes are counted every time but logged once, until a successful bake clears
    // m_skipLogged; the paint stays on the live meshes.
    if (!m_artWorkCapture) {
        ++m_skippedBakes;
        if (!m_skipLogged) {
            debuglog("paint: no floor capture, the bake is skipped and the paint stays live");
            m_skipLogged = true;
        }
        return false;
    }
    bool captured = false;
    if (group.painter0) {
        // startCapture leaves only painter0's nodes on the list, painter1's are added beside them,
        // and endCapture puts the earlier list back, so only this group is on the extra list
        // during the capture.
        group.painter0->startCapture();
        if (group.painter1) {
            group.painter1->addToExtraRenderNodeList();
        }
        captured = m_artWorkCapture->capture();
        group.painter0->endCapture();
    } else {
        // Without painter0 the capture runs over whatever the extra list holds.
        captured = m_artWorkCapture->capture();
    }
    if (!captured) {
        ++m_skippedBakes;
        if (!m_skipLogged) {
            debuglog("paint: the floor capture read nothing back, the bake is skipped");
            m_skipLogged = true;
        }
        return false;
    }
    m_skipLogged = false;
    m_artWorkCapture->getExporter()->saveToMeshTexture();
    debuglog("paint: baked into the floor");
    return true;
}

void ArtEffectBase::carryMarks(const EffectPainterGroup& from, EffectPainterGroup& to, int step,
                               bool ownSteps) {
    const AEffectPainter* olds[2] = {from.painter0.get(), from.painter1.get()};
    AEffectPainter* news[2] = {to.painter0.get(), to.painter1.get()};
    for (int k = 0; k < 2; ++k) {
        // A slot is skipped unless both groups have that painter and the old one has laid a mark.
        if (!olds[k] || !news[k] || !olds[k]->hasSkidMark()) {
            continue;
        }
        const PaintSkidMarkData d = olds[k]->getSkidMarksData();
        // With ownSteps the mark keeps its recorded step, else it takes the given one; from and to
        // may be the same group, since a reset painter still keeps its last-mark record.
        news[k]->paintSkidMarksWithPosNormColourWidthFrameStep(d.pos, d.normal, d.colour, d.width,
                                                               ownSteps ? d.frameStep : step);
    }
}

void ArtEffectBase::resetFirstGroup() {
    // Needs a non-empty list; both meshes are emptied, the last-mark records stay, and the span
    // starts again at 0.
    EffectPainterGroup& first = *m_painterGroupList.front();
    if (first.painter0) {
        first.painter0->reset();
    }
    if (first.painter1) {
        first.painter1->reset();
    }
    first.firstStep = 0;
    first.lastStep = 0;
}

void ArtEffectBase::createBufferPainter(int step) {
    EffectPainterGroup* newest = getCurrPainterGroup();
    if (!newest) {
        return;
    }
    const bool full = (newest->painter0 && newest->painter0->isVertexBufferFull()) ||
                      (newest->painter1 && newest->painter1->isVertexBufferFull());
    // Nothing happens unless a mesh is above kFullVertices and the bake succeeds; after a failed
    // bake the full group keeps drawing live.
    if (!full || !bake(*newest)) {
        return;
    }
    if (!m_isSaveData) {
        // The ribbons go on from their last points, so the track shows no gap at the bake.
        resetFirstGroup();
        EffectPainterGroup& first = *m_painterGroupList.front();
        carryMarks(first, first, step, true);
        return;
    }
    // Cleared first, so the baked nodes stop drawing over paint now held in the floor texture. old
    // points at the group object owned by a unique_ptr, so it stays valid if the vector
    // reallocates.
    renderManager()->clearExtraRenderNodeList();
    EffectPainterGroup* old = newest;
    addKeptGroup();
    // The last marks go into the newest group stamped with the current step, so the ribbons
    // continue; the old meshes are then compressed.
    carryMarks(*old, *getCurrPainterGroup(), step, false);
    for (AEffectPainter* painter : {old->painter0.get(), old->painter1.get()}) {
        if (painter) {
            painter->compress();
        }
    }
}

void ArtEffectBase::createNewPainter() {
    EffectPainterGroup* newest = getCurrPainterGroup();
    // Unlike createBufferPainter this bakes however full the group is; a failed bake changes
    // nothing.
    if (!newest || !bake(*newest)) {
        return;
    }
    if (!m_isSaveData) {
        resetFirstGroup();
        EffectPainterGroup& first = *m_painterGroupList.front();
        // ownSteps is true, so the 0 passed is not used.
        carryMarks(first, first, 0, true);
        return;
    }
    renderManager()->clearExtraRenderNodeList();
    for (AEffectPainter* painter : {newest->painter0.get(), newest->painter1.get()}) {
        if (painter) {
            painter->compress();
        }
    }
    addKeptGroup();
}

void ArtEffectBase::beforePaint(int step) {
    // The request flag is cleared even when the bake fails, so it is not tried again on the next
    // step.
    if (m_isCreateNewPainter) {
        createNewPainter();
        m_isCreateNewPainter = false;
    } else {
        createBufferPainter(step);
    }
}

void ArtEffectBase::resetProcess() {
    if (m_painterGroupList.empty()) {
        return;
    }
    if (m_artWorkCapture) {
        m_artWorkCapture->saveCopyToTexture();
    }
    // The first group is reset and put back on the cleared list, then the resize drops every later
    // group, whose painters delete their nodes.
    if (m_isSaveData) {
        renderManager()->clearExtraRenderNodeList();
        resetFirstGroup();
        putOnExtraList(*m_painterGroupList.front());
        m_painterGroupList.resize(1);
    } else {
        resetFirstGroup();
    }
    m_isReset = false;
}

void ArtEffectBase::restoreAll() {
    if (!m_isSaveData) {
        return;
    }
    if (m_artWorkCapture) {
        m_artWorkCapture->saveCopyToTexture();
    }
    renderManager()->clearExtraRenderNodeList();
    for (auto& group : m_painterGroupList) {
        for (AEffectPainter* painter : {group->painter0.get(), group->painter1.get()}) {
            if (painter) {
                painter->restore();
                painter->addToExtraRenderNodeList();
            }
        }
    }
}

void ArtEffectBase::initReplay() {
    if (!m_isSaveData) {
        return;
    }
    for (auto& group : m_painterGroupList) {
        for (AEffectPainter* painter : {group->painter0.get(), group->painter1.get()}) {
            if (painter) {
                painter->initReplay();
                // The live drive's offset: a smaller one loses the replayed marks under the
                // floor in the top-down capture.
                painter->setPolygonOffset(AEffectPainter::kPolygonOffsetUnits);
            }
        }
    }
    m_replayIdx = m_prevReplayIdx = 0;
}

void ArtEffectBase::replayWithStep(int step) {
    if (!m_isSaveData || m_painterGroupList.empty()) {
        return;
    }
    const bool several = m_painterGroupList.size() > 1;
    // Step 0 starts the replay; with several groups only the first goes on the extra list, and
    // later ones replace it as their steps come up.
    if (step == 0) {
        initReplay();
        if (several) {
            if (m_artWorkCapture) {
                m_artWorkCapture->saveCopyToTexture();
            }
            renderManager()->clearExtraRenderNodeList();
            putOnExtraList(*m_painterGroupList.front());
        }
    }
    m_prevReplayIdx = m_replayIdx;
    int found = -1;
    // The search starts at the current group and only goes forward, so steps may only go back by
    // restarting at 0, and a step in no group's span replays nothing. Example: with spans 0..120
    // and 121..250, step 130 finds group 1.
    for (int j = m_replayIdx; j < getPainterGroupCount(); ++j) {
        const EffectPainterGroup& g = *m_painterGroupList[std::size_t(j)];
        if (g.firstStep <= step && step <= g.lastStep) {
            found = j;
            break;
        }
    }
    if (found < 0) {
        return;
    }
    if (several) {
        m_replayIdx = found;
        // On moving to a new group the previous one is baked into the floor, then only the new
        // group is drawn; at step 130 in the example, group 0 is baked and group 1 shown.
        if (m_replayIdx != m_prevReplayIdx) {
            bake(*m_painterGroupList[std::size_t(m_prevReplayIdx)]);
            renderManager()->clearExtraRenderNodeList();
            putOnExtraList(*m_painterGroupList[std::size_t(found)]);
        }
    }
    EffectPainterGroup& g = *m_painterGroupList[std::size_t(found)];
    for (AEffectPainter* painter : {g.painter0.get(), g.painter1.get()}) {
        if (painter) {
            painter->replayWithStep(step);
        }
    }
}

void ArtEffectBase::restoreAllCaptureToGalleryNumVerticeIsRelease(ArtWorkCaptureGroup* tiles,
                                                                  int budget, bool release) {
    if (!m_isSaveData || !tiles) {
        return;
    }
    M3DRenderManager* manager = renderManager();
    const int n = tiles->getGroupSize();
    // Puts only the tiles' floor nodes on the extra list; it runs again after each batch is saved
    // to the tiles' mesh textures, so the next batch is drawn over those floors.
    auto putFloors = [&] {
        manager->clearExtraRenderNodeList();
        for (int i = 0; i < n; ++i) {
            if (ArtWorkCapture* tile = tiles->getArtWorkCapture(i); tile && tile->getFloorNode()) {
                manager->addToExtraRenderNodeList(tile->getFloorNode());
            }
        }
    };
    putFloors();
    tiles->pre_capture();
    int sum = 0;
    std::size_t firstKept = 0;
    for (std::size_t j = 0; j < m_painterGroupList.size(); ++j) {
        // A batch is captured once the vertices already put out exceed budget, so a batch can pass
        // it by one group. Example: budget 10000 and 6000 vertices a group: groups 0 and 1 reach
        // 12000, so they are captured before group 2 is added.
        if (sum > budget) {
            tiles->process_captureAndSaveToMeshTexture();
            putFloors();
            if (release) {
                // With release the captured groups' painters are destroyed, but the groups stay in
                // the list with null painters, which these loops skip.
                for (std::size_t k = firstKept; k < j; ++k) {
                    m_painterGroupList[k]->painter0.reset();
                    m_painterGroupList[k]->painter1.reset();
                }
                firstKept = j;
            }
            sum = 0;
        }
        EffectPainterGroup& g = *m_painterGroupList[j];
        for (AEffectPainter* painter : {g.painter0.get(), g.painter1.get()}) {
            if (painter) {
                painter->restore();
                painter->addToExtraRenderNodeList();
                sum += painter->getTotalNumVertice();
            }
        }
    }
    // After the last group, the tiles are merged into one image and saved to the gallery.
    tiles->createMergeImage(false);
    tiles->post_capture();
    tiles->saveToGallery();
}
