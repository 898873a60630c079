#pragma once

#include <QColor>

class QImage;
class QPoint;

// Writes a spectrum trace straight into the scan lines of a 32-bit image:
// the pixels QPainter::drawPolyline sets with an opaque one-pixel pen, no
// antialiasing and no transform, at a fraction of its cost. The painter
// lights a pixel per row of a steep segment through a general stroker, which
// made the two traces most of a spectrum frame.
//
// Only polylines whose x steps by one from point to point and whose points
// all lie inside the image are handled (a trace has one point per bin).
// The painter clips segments that leave the image and then joins them
// differently, so such traces, other pens and other image formats are left
// to the painter: draw() returns false and the image is untouched.
class TraceRaster {
public:
    static bool draw(QImage& image, const QPoint* points, int count, const QColor& colour);
};
