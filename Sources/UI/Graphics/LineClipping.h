#pragma once
// Cohen–Sutherland clipping of one segment to a box, as the polyline drawers use
// it: a segment whose ends lie beyond the same edge is dropped; otherwise the
// start, while outside, is moved onto the box (edges tested left, right, top,
// bottom, the other coordinate moved proportionally), then the end the same way.
// The same-edge test is repeated after every move, and each end moves at most
// four times: a segment that passes outside a corner would otherwise be moved
// back and forth for ever. Segments with a coordinate that is not finite are dropped.
namespace kor {

// True with the clipped ends written back; false when nothing of it is drawn.
bool clipSegmentToBox(double& x0, double& y0, double& x1, double& y1, double minX, double minY, double maxX,
                      double maxY);

} // namespace kor
