// The control surface's graph rectangle, the rebuild of its display lists (draw
// points, segments, slider tables, point-number views), its hairline views and
// its drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Surface/CControlSurface.h"

// kEpsilon is the tolerance for treating two doubles as equal: a change in the graph rectangle
// smaller than it leaves the rulers alone, and a filter mode within it of zero counts as off.
KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceDrawing")

namespace kor {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// kMinGraphSize keeps the graph width and height above zero when the margins use up the whole
// area, so the divisions by graphRect.width and graphRect.height in the insertion code stay
// finite.
constexpr double kMinGraphSize = 0.001;
// The image whose first layer sizes a point: the thumb in slider mode, else the kind's.
int pointImage(bool sliderMode, const CCSGroupStruct& group, const CCSPointStruct& point) {
    if (sliderMode)
        return group.isVertical ? CControlSurface::ImageVerticalThumb : CControlSurface::ImageHorizontalThumb;
    // Each point kind owns a block of ten image indices. The rebuild adds 1 and 2 for sub-pixel
    // variants, and the drawing adds 10 or 20 for the selection and active overlays.
    return point.kindImage * 10;
}

} // namespace

// Sets the margins to half the largest first-layer size of any point image, so a point at the
// graph's edge still fits. For example, a largest image of 20×14 gives mx 12 and my 7, and a
// 300×200 area then gives graphRect (12, 7, 276, 186). The function always returns 0.
unsigned long CControlSurface::updateActualArea() {
    const double areaW = viewArea != nullptr ? viewArea->totalRect.width : 0.0;
    const double areaH = viewArea != nullptr ? viewArea->totalRect.height : 0.0;
    double mx = 0.0, my = 0.0;
    if (isUseMargins) {
        for (int g = 0; g < groups.getCount(); ++g) {
            CCSGroupStruct& group = *groups[g];
            for (int p = 0; p < group.pointCount; ++p) {
                double w = 0.0, h = 0.0;
                getFirstLayerSize(pointImage(isSliderMode != 0, group, *group.getPoint(p)), true, w, h);
                mx = std::max(mx, w / 2.0);
                my = std::max(my, h / 2.0);
            }
        }
        // Horizontal only: two more pixels on each side beyond the half thumb or point width.
        mx += 2.0;
    }
    const CRectangle old = graphRect;
    graphRect = CRectangle(mx, my, std::max(areaW - 2.0 * mx, kMinGraphSize), std::max(areaH - 2.0 * my, kMinGraphSize));
    // Rulers are remapped only on a real change, so repeated layout passes with the same size do
    // not queue ruler updates.
    if (std::fabs(graphRect.x - old.x) > kEpsilon || std::fabs(graphRect.y - old.y) > kEpsilon ||
        std::fabs(graphRect.width - old.width) > kEpsilon || std::fabs(graphRect.height - old.height) > kEpsilon)
        updateRulers();
    return 0;
}

void CControlSurface::updateRulers() {
    for (int i = 0; i < rulers.getCount(); ++i) {
        CRuler* ruler = rulers[i];
        // Rulers take the graph rectangle's pixel span. isRangeManual stops them from deriving
        // their own range.
        ruler->rangeStart = ruler->isVertical ? graphRect.y : graphRect.x;
        ruler->rangeEnd = ruler->isVertical ? graphRect.y + graphRect.height : graphRect.x + graphRect.width;
        ruler->isRangeManual = true;
        if (ruler->viewArea != nullptr)
            ruler->viewArea->addToUpdateList();
    }
}

namespace {
// The rulers a hairline view holds.
void hairlineRulers(CView* view, CRuler* found[2]) {
    // A missing child, or a child that is not a CRuler, leaves a null entry. Every caller skips
    // nulls.
    found[0] = dynamic_cast<CRuler*>(view->findObjectInternal(CString(".ruler1")));
    found[1] = dynamic_cast<CRuler*>(view->findObjectInternal(CString(".ruler2")));
}
} // namespace

// Rebuilds the draw points, segments and slider tables from scratch on every call. Positions come
// from graphRect, so updateActualArea must run first. The swatch check comes before the visibility
// test, so a group with neither its own swatch nor the surface's stops the whole rebuild, even
// when the group is hidden.
unsigned long CControlSurface::updateControlSurface() {
    drawPoints.setItemCount(0);
    segments.setItemCount(0);
    const int oldSliderCount = sliderCount;
    sliderCount = 0;
    const double areaX = viewArea != nullptr ? viewArea->totalRect.x : 0.0;
    const double areaY = viewArea != nullptr ? viewArea->totalRect.y : 0.0;
    const double areaW = viewArea != nullptr ? viewArea->totalRect.width : 0.0;
    const double areaH = viewArea != nullptr ? viewArea->totalRect.height : 0.0;
    // baseX and baseY include the view area's origin: segment points are in the same total
    // coordinates as imagePos, while dp.position stays relative to the view area.
    const double baseX = graphRect.x + areaX;
    const double baseY = graphRect.y + areaY;

    for (int g = 0; g < groups.getCount(); ++g) {
        CCSGroupStruct& group = *groups[g];
        const CColorSwatch* swatch = group.colorSwatch != nullptr ? group.colorSwatch : colorSwatch;
        if (swatch == nullptr)
            return thisSource.at(m_fullName).raise("Unable to locate color swatch");
        if (!group.isVisible)
            continue;
        const int orderCount = group.pointOrder.getCount();
        for (int k = 0; k < orderCount; ++k) {
            // Negative entries in pointOrder are placeholders. They produce no point and no
            // segment.
            const int p = group.pointOrder[k];
            if (p < 0)
                continue;
            const CCSPointStruct pt = *group.getPoint(p);
            // The flag ends up holding the orientation of the last group that has a visible point.
            isLastGroupVertical = group.isVertical;
            int image = pointImage(isSliderMode != 0, group, pt);
            double w = 0.0, h = 0.0;
            getFirstLayerSize(image, true, w, h);
            // In slider mode the hit rectangle is narrowed to 65% across the bar's axis, while
            // along the travel the thumb keeps its full size.
            if (isSliderMode) {
                if (group.isVertical)
                    w *= 0.65;
                else
                    h *= 0.65;
            }
            // Point coordinates are normalised, with y pointing up. In the 276×186 graph at (12,
            // 7), point (0.5, 0.25) lands at x = 150 and y = 0.75·186 + 7 = 146.5.
            const double x = graphRect.width * pt.x + graphRect.x;
            const double y = (1.0 - pt.y) * graphRect.height + graphRect.y;

            CString colorName = swatch->getColorName(pt.color);
            // A band whose filter mode reads zero, meaning switched off, is drawn in the swatch's
            // colour 0 instead of its own.
            if (group.paramFilterMode != nullptr && std::fabs(group.paramFilterMode->getRealValue(p)) <= kEpsilon)
                colorName = swatch->getColorName(0);

            CPointInt imagePos{static_cast<int32_t>(std::lround(x + areaX)), static_cast<int32_t>(std::lround(y + areaY))};
            // Positions within a quarter pixel of a whole pixel use the image as it is. Otherwise
            // the +1 (x) or +2 (y) variant is drawn at the lower whole pixel. For example, 150.5
            // rounds to 151 (dx 0.5), so the variant is drawn at 150. A value of 150.4 rounds to
            // 150 (dx -0.4), which also gives the variant at 150.
            if (!isSliderMode) {
                const double dx = imagePos.x - areaX - x;
                if (dx > 0.25) {
                    image += 1;
                    imagePos.x -= 1;
                } else if (dx < -0.25) {
                    image += 1;
                }
                const double dy = imagePos.y - areaY - y;
                if (dy > 0.25) {
                    image += 2;
                    imagePos.y -= 1;
                } else if (dy < -0.25) {
                    image += 2;
                }
            }

            // Editable points beyond the tables get no slider.
            if (isSliderMode && group.isEditable && sliderCount < MaxSliders) {
                const int n = sliderCount;
                sliderPoints[n] = CCSPointIndex{g, p};
                sliderPositions[n] = imagePos;
                double w2 = 0.0, h2 = 0.0, w4 = 0.0, h4 = 0.0;
                // Image+2 is drawn at the bar's end and image+4 at its start, so their sizes set
                // the bar's thickness and the inset of the clipped middle piece, image+3.
                getFirstLayerSize(image + 2, true, w2, h2);
                getFirstLayerSize(image + 4, true, w4, h4);
                CCSSliderBar& bar = sliderBars[n];
                bar.image = image;
                bar.start = imagePos;
                bar.end = imagePos;
                CRectangle body(0.0, 0.0, areaW, areaH);
                // A horizontal bar's start is at the graph's right edge and its end at the left
                // edge. A vertical bar starts at the bottom and ends at the top.
                if (!group.isVertical) {
                    sliderRects[n] = CRectangle(graphRect.x, y - h2 / 2.0, graphRect.width, h2);
                    bar.start.x = static_cast<int32_t>(std::lround(graphRect.x + areaX + graphRect.width));
                    bar.end.x = static_cast<int32_t>(std::lround(graphRect.x + areaX));
                    body.x = graphRect.x + w2 / 2.0;
                    body.width = graphRect.width - (w4 + w2) / 2.0;
                } else {
                    sliderRects[n] = CRectangle(x - w2 / 2.0, graphRect.y, w2, graphRect.height);
                    bar.start.y = static_cast<int32_t>(std::lround(graphRect.y + areaY + graphRect.height));
                    bar.end.y = static_cast<int32_t>(std::lround(graphRect.y + areaY));
                    body.y = graphRect.y + h2 / 2.0;
                    body.height = graphRect.height - (h4 + h2) / 2.0;
                }
                // Each slider slot allocates its clip region once and reuses it on later rebuilds,
                // changing only its rectangle.
                if (bar.clipRegion == 0)
                    bar.clipRegion = addClipRegion();
                changeClipRegion(bar.clipRegion, body);
                ++sliderCount;
            }

            CCSDrawPoint& dp = drawPoints.add();
            dp.position = CPoint{x, y};
            dp.colorName = colorName;
            dp.imagePos = imagePos;
            dp.image = image;
            dp.point = CCSPointIndex{g, p};
            // The hit rectangle is centred on the exact position, not on the rounded image
            // position.
            dp.rect = CRectangle(x - w / 2.0, y - h / 2.0, w, h);

            // Segments join consecutive pointOrder entries of drag-segment groups and of the
            // editable group. The last entry has no successor, so it gets no segment.
            const bool hasSegments = group.isDragSegments || g == editableGroup;
            if (hasSegments && k + 1 < orderCount) {
                const int next = group.pointOrder[k + 1];
                if (next >= 0 && next < group.pointCount) {
                    const CCSPointStruct nextPt = *group.getPoint(next);
                    CCSSegmentStruct& s = segments.add();
                    s.from = CCSPointIndex{g, p};
                    s.to = CCSPointIndex{g, next};
                    s.points.add(CPoint{baseX + graphRect.width * pt.x, baseY + (1.0 - pt.y) * graphRect.height});
                    s.points.add(
                        CPoint{baseX + graphRect.width * nextPt.x, baseY + (1.0 - nextPt.y) * graphRect.height});
                }
            }
        }
    }

    // Point-number views are created on demand and never destroyed. Views beyond the shown count
    // are hidden, and they are matched to drawPoints by index.
    if (maxPointNumberShown > 0) {
        const int n = std::min(maxPointNumberShown, drawPoints.getCount());
        while (pointNumberViews.getCount() < n) {
            CView* made = nullptr;
            if (unsigned long error = createChild(made, CString("ui:control-surface-point-num"), CString("point-num"),
                                                  true, nullptr, nullptr))
                return thisSource.at(m_fullName).passOn(error);
            if (made == nullptr)
                return thisSource.at(m_fullName).raise("Unable to create point number view");
            pointNumberViews.add(made);
        }
        const double scale = LocalSettings.getScale();
        for (int i = 0; i < n; ++i) {
            CView* view = pointNumberViews[i];
            const int number = getPointNumber(drawPoints[i].point);
            // A number of 0 hides the view rather than showing "0".
            if (number == 0) {
                if (unsigned long error = view->setAttribute("is-hidden", 1, true))
                    return thisSource.at(m_fullName).passOn(error);
                continue;
            }
            if (unsigned long error = view->setAttribute("title", number, true))
                return thisSource.at(m_fullName).passOn(error);
            if (view->viewArea != nullptr) {
                // The view's top-left corner sits 10 scaled units left of and above the point's
                // graph-local position.
                view->viewArea->setOuterBorderLeft(drawPoints[i].position.x - 10.0 * scale);
                view->viewArea->setOuterBorderTop(drawPoints[i].position.y - 10.0 * scale);
            }
            if (unsigned long error = view->setAttribute("is-hidden", 0, true))
                return thisSource.at(m_fullName).passOn(error);
        }
        for (int i = n; i < pointNumberViews.getCount(); ++i)
            if (unsigned long error = pointNumberViews[i]->setAttribute("is-hidden", 1, true))
                return thisSource.at(m_fullName).passOn(error);
    }

    // Listeners hear about slider changes only when the count differs from the count before this
    // rebuild.
    if (sliderCount != oldSliderCount)
        if (unsigned long error = sendEvent(CString("slider-count-changed"), false))
            return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Keeps one hairline view per slider, in slider mode only. Slots are padded with nullptr before
// creation, so a failed creation is logged and leaves an empty slot that the later loops skip.
// Rulers found inside each view join or leave the rulers list along with it.
unsigned long CControlSurface::updateHairlines() {
    if (!isSliderMode)
        return 0;
    const int old = hairlines.getCount();
    const int n = sliderCount;
    const double scale = LocalSettings.getScale();
    const double areaX = viewArea != nullptr ? viewArea->totalRect.x : 0.0;
    if (old < n) {
        while (hairlines.getCount() < n)
            hairlines.add(nullptr);
        for (int i = old; i < n; ++i) {
            CMap<CString, CAttribute> args;
            args.insertNode("min-max")->value.setString(getStringAttribute("min-max", CString::EmptyString));
            // The width is passed in unscaled units, which is why the scale is divided out of the
            // pixel width of the slider rectangle.
            args.insertNode("width")->value.setDouble(sliderRects[i].width / scale);
            CObject* made = nullptr;
            if (unsigned long error = createChild(made, CString("ui:control-surface-hairlines"),
                                                  CString("hairlines"), true, &args, nullptr))
                return thisSource.at(m_fullName).passOn(error);
            auto* view = dynamic_cast<CView*>(made);
            if (view == nullptr) {
                CString line("Unable to create hairlines object");
                if (!m_fullName.empty()) {
                    line.append(" // ");
                    line.append(m_fullName);
                }
                CConsole::writeToLog(line);
                continue;
            }
            hairlines[i] = view;
            CRuler* found[2];
            hairlineRulers(view, found);
            for (CRuler* ruler : found)
                if (ruler != nullptr)
                    rulers.add(ruler);
        }
    } else if (old > n) {
        // Before a surplus view is released, its rulers are taken out of the list, so updateRulers
        // never touches a released ruler.
        for (int i = n; i < old; ++i) {
            if (hairlines[i] == nullptr)
                continue;
            CRuler* found[2];
            hairlineRulers(hairlines[i], found);
            for (CRuler* ruler : found)
                for (int k = 0; k < rulers.getCount(); ++k)
                    if (ruler != nullptr && rulers[k] == ruler) {
                        rulers.removeAt(k);
                        break;
                    }
            hairlines[i]->releaseBridged();
        }
        hairlines.setItemCount(n);
    }
    // New rulers need the current graph span, and a shrink leaves nothing to map, so both cases
    // call updateRulers.
    if (old != n)
        updateRulers();
    for (int i = 0; i < sliderCount; ++i)
        if (hairlines[i] != nullptr && hairlines[i]->viewArea != nullptr)
            hairlines[i]->viewArea->setOuterBorderLeft(sliderPositions[i].x - areaX - 0.5 - sliderRects[i].width / 2.0);
    return 0;
}

// The order matters. The base class settles the rectangles, updateActualArea derives graphRect
// from them, the rebuild reads graphRect, and updateHairlines reads the sliderCount and
// sliderRects that the rebuild produced.
unsigned long CControlSurface::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateActualArea())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateControlSurface())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateHairlines())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CControlSurface::setBaseColorName(const CString& name) {
    if (colors == nullptr)
        return;
    colors->update();
    // When the name resolves, the plain name is passed on, not the suffixed one.
    CString use = name;
    if (const CPalette* palette = colors->palette) {
        const CString& state = colors->colorStates.getCount() > colors->currentColorState
                                   ? colors->colorStates[colors->currentColorState]
                                   : CString::EmptyString;
        // The current colour state is appended as a suffix. For example, "CSPoint" in state
        // "Disabled" is looked up as "CSPoint_Disabled". An empty state, or an index past the
        // list, means no suffix.
        CString resolved = name;
        if (!state.empty()) {
            resolved.append("_");
            resolved.append(state);
        }
        if (palette->getColors().findNode(resolved) == nullptr && palette->getFamilies().findNode(resolved) == nullptr) {
            // Drawn in the palette's fallback colour (its "Default"); said once per name.
            if (reportedColorNames.findNode(resolved) == nullptr) {
                reportedColorNames.insertNode(resolved)->value = 1;
                // snprintf cuts a very long name to fit the 1024-byte buffer.
                char line[1024];
                std::snprintf(line, sizeof line, "Control surface colour not found: '%s'",
                              resolved.convertToASCII().c_str());
                CConsole::writeToLog(CString(line));
            }
            use = CString("Default");
        }
    }
    colors->setBaseColor(use);
}

void CControlSurface::draw() {
    // Rebuilds requested since the last paint run here, lazily. Errors are echoed and drawing goes
    // on with whatever lists the rebuild left.
    if (isSurfaceDirty) {
        isSurfaceDirty = 0;
        if (unsigned long error = updateControlSurface())
            CSystem::echoErrorCodeInfo(error);
    }
    if (isGraphPointDirty) {
        isGraphPointDirty = 0;
        if (unsigned long error = updateCurrentGraphPointAttr(false))
            CSystem::echoErrorCodeInfo(error);
    }
    if (colors == nullptr)
        return;
    // The caller's base colour is saved here and restored at the end, because every point below
    // changes it.
    const CString noted = colors->baseColor;
    const int own = totalClipRegionIndex;

    if (isSliderMode) {
        setBaseColorName(CString("CSSliderBarPit"));
        // The n < MaxSliders test bounds the table index even if sliderCount were larger.
        for (int n = 0; n < sliderCount && n < MaxSliders; ++n) {
            const CCSSliderBar& bar = sliderBars[n];
            // The end cap and start cap use the view's own clip region. The middle piece is
            // clipped to the slider's body region set during the rebuild.
            drawImage(bar.image + 2, true, bar.end, own, 1.0, false, false);
            drawImage(bar.image + 3, true, bar.end, bar.clipRegion, 1.0, false, false);
            drawImage(bar.image + 4, true, bar.start, own, 1.0, false, false);
        }
    } else {
        for (int i = 0; i < segments.getCount(); ++i) {
            colors->update();
            const CColor* line = colors->getSlotColor(SlotSelectLine);
            // The hovered segment is drawn three pixels wide, the others one.
            drawPolyLine(segments[i].points, i == hoverSegment ? 3.0 : 1.0, 1.0, line, 255);
        }
    }

    for (int i = 0; i < drawPoints.getCount(); ++i) {
        const CCSDrawPoint& dp = drawPoints[i];
        // The point being inserted is skipped in both the point pass and the overlay pass.
        if (dp.point == insertedPoint)
            continue;
        const CCSGroupStruct* group = getGroup(dp.point.group);
        const bool inactive = group != nullptr && group->isInactive;
        const bool hoverLook =
            isHovered(dp.point) || (isDrawMode && group != nullptr && group->isEditable && !group->isInactive);
        if (hoverLook) {
            CString hovered = dp.colorName;
            hovered.append("_Hover");
            setBaseColorName(hovered);
        } else {
            setBaseColorName(dp.colorName);
        }
        int image = dp.image;
        // Slider thumbs are always opaque and use the next image when selected. Points of inactive
        // groups are drawn at a quarter of the alpha.
        double alpha = controlPointsAlpha;
        if (isSliderMode) {
            alpha = 1.0;
            if (isSelected(dp.point))
                image += 1;
        }
        drawImage(image, true, dp.imagePos, own, alpha * (inactive ? 0.25 : 1.0), false, false);
    }

    if (!isSliderMode) {
        setBaseColorName(CString("CSSelectLine"));
        for (int i = 0; i < drawPoints.getCount(); ++i) {
            const CCSDrawPoint& dp = drawPoints[i];
            if (dp.point == insertedPoint)
                continue;
            // The band test uses graph-local positions and a half-open rectangle: points on the
            // left and top edges count, points on the right and bottom do not.
            const bool inBand = isSelectingArea && dp.position.x >= selectArea.x && dp.position.y >= selectArea.y &&
                                dp.position.x < selectArea.x + selectArea.width &&
                                dp.position.y < selectArea.y + selectArea.height;
            const bool marked = isSelected(dp.point) || inBand;
            if (dp.point == activePoint) {
                // For the active point, images 0 to 9 take the +20 overlay and others the +10 one.
                // For example, image 3 becomes 23, while image 21 becomes 31.
                const int overlay = dp.image >= 0 && dp.image <= 9 ? dp.image + 20 : dp.image + 10;
                drawImage(overlay, true, dp.imagePos, own, 1.0, false, false);
            } else if (marked) {
                // Selected points, and points inside the band, get the +10 overlay at half alpha.
                drawImage(dp.image + 10, true, dp.imagePos, own, 0.5, false, false);
            }
        }
        if (isSelectingArea) {
            colors->update();
            // The band's background fills its clip region, and the four edge images are positioned
            // from selectAreaImagePos, with horizontal edges at indices 1 and 3 and vertical edges
            // at 0 and 2.
            drawFilledRect(selectAreaClipRegion, colors->getSlotColor(SlotSelectBG), 255);
            drawImage(ImageBandHorizontal, true, selectAreaImagePos[1], selectAreaClipRegion, 1.0, false, false);
            drawImage(ImageBandHorizontal, true, selectAreaImagePos[3], selectAreaClipRegion, 1.0, false, false);
            drawImage(ImageBandVertical, true, selectAreaImagePos[0], selectAreaClipRegion, 1.0, false, false);
            drawImage(ImageBandVertical, true, selectAreaImagePos[2], selectAreaClipRegion, 1.0, false, false);
        }
    }
    colors->setBaseColor(noted);
}

} // namespace kor
