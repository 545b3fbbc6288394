// The render pass of the window: marks become dirty sectors, dirty sectors are
// drawn into their bitmaps (restoring the static views from the snapshot where it
// is valid) and handed to the platform, whose draw event blits them ("paint").
#include <algorithm>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/CoreFoundation.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Window/CWindow.h"

KOR_ERROR_SOURCE("Sources/UI/CWindow")

namespace kor {

namespace {

// Tolerance for deciding whether the polled cursor moved.
constexpr double kEpsilon = 2.220446049250313e-16;
// Side length of a square sector. A sector index is row * columns + column, and its pixel origin
// is kSector times its column and row.
constexpr int kSector = CSectorMap::kSectorSize;

// Linear search, used to keep the paint list free of duplicate indices.
bool contains(const CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))>& list, int32_t value) {
    for (int i = 0; i < list.getCount(); ++i)
        if (list[i] == value)
            return true;
    return false;
}

} // namespace

unsigned long CWindow::onRenderTimer() {
    // When the plugin's main window is refreshed through handleRefresh, the timer does nothing, so
    // only one of the two paths renders the window.
    if (globalSettings != nullptr && globalSettings->m_builtinRefresh && isMainWindow && isPluginVst)
        return 0;
    if (unsigned long error = render())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CWindow::handleRefresh() {
    // Exactly the inverse of the condition in onRenderTimer; errors are printed and released here
    // because there is no caller to return them to.
    if (!(isPluginVst && isMainWindow && globalSettings != nullptr && globalSettings->m_builtinRefresh))
        return;
    if (unsigned long error = render()) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
}

// One pass, in this order: the "render" event, input polling, timing, load statistics, collecting
// dirty sectors, drawing them, applying pending bounds, and invalidating what was drawn. Nothing
// after the timing step runs while the sector map is resizing, so pending marks wait for a later
// pass.
unsigned long CWindow::render() {
    if (unsigned long error = sendEvent("render", false))
        return thisSource.at(m_fullName).passOn(error);
    CHIDInfo& hid = sharedData->hidInfo;
    // For the embedded, non-compositing main window, input is polled in global coordinates; a move
    // event is synthesised only when the cursor shifted by more than kEpsilon.
    if (isMainWindow && isEmbedded && !isCompositing) {
        const double oldX = hid.cursorX, oldY = hid.cursorY;
        Point mouse = {0, 0};
        GetGlobalMouse(&mouse);
        hid.cursorX = mouse.h;
        hid.cursorY = mouse.v;
        const UInt32 modifiers = GetCurrentKeyModifiers();
        const UInt32 buttons = GetCurrentButtonState();
        hid.isShift = (modifiers & shiftKey) != 0;
        hid.isAlt = (modifiers & optionKey) != 0;
        hid.isCtrl = (modifiers & cmdKey) != 0;
        hid.isButtonL = (buttons & 1) != 0;
        hid.isButtonR = (buttons & 2) != 0;
        if (std::fabs(hid.cursorX - oldX) > kEpsilon || std::fabs(hid.cursorY - oldY) > kEpsilon) {
            CMap<CString, CAttribute> args;
            args.insertNode("x")->value.setDouble(hid.cursorX);
            args.insertNode("y")->value.setDouble(hid.cursorY);
            args.insertNode("is-button-l")->value.setInt(hid.isButtonL);
            args.insertNode("is-button-r")->value.setInt(hid.isButtonR);
            args.insertNode("is-alt")->value.setInt(hid.isAlt);
            args.insertNode("is-ctrl")->value.setInt(hid.isCtrl);
            args.insertNode("is-shift")->value.setInt(hid.isShift);
            if (unsigned long error = onMouseMove(args))
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    CViewBaseState::Time = CFAbsoluteTimeGetCurrent();
    hid.eventCursorX = hid.cursorX;
    hid.eventCursorY = hid.cursorY;
    if (sectorMap->isResizing)
        return 0;
    if (isExportDrawLoad) {
        // Each sample is DrawLoad * 0.00005, capped at 100: a DrawLoad of 400000 gives 20. The
        // oldest sample is dropped once the count exceeds kMaxDrawLoadSamples.
        const double sample = std::min(CLinearBitmap::DrawLoad * 0.00005, 100.0);
        drawLoadSamples.add(sample);
        if (drawLoadSamples.getCount() > kMaxDrawLoadSamples)
            drawLoadSamples.removeAt(0);
        const int count = drawLoadSamples.getCount();
        double sum = 0.0, peak = 0.0;
        for (int i = 0; i < count; ++i) {
            sum += drawLoadSamples[i];
            if (i >= count - 5)
                peak = std::max(peak, drawLoadSamples[i]);
        }
        // The reported load is the larger of the overall average and the peak of the last five
        // samples: for six samples of 10 followed by one of 40, the average is about 14.3 and the
        // peak wins with 40.
        const double load = std::max(peak, sum / count);
        if (unsigned long error = setAttribute("draw-load", ftos(load, 4) + "%", true))
            return thisSource.at(m_fullName).passOn(error);
        // Time is in seconds. Half the time since a static view was last drawn, clamped, goes from
        // 0 to 1 over two seconds, so "static-view-update" reads 1 just after such a draw, 0.5 a
        // second later and 0 from two seconds on.
        const double age = std::clamp((CViewBaseState::Time - staticViewDrawTime) * 0.5, 0.0, 1.0);
        if (unsigned long error = setAttribute("static-view-update", 1.0 - age, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = renderCalcUpdates())
        return thisSource.at(m_fullName).passOn(error);
    // Reset after the sample is taken and before sectors draw, so the next sample starts from
    // zero; other windows leave the counter untouched.
    if (isMainWindow || (globalSettings != nullptr && globalSettings->m_builtinRefresh))
        CLinearBitmap::DrawLoad = 0;
    for (int i = 0; i < sectorMap->renderList.getCount(); ++i)
        renderSector(sectorMap->renderList[i]);
    if (isBoundsPending && !isEmbedded)
        updateWindowBoundsReal();
    // flushList is filled by renderSector. Both lists are emptied at the end so the next pass
    // starts clean.
    for (int i = 0; i < sectorMap->flushList.getCount(); ++i)
        invalidateSector(sectorMap->flushList[i]);
    sectorMap->flushList.setItemCount(0);
    sectorMap->renderList.setItemCount(0);
    return 0;
}

unsigned long CWindow::renderCalcUpdates() {
    CViewArea* area = rootView->viewArea;
    // Delayed operations run first so that placement is current before the dirty rectangles are
    // read; an error is wrapped twice, first under the placement source and the root view, then
    // under this window.
    if (unsigned long error = area->updateDelayedOperations()) {
        const unsigned long placed =
            CErrorSource("Sources/UI/CViewBasePlacement").at(rootView->getFullName()).passOn(error);
        return thisSource.at(m_fullName).passOn(placed);
    }
    CExpressionSystem* system = area->expressionSystem;
    if (system == nullptr || !system->hasEntries(CExpressionSystem::ListRedraw))
        return 0;
    // The redraw list is taken out of the system and held in a keeper; entering and leaving "in
    // work" brackets the loop over it.
    CPtrKeeper<CObjectList*> list(system->takeList(CExpressionSystem::ListRedraw));
    system->enterListInWork(list.get());
    for (int i = 0; i < list->getCount(); ++i) {
        auto* entry = static_cast<CViewArea*>((*list)[i]);
        if (entry == nullptr)
            continue;
        auto* view = dynamic_cast<CViewBasePlacement*>(entry->updateHandler);
        if (view == nullptr)
            continue;
        // Each view's own dirty rectangles are used when there are some and no full redraw is
        // requested; otherwise its whole clip rectangle is marked. The flags are then reset so the
        // next pass sees only new marks.
        if (!view->isRedrawAll && view->dirtyRects.getCount() > 0) {
            for (int r = 0; r < view->dirtyRects.getCount(); ++r)
                sectorMap->updateSectors(view->dirtyRects[r], view);
        } else {
            sectorMap->updateSectors(entry->clipRect, view);
        }
        view->isRedrawAll = 0;
        view->dirtyRects.setItemCount(0);
    }
    system->leaveListInWork(list.get());
    return 0;
}

void CWindow::renderSector(int index) {
    if (index < 0 || index >= sectorMap->sectors.getCount())
        return;
    CSectorMap::CSector* sector = sectorMap->sectors[index];
    // Without a snapshot, the clip is the whole sector.
    const int column = index % sectorMap->columns, row = index / sectorMap->columns;
    CRectangleInt clip = {0, 0, kSector, kSector};
    bool restoring = false;
    if (sector->hasSnapshot) {
        // The dirty rectangle is moved into sector-local pixels. The +1 covers the fractional
        // part: at column 0, x = 10.5 with width 20.2 gives left 10 and right 31. The clamps keep
        // the clip inside the sector.
        int left = static_cast<int>(std::floor(sector->dirtyRect.x)) - kSector * column;
        int top = static_cast<int>(std::floor(sector->dirtyRect.y)) - kSector * row;
        int right = left + static_cast<int>(std::floor(sector->dirtyRect.width)) + 1;
        int bottom = top + static_cast<int>(std::floor(sector->dirtyRect.height)) + 1;
        left = std::clamp(left, 0, kSector);
        top = std::clamp(top, 0, kSector);
        right = std::clamp(right, 0, kSector);
        bottom = std::clamp(bottom, 0, kSector);
        clip = {left, top, right - left, bottom - top};
        // Only the dirty part is restored from the snapshot, which holds the static views, so
        // those can be skipped while restoring.
        sector->bitmap.copyFromArea(sector->snapshot, clip);
        restoring = true;
    }
    for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
         level = sector->levels.getNextNode(level)) {
        for (int i = 0; i < level->value.getCount(); ++i) {
            CViewBasePlacement* placed = level->value[i];
            if (placed == nullptr || placed->viewArea == nullptr || !placed->viewArea->cumulativelyVisible)
                continue;
            auto* view = dynamic_cast<CView*>(placed);
            if (view == nullptr)
                continue;
            // A snapshot is taken before the first dynamic view draws, so it holds only what lies
            // beneath the dynamic views.
            if (placed->isDynamic) {
                if (!sector->hasSnapshot) {
                    sector->snapshot.copyFrom(sector->bitmap);
                    sector->hasSnapshot = 1;
                }
            } else if (restoring) {
                // Static views are skipped only until some view draws; after that, restoring is
                // false, so a static view above a dynamic one is drawn again.
                continue;
            } else if (isExportDrawLoad && !sector->hasSnapshot) {
                staticViewDrawTime = CViewBaseState::Time;
            }
            view->drawAll(&sector->bitmap, index, clip);
            restoring = false;
        }
    }
    // A sector with no dynamic view is snapshotted whole once drawn; later passes then only
    // restore and redraw dynamic content.
    if (!sector->hasSnapshot) {
        sector->snapshot.copyFrom(sector->bitmap);
        sector->hasSnapshot = 1;
    }
    sector->dirtyRect = CRectangle{0, 0, 0, 0};
    sectorMap->flushList.add(index);
}

void CWindow::invalidateSector(int index) {
    const int column = index % sectorMap->columns, row = index / sectorMap->columns;
    // Without a user pane, the sector is only queued for painting.
    if (!contains(paintList, index))
        paintList.add(index);
    if (userPane == nullptr)
        return;
    if (isCompositing) {
        const HIRect rect = {{static_cast<CGFloat>(kSector * column), static_cast<CGFloat>(kSector * row)},
                             {static_cast<CGFloat>(kSector), static_cast<CGFloat>(kSector)}};
        HIViewSetNeedsDisplayInRect(userPane, &rect, true);
    } else {
        Rect pane = {0, 0, 0, 0};
        GetControlBounds(userPane, &pane);
        // Rect takes top, left, bottom, right; the sector is offset by the pane's position in the
        // window.
        const Rect rect = {static_cast<SInt16>(kSector * row + pane.top), static_cast<SInt16>(kSector * column + pane.left),
                           static_cast<SInt16>(kSector * (row + 1) + pane.top),
                           static_cast<SInt16>(kSector * (column + 1) + pane.left)};
        InvalWindowRect(nativeWindow, &rect);
    }
}

// Blits sectors into the drawContext that PerformDraw set. A non-empty paint list blits only the
// queued sectors and is then cleared; an empty list, as left by a window being shown, blits every
// sector. While there is no sector map or it is resizing, nothing is drawn and the list is kept.
unsigned long CWindow::onPaint(CMap<CString, CAttribute>&) {
    if (sectorMap == nullptr || sectorMap->isResizing)
        return 0;
    if (paintList.getCount() > 0) {
        for (int i = 0; i < paintList.getCount(); ++i) {
            const int index = paintList[i];
            if (index < 0 || index >= sectorMap->sectors.getCount())
                continue;
            sectorMap->sectors[index]->bitmap.blit(drawContext, kSector * (index % sectorMap->columns),
                                                   kSector * (index / sectorMap->columns));
        }
        paintList.setItemCount(0);
        return 0;
    }
    for (int column = 0; column < sectorMap->columns; ++column)
        for (int row = 0; row < sectorMap->rows; ++row)
            sectorMap->getSector(column, row)->bitmap.blit(drawContext, kSector * column, kSector * row);
    return 0;
}

unsigned long CWindow::onContentReady() {
    if (unsigned long error = createWindow())
        return thisSource.at(m_fullName).passOn(error);
    // Without a native window there is nothing to render or show, and this is not an error.
    if (!isNativeCreated)
        return 0;
    // Rendering before ShowWindow means the window appears with its content already drawn;
    // embedded windows are not shown here.
    if (unsigned long error = render())
        return thisSource.at(m_fullName).passOn(error);
    if (!isEmbedded)
        ShowWindow(nativeWindow);
    if (unsigned long error = constrainWindowToScreen(true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
