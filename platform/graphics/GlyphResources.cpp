// The program's own glyphs and cursors that the libraries load by name, drawn here pixel by pixel
// and registered as PNG resources with the classes layer.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>
#include <mutex>

#include "platform/classes/Streams.h"
#include "platform/graphics/GraphicsApp.h"
#include "platform/graphics/ImageList.h"

namespace {

// '.' is the background, which the loaders treat as transparent (white, or teal for the "W" set);
// '#' black, 'g' grey, 'd' dark grey, 'w' white, 'b' blue, 'r' red, 'y' yellow.
QRgb Ink(char c, QRgb background) {
  // A letter without a case falls through to the background, so a mistyped one shows as a gap and
  // not as an error. On a white background 'w' gives the same pixel value as '.'.
  switch (c) {
    case '#':
      return qRgb(0, 0, 0);
    case 'g':
      return qRgb(128, 128, 128);
    case 'd':
      return qRgb(64, 64, 64);
    case 'w':
      return qRgb(255, 255, 255);
    case 'b':
      return qRgb(0, 0, 160);
    case 'r':
      return qRgb(192, 0, 0);
    case 'y':
      return qRgb(255, 255, 0);
    default:
      return background;
  }
}

// The first row sets the width, so the list must not be empty and no row may be shorter than the
// first: the inner loop reads w characters from each.
QImage FromRows(const std::vector<const char*>& rows, QRgb background) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(std::strlen(rows.front()));
  // This format carries no alpha; transparency rests entirely on the exact background colour.
  QImage img(w, h, QImage::Format_RGB32);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < w; ++x) img.setPixel(x, y, Ink(row[x], background));
    ++y;
  }
  return img;
}

const QRgb White = qRgb(255, 255, 255);
// qRgb takes red, green, blue, while the value in the note has blue in its highest byte; both mean
// red 0, green 128, blue 128.
const QRgb Teal = qRgb(0, 128, 128);  // the colour value 0x808000

const std::initializer_list<const char*> Arrow = {
    "...........", "...#.......", "...##......", "...###.....", "...####....", "...#####...",
    "...####....", "...###.....", "...##......", "...#.......", "...........",
};

QImage Cursor(const std::function<void(QPainter&)>& draw) {
  QImage img(32, 32, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be cleared before drawing; what draw leaves
  // untouched stays transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Without smoothing, an edge pixel is either painted or left alone, so no half-blended fringe
  // appears around the shape.
  p.setRenderHint(QPainter::Antialiasing, false);
  draw(p);
  return img;
}

// An arrow cursor's outline pointing in the direction (dx, dy) with its tip at (tx, ty).
void BigArrow(QPainter& p, QPointF tip, int dx, int dy) {
  QPolygonF shape;
  // Drawn pointing down, then turned.
  const QPointF pts[] = {{0, 0}, {-7, -7}, {-3, -7}, {-3, -15}, {3, -15}, {3, -7}, {7, -7}};
  QTransform t;
  // Qt applies the later call to the points first, so the shape turns about its tip at the origin
  // and is then moved. With tip (22, 15) and dx 1, the point (3, -15) turns to (-15, -3) and lands
  // on (7, 12), left of the tip.
  t.translate(tip.x(), tip.y());
  // dx wins over dy, and only the signs matter. With dx zero and dy zero or positive the arrow
  // stays pointing down.
  if (dx > 0)
    t.rotate(-90);
  else if (dx < 0)
    t.rotate(90);
  else if (dy < 0)
    t.rotate(180);
  for (const QPointF& q : pts) shape << t.map(q);
  // The white outline keeps the black arrow visible on dark backgrounds.
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawPolygon(shape);
}

struct CursorSpot {
  const char16_t* name;
  TPoint spot;
};
// The three arrow spots repeat the tips passed to BigArrow in RegisterAll, and the magnifier's (6,
// 6) is the centre of its lens. Move a drawing and its spot together, or clicks land beside the
// picture. The names must match the registered ones.
constexpr CursorSpot Spots[] = {
    {u"MAGNIFIEREH", {6, 6}},  {u"HANDEH", {9, 5}},     {u"DOWNCUREH", {15, 22}},
    {u"RIGHTCUREH", {22, 15}}, {u"LEFTCUREH", {8, 15}}, {u"DROPTOGARBAGEEH", {0, 0}},
};

// Drawn and encoded on the first lookup of the name: most runs show few of them, and the first window
// need not wait for any.
void Register(const char16_t* name, std::function<QImage()> draw) {
  // The maker runs after this function has returned, so it owns draw by value. PNG is lossless,
  // which keeps the background colour exact for glyphs that rely on it and keeps the alpha of
  // cursors.
  RegisterResourceMaker(name, [draw = std::move(draw)] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    draw().save(&buffer, "PNG");
    return std::vector<Byte>(bytes.begin(), bytes.end());
  });
}

// A glyph of rows of ink letters; the rows are the program's own constants.
void Register(const char16_t* name, std::vector<const char*> rows, QRgb background) {
  // Only the pointers are copied into the vector, so the rows must outlive the maker; string
  // literals do.
  Register(name, [rows = std::move(rows), background] { return FromRows(rows, background); });
}

void RegisterCursor(const char16_t* name, std::function<void(QPainter&)> draw) {
  // Wraps the painting callback in Cursor, so cursors and glyphs share the same encoding path, and
  // the canvas is created only when the maker runs.
  Register(name, [draw = std::move(draw)] { return Cursor(draw); });
}

// Nothing is drawn here; the calls only hand over names and makers.
void RegisterAll() {
  Register(u"DBGARROWEH", Arrow, White);
  Register(u"DBEDITEH",
           {"...........", "..###.###..", ".....#.....", ".....#.....", ".....#.....", ".....#.....",
            ".....#.....", ".....#.....", ".....#.....", "..###.###..", "..........."},
           White);
  Register(u"DBINSERTEH",
           {"...........", ".....#.....", "..#..#..#..", "...#.#.#...", "....###....", "..#######..",
            "....###....", "...#.#.#...", "..#..#..#..", ".....#.....", "..........."},
           White);
  Register(u"DBMULTIDOTEH",
           {"...........", "...........", "...........", "....###....", "...#####...", "...#####...",
            "...#####...", "....###....", "...........", "...........", "..........."},
           White);
  Register(u"DBMULTIARROWEH",
           {"...........", ".#.........", ".##........", ".###.......", ".####..###.", ".#####.###.",
            ".####..###.", ".###.......", ".##........", ".#.........", "..........."},
           White);
  // Same rows as DBGARROWEH, but each '.' becomes teal, so white is free to be an ordinary colour
  // in this set.
  Register(u"DBGARROWEHW", Arrow, Teal);
  const std::vector<const char*> down = {".........", ".........", ".#######.", "..#####..",
                                         "...###...", "....#....", ".........", "........."};
  const std::vector<const char*> up = {".........", ".........", "....#....", "...###...",
                                       "..#####..", ".#######.", ".........", "........."};
  Register(u"DBSMDOWNEH", down, White);
  Register(u"DBSMUPEH", up, White);
  // The _1 pair repeats the two shapes above with 'g' for '#', so a change of shape has to be made
  // in both.
  Register(u"DBSMDOWNEH_1",
           {".........", ".........", ".ggggggg.", "..ggggg..", "...ggg...", "....g....", ".........",
            "........."},
           White);
  Register(u"DBSMUPEH_1",
           {".........", ".........", "....g....", "...ggg...", "..ggggg..", ".ggggggg.", ".........",
            "........."},
           White);
  Register(u"DROPDOWNEH", {".........", ".#######.", "..#####..", "...###...", "....#....", "........."},
           White);
  Register(u"QRLABEL",
           {"................", "................", "......####......", ".....##..##.....",
            ".....##..##.....", "....##....##....", "....##....##....", "...##......##...",
            "...##########...", "...##......##...", "..##........##..", "..##........##..",
            ".####......####.", "................", "bbbbbbbbbbbbbbbb", "................"},
           White);
  Register(u"QREXPR",
           {"................", "................", "....###.........", "...##...........",
            "...##...........", ".######..##..##.", "...##.....####..", "...##......##...",
            "...##.....####..", "...##....##..##.", "..##............", ".##.............",
            "................", "................", "rrrrrrrrrrrrrrrr", "................"},
           White);
  RegisterCursor(u"MAGNIFIEREH", [](QPainter& p) {
    p.setPen(QPen(Qt::black, 2));
    // Alpha 160 of 255 lets what lies under the lens show through.
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QRectF(1, 1, 10, 10));
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(10, 10), QPointF(16, 16));
  });
  RegisterCursor(u"HANDEH", [](QPainter& p) {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(4, 9, 12, 10), 3, 3);
    // The fingers are 3 wide and stand side by side from x = 4; the outer two start lower. f = 0
    // gives (4, 5), f = 1 gives (7, 3), f = 3 gives (13, 5).
    for (int f = 0; f < 4; ++f)
      hand.addRoundedRect(QRectF(4 + 3 * f, 3 + (f == 0 || f == 3 ? 2 : 0), 3, 9), 1.5, 1.5);
    hand.addRoundedRect(QRectF(1, 10, 4, 7), 1.5, 1.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Fingers, thumb and palm overlap. Merging them leaves one outline; drawn as it is, the path's
    // odd-even fill would leave holes in the overlaps and show the inner edges.
    p.drawPath(hand.simplified());
  });
  RegisterCursor(u"DOWNCUREH", [](QPainter& p) { BigArrow(p, QPointF(15, 22), 0, 1); });
  RegisterCursor(u"RIGHTCUREH", [](QPainter& p) { BigArrow(p, QPointF(22, 15), 1, 0); });
  RegisterCursor(u"LEFTCUREH", [](QPainter& p) { BigArrow(p, QPointF(8, 15), -1, 0); });
  RegisterCursor(u"DROPTOGARBAGEEH", [](QPainter& p) {
    const QPointF pointer[] = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    // The count must equal the number of points in the array above.
    p.drawPolygon(pointer, 7);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(16, 18, 10, 12));  // the can
    p.drawRect(QRectF(14, 16, 14, 2));   // its lid
    // Ribs at x = 19, 21 and 23, inside the can's body.
    for (int x = 19; x <= 23; x += 2) p.drawLine(QPointF(x, 20), QPointF(x, 28));
  });
}

}  // namespace

void RegisterGraphicsResources() {
  // Callers may repeat this or arrive from several threads: one runs the body and the others wait
  // until it is done. If the body throws, the flag stays unset and the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    // Runs before the makers are registered; keep this order.
    InitGraphics();
    RegisterAll();
  });
}

// Reads only the constant table, so it works before registration as well. For an unknown name it
// answers false and leaves hotSpot as the caller set it.
bool CursorResourceHotSpot(const String& name, TPoint& hotSpot) {
  for (const CursorSpot& c : Spots) {
    if (name == c.name) {
      hotSpot = c.spot;
      return true;
    }
  }
  return false;
}
