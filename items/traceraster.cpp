#include "items/traceraster.h"

#include <QImage>
#include <QPoint>

namespace {

// How the painter's stroker treats the step from one point to the next one
// column to the right. Steps of at most one row are drawn as flat segments,
// steeper ones row by row. Level steps and steps of five rows or more are
// nearly axis-parallel: at a corner between two such segments the stroker
// adds a pixel to close the corner.
enum class Step { SteepUp, Up, UpOne, Level, DownOne, Down, SteepDown, None };

Step classify(int dy)
{
    if (dy <= -5)
        return Step::SteepUp;
    if (dy <= -2)
        return Step::Up;
    if (dy == -1)
        return Step::UpOne;
    if (dy == 0)
        return Step::Level;
    if (dy == 1)
        return Step::DownOne;
    if (dy <= 4)
        return Step::Down;
    return Step::SteepDown;
}

bool rises(Step step)
{
    return step == Step::SteepUp || step == Step::Up;
}

bool falls(Step step)
{
    return step == Step::DownOne || step == Step::Down || step == Step::SteepDown;
}

// The stroker follows a steep segment in 16.16 fixed point with its slope
// truncated, so a pixel it sets past the end of a long segment can lie a
// column off the exact line.
constexpr long long fixedOne = 1 << 16;

long long fixedSlope(int rows)
{
    return fixedOne / rows;
}

class Canvas {
public:
    Canvas(QImage& image, QRgb colour)
        : bits(image.bits())
        , stride(image.bytesPerLine())
        , height(image.height())
        , colour(colour)
    {
    }

    void set(int x, int y) { *pixel(x, y) = colour; }

    // A pixel that may lie one row below the image, where the painter clips it.
    void setIfInside(int x, int y)
    {
        if (y < height)
            set(x, y);
    }

    void column(int x, int top, int bottom)
    {
        if (top > bottom)
            return;
        uchar* p = reinterpret_cast<uchar*>(pixel(x, top));
        for (int y = top; y <= bottom; ++y, p += stride)
            *reinterpret_cast<QRgb*>(p) = colour;
    }

private:
    QRgb* pixel(int x, int y) { return reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride) + x; }

    uchar* bits;
    qsizetype stride;
    int height;
    QRgb colour;
};

bool accepts(const QImage& image, const QPoint* points, int count, const QColor& colour)
{
    if (!colour.isValid() || colour.alpha() != 255 || count < 0 || (count > 0 && points == nullptr))
        return false;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRect inside = image.rect();
    for (int i = 0; i < count; ++i) {
        if (!inside.contains(points[i]))
            return false;
        if (i > 0 && points[i].x() != points[i - 1].x() + 1)
            return false;
    }
    return true;
}

// A segment rising from (x, y) to (x + 1, top), steeper than one row.
void drawRise(Canvas& canvas, int x, int y, int top, Step before, Step previous, bool isLast)
{
    const int dy = y - top;
    const Step step = classify(top - y);
    canvas.column(x, top + 1, y - 1);
    // The end of a short last rise right after a falling step stays dark.
    if (!(isLast && dy == 2 && falls(previous)))
        canvas.set(x + 1, top);
    // The start pixel is left out after a flat step that the stroker drew;
    // a flat step right after a rise coincides with the rise's end pixel and
    // is skipped, which leaves the corner to this segment.
    const bool afterDrawnFlat = (previous == Step::Level && step != Step::SteepUp) || previous == Step::DownOne;
    if (!(afterDrawnFlat && !rises(before)))
        canvas.set(x, y);
    // Between two nearly vertical segments the corner gets one more pixel,
    // on the rising segment extended one row below its start.
    if (previous == Step::SteepDown && step == Step::SteepUp) {
        const bool shortOfLine = (dy + 1) * fixedSlope(dy) > fixedOne;
        canvas.setIfInside(shortOfLine ? x - 1 : x, y + 1);
    }
}

} // namespace

bool TraceRaster::draw(QImage& image, const QPoint* points, int count, const QColor& colour)
{
    if (!accepts(image, points, count, colour))
        return false;
    // A single point draws nothing.
    if (count < 2)
        return true;
    Canvas canvas(image, colour.rgb());
    Step before = Step::None;
    Step previous = Step::None;
    const int lastSegment = count - 2;
    for (int i = 0; i <= lastSegment; ++i) {
        const int x = points[i].x();
        const int y = points[i].y();
        const int next = points[i + 1].y();
        const Step step = classify(next - y);
        if (next - y >= 2) {
            canvas.column(x, y, next - 1);
        } else if (next - y <= -2) {
            drawRise(canvas, x, y, next, before, previous, i == lastSegment);
        } else {
            canvas.set(x, y);
            // A level step after a nearly vertical fall reaches back one column.
            if (previous == Step::SteepDown && step == Step::Level)
                canvas.set(x - 1, y);
        }
        before = previous;
        previous = step;
    }
    // The end point; a rise has set (or left out) its own.
    const QPoint end = points[count - 1];
    const int dy = end.y() - points[count - 2].y();
    if (dy >= 2) {
        const long long slope = fixedSlope(dy);
        canvas.set(dy * slope + slope / 2 >= fixedOne ? end.x() : end.x() - 1, end.y());
    } else if (dy > -2) {
        canvas.set(end.x(), end.y());
    }
    return true;
}
