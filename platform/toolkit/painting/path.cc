/*
 * Stores an outline as a list of move, line, cubic and close operations and leaves the geometry to
 * cairo. Rounded rectangles and ovals are traced by Canvas on a scratch context and copied back as
 * operations; bounds and hit tests go the other way, replaying the list onto a scratch context
 * with addToCairo. Quadratic curves are turned into cubics on entry, so the other methods handle
 * just four verbs.
 */
#include "platform/toolkit/painting/path.h"

#include <cairo.h>

#include <algorithm>

#include "platform/toolkit/painting/canvas.h"

namespace toolkit {

namespace {

// A context on a 1 × 1 surface for building and testing paths in user space.
struct ScratchContext {
  // The members are initialised in declaration order, so surface has to stay declared before cr,
  // which is created on it.
  ScratchContext() : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr(cairo_create(surface)) {}
  ~ScratchContext() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  ScratchContext(const ScratchContext&) = delete;
  ScratchContext& operator=(const ScratchContext&) = delete;
  cairo_surface_t* surface;
  cairo_t* cr;
};

}  // namespace

void Path::moveTo(double x, double y) { ops_.push_back({Verb::kMove, {{x, y}, {}, {}}}); }

void Path::lineTo(double x, double y) {
  // cairo needs a current point, so a line into an empty path first opens a contour at its own end
  // point.
  if (ops_.empty()) moveTo(x, y);
  ops_.push_back({Verb::kLine, {{x, y}, {}, {}}});
}

void Path::quadraticBezierTo(double x1, double y1, double x2, double y2) {
  // The cubic with the same curve: control points 2/3 of the way to (x1, y1).
  Offset p0 = lastPoint();
  // From (0, 0) with control (3, 3) to (6, 0), the cubic's control points come out as (2, 2) and
  // (4, 2).
  Offset c{x1, y1}, p{x2, y2};
  Offset c1 = p0 + (c - p0) * (2.0 / 3.0);
  Offset c2 = p + (c - p) * (2.0 / 3.0);
  cubicTo(c1.dx, c1.dy, c2.dx, c2.dy, x2, y2);
}

void Path::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (ops_.empty()) moveTo(x1, y1);
  ops_.push_back({Verb::kCubic, {{x1, y1}, {x2, y2}, {x3, y3}}});
}

void Path::close() {
  // Closing an empty path or closing twice in a row adds nothing, so neither changes isEmpty() or
  // equality.
  if (!ops_.empty() && ops_.back().verb != Verb::kClose) ops_.push_back({Verb::kClose, {}});
}

Offset Path::lastPoint() const {
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
    switch (it->verb) {
      case Verb::kMove:
      case Verb::kLine:
        return it->p[0];
      case Verb::kCubic:
        return it->p[2];
      case Verb::kClose:
        break;
    }
  }
  return {};
}

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

void Path::appendCairoPath(cairo_t* cr) {
  cairo_path_t* path = cairo_copy_path(cr);
  // Each element is a header followed by its points, and header.length counts both: a curve takes
  // 4 entries, with its points at d[1] to d[3]. Stepping by length lands on the next header.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        moveTo(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_LINE_TO:
        lineTo(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CURVE_TO:
        cubicTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        close();
        break;
    }
  }
  cairo_path_destroy(path);
}

void Path::addRRect(const RRect& rrect) {
  ScratchContext scratch;
  Canvas::AddRRectPath(scratch.cr, rrect);
  appendCairoPath(scratch.cr);
}

void Path::addOval(const Rect& oval) {
  ScratchContext scratch;
  Canvas::AddOvalPath(scratch.cr, oval);
  appendCairoPath(scratch.cr);
}

void Path::addPath(const Path& other, Offset offset) {
  for (const Op& op : other.ops_) {
    Op moved = op;
    // Only the points a verb uses are moved. The unused slots keep their default value, because
    // operator== compares all three and would otherwise tell equal outlines apart.
    int points = op.verb == Verb::kCubic ? 3 : op.verb == Verb::kClose ? 0 : 1;
    for (int i = 0; i < points; ++i) moved.p[i] = op.p[i] + offset;
    ops_.push_back(moved);
  }
}

Path Path::shift(Offset offset) const { return transform(Matrix::Translation(offset.dx, offset.dy)); }

Path Path::transform(const Matrix& m) const {
  Path out;
  out.fillType = fillType;
  out.ops_ = ops_;
  for (Op& op : out.ops_) {
    int points = op.verb == Verb::kCubic ? 3 : op.verb == Verb::kClose ? 0 : 1;
    for (int i = 0; i < points; ++i) op.p[i] = m.transformPoint(op.p[i]);
  }
  return out;
}

Rect Path::getBounds() const {
  if (ops_.empty()) return {};
  // The 1 × 1 surface does not limit the answer: cairo computes path extents from the geometry
  // alone, and the same holds for the fill test in contains().
  ScratchContext scratch;
  addToCairo(scratch.cr);
  double x1, y1, x2, y2;
  cairo_path_extents(scratch.cr, &x1, &y1, &x2, &y2);
  return {x1, y1, x2, y2};
}

bool Path::contains(Offset point) const {
  if (ops_.empty()) return false;
  ScratchContext scratch;
  addToCairo(scratch.cr);
  return cairo_in_fill(scratch.cr, point.dx, point.dy);
}

void Path::addToCairo(cairo_t* cr) const {
  // Set on the context, not stored with the path, so it stays in force for the caller's later
  // fills and clips.
  cairo_set_fill_rule(cr, fillType == PathFillType::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  for (const Op& op : ops_) {
    switch (op.verb) {
      case Verb::kMove:
        cairo_move_to(cr, op.p[0].dx, op.p[0].dy);
        break;
      case Verb::kLine:
        cairo_line_to(cr, op.p[0].dx, op.p[0].dy);
        break;
      case Verb::kCubic:
        cairo_curve_to(cr, op.p[0].dx, op.p[0].dy, op.p[1].dx, op.p[1].dy, op.p[2].dx, op.p[2].dy);
        break;
      case Verb::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

}  // namespace toolkit
