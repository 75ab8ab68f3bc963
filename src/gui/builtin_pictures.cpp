/*
 * Paints the program's pictures with QPainter when they are asked for and returns each as a
 * QPixmap, kept nowhere here. Each picture passes a lambda to Paint, directly or through
 * CommandButton or SmallButton, and Paint opens the painter, runs the lambda and returns the
 * result. The lambdas draw in layout units from back to front, so later shapes cover earlier ones.
 * The shared Draw helpers set their own pen and brush and, apart from DrawScissors, leave them
 * changed, so a caller sets both again before drawing on.
 */
#include "gui/builtin_pictures.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvra::gui::pictures {

// qGuiApp is null while no application object exists; the density is then taken as 1.0 instead of
// calling through a null pointer.
qreal DevicePixelRatio() {
  return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

namespace {

using PaintFunction = std::function<void(QPainter&)>;

// Runs paint before returning and does not keep it, so callers may pass lambdas that capture their
// locals by reference.
QPixmap Paint(QSize size, const PaintFunction& paint, const QColor& fill = Qt::transparent) {
  // Painted at the sharpest screen's pixel density; `size` stays the size the layout sees.
  const qreal ratio = DevicePixelRatio();
  QPixmap pixmap(size * ratio);
  // Set before the painter opens, which takes its scale from here: at a ratio of 2, a point drawn
  // at 24 lands on pixel 48.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap holds undefined pixels, so even a transparent picture has to be filled.
  pixmap.fill(fill);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint(painter);
  return pixmap;
}

// The size is in layout pixels, not points, so lettering keeps its proportion to the drawing
// whatever the screen's DPI. It must be above zero, as QFont refuses other pixel sizes.
QFont BoldFont(int pixels, const QString& family = QStringLiteral("Arial")) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// A DS game card seen from the front: grey shell, notch, coloured label.
void DrawCard(QPainter& p, const QRectF& r, const QColor& label) {
  const qreal notch = r.width() * 0.22;
  QPainterPath shell;
  // The outline runs clockwise and ends where it began, so it needs no closing. Each quadTo uses
  // the square corner as its control point, which rounds that corner by 2 units; the top right one
  // is cut off by the notch.
  shell.moveTo(r.left() + 2, r.top());
  shell.lineTo(r.right() - notch, r.top());
  shell.lineTo(r.right(), r.top() + notch);
  shell.lineTo(r.right(), r.bottom() - 2);
  shell.quadTo(r.right(), r.bottom(), r.right() - 2, r.bottom());
  shell.lineTo(r.left() + 2, r.bottom());
  shell.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 2);
  shell.lineTo(r.left(), r.top() + 2);
  shell.quadTo(r.left(), r.top(), r.left() + 2, r.top());
  QLinearGradient body(r.topLeft(), r.bottomRight());
  body.setColorAt(0, QColor(236, 236, 240));
  body.setColorAt(1, QColor(150, 152, 162));
  p.setPen(QPen(QColor(60, 62, 72), 1.2));
  p.setBrush(body);
  p.drawPath(shell);

  // Fractions of the card keep the parts apart at every size: the label ends at 76% of the width,
  // left of the notch at 78%, and at 74% of the height, above the contacts at 90%.
  const QRectF labelRect(r.left() + r.width() * 0.14, r.top() + r.height() * 0.18, r.width() * 0.62, r.height() * 0.56);
  QLinearGradient shine(labelRect.topLeft(), labelRect.bottomLeft());
  shine.setColorAt(0, label.lighter(150));
  shine.setColorAt(1, label);
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  p.drawRoundedRect(labelRect, 2, 2);

  // Contacts along the bottom edge.
  p.setBrush(QColor(212, 170, 60));
  // Five contacts with gaps as wide as themselves: the first starts at 20% of the width and the
  // last ends at 0.2 + 9/14, about 84%.
  const qreal contactWidth = r.width() / 14;
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(r.left() + r.width() * 0.2 + i * contactWidth * 2, r.bottom() - r.height() * 0.1, contactWidth,
                      r.height() * 0.07));
  }
}

// Works in coordinates with the pivot at the origin and the blades pointing right. Qt turns
// clockwise for positive angles, so -35 points the blades up and to the right. The save and
// restore keep the turn, pen and brush out of the caller's later drawing.
void DrawScissors(QPainter& p, const QPointF& pivot, qreal size, qreal angleDegrees) {
  p.save();
  p.translate(pivot);
  p.rotate(angleDegrees);
  p.setPen(QPen(QColor(40, 40, 48), size * 0.07, Qt::SolidLine, Qt::RoundCap));
  QLinearGradient steel(QPointF(0, -size * 0.1), QPointF(size * 0.6, size * 0.1));
  steel.setColorAt(0, QColor(250, 250, 255));
  steel.setColorAt(1, QColor(160, 170, 185));
  p.setBrush(steel);
  // The second pass mirrors the first. Each blade starts on one side of the axis and ends on the
  // other, so the two cross near the pivot.
  for (const qreal side : {-1.0, 1.0}) {
    QPolygonF blade;
    blade << QPointF(-size * 0.05, side * size * 0.05) << QPointF(size * 0.62, -side * size * 0.12)
          << QPointF(size * 0.66, -side * size * 0.05) << QPointF(size * 0.02, side * size * 0.11);
    p.drawPolygon(blade);
  }
  p.setBrush(QColor(200, 40, 40));
  for (const qreal side : {-1.0, 1.0}) {
    p.drawEllipse(QPointF(-size * 0.25, side * size * 0.16), size * 0.13, size * 0.1);
  }
  p.setBrush(QColor(40, 40, 48));
  p.drawEllipse(QPointF(0, 0), size * 0.035, size * 0.035);
  p.restore();
}

// A name tag: the renaming commands.
void DrawTag(QPainter& p, const QRectF& r, const QString& text) {
  QPainterPath tag;
  tag.moveTo(r.left() + r.height() * 0.45, r.top());
  tag.lineTo(r.right() - 2, r.top());
  tag.quadTo(r.right(), r.top(), r.right(), r.top() + 2);
  tag.lineTo(r.right(), r.bottom() - 2);
  tag.quadTo(r.right(), r.bottom(), r.right() - 2, r.bottom());
  tag.lineTo(r.left() + r.height() * 0.45, r.bottom());
  tag.lineTo(r.left(), r.center().y());
  tag.closeSubpath();
  p.setPen(QPen(QColor(120, 70, 0), 1));
  p.setBrush(QColor(255, 204, 64));
  p.drawPath(tag);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(r.left() + r.height() * 0.45, r.center().y()), r.height() * 0.12, r.height() * 0.12);
  p.setPen(QColor(90, 40, 0));
  // The cast rounds down: a height of 16 gives 9.92 and so 9 pixels, a height of 14 gives 8.
  p.setFont(BoldFont(static_cast<int>(r.height() * 0.62)));
  p.drawText(r.adjusted(r.height() * 0.6, 0, 0, 0), Qt::AlignCenter, text);
}

void DrawMagnifier(QPainter& p, const QPointF& centre, qreal radius) {
  // The handle is drawn first so that the lens and its rim lie over its inner end; 0.7 across and
  // 0.7 down is almost exactly on the rim.
  p.setPen(QPen(QColor(70, 40, 20), radius * 0.35, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.6, radius * 1.6));
  QRadialGradient glass(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
  glass.setColorAt(0, QColor(230, 245, 255, 230));
  glass.setColorAt(1, QColor(120, 180, 230, 170));
  p.setPen(QPen(QColor(50, 50, 60), radius * 0.2));
  p.setBrush(glass);
  p.drawEllipse(centre, radius, radius);
}

void DrawGlobe(QPainter& p, const QPointF& centre, qreal radius) {
  QRadialGradient sea(centre - QPointF(radius * 0.4, radius * 0.4), radius * 1.4);
  sea.setColorAt(0, QColor(120, 200, 255));
  sea.setColorAt(1, QColor(20, 80, 170));
  p.setPen(QPen(QColor(10, 40, 90), 1.2));
  p.setBrush(sea);
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(220, 240, 255, 200), 1));
  p.drawEllipse(centre, radius * 0.45, radius);
  p.drawLine(centre - QPointF(0, radius), centre + QPointF(0, radius));
  p.drawLine(centre - QPointF(radius, 0), centre + QPointF(radius, 0));
  for (const qreal y : {-0.5, 0.5}) {
    // Half the chord of the circle at that height, so the parallels end on the rim: at 0.5 it is
    // about 0.866 of the radius.
    const qreal half = radius * std::sqrt(1 - y * y);
    p.drawLine(centre + QPointF(-half, y * radius), centre + QPointF(half, y * radius));
  }
}

void DrawStar(QPainter& p, const QPointF& centre, qreal outer, const QColor& colour) {
  QPolygonF star;
  // Ten corners 36 degrees apart, alternating between the tips and the inner corners at 0.45 of
  // the radius. The start at minus a quarter turn puts the first tip straight up, since y grows
  // downwards; i = 5 is the inner corner straight below.
  for (int i = 0; i < 10; ++i) {
    const qreal radius = i % 2 == 0 ? outer : outer * 0.45;
    const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
  }
  p.setPen(QPen(colour.darker(170), 1));
  p.setBrush(colour);
  p.drawPolygon(star);
}

QPixmap CommandButton(const PaintFunction& paint) {
  return Paint(QSize(kCommandButtonSize, kCommandButtonSize), paint);
}

QPixmap SmallButton(const PaintFunction& paint) {
  return Paint(QSize(kSmallButtonSize, kSmallButtonSize), [&](QPainter& p) {
    QLinearGradient face(0, 0, 0, kSmallButtonSize);
    face.setColorAt(0, QColor(250, 250, 252));
    face.setColorAt(1, QColor(196, 204, 218));
    p.setPen(QPen(QColor(70, 80, 100), 1));
    p.setBrush(face);
    // The half unit of inset centres the one-unit pen on whole pixels at a ratio of 1, so the
    // border is crisp and stays inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, kSmallButtonSize - 1, kSmallButtonSize - 1), 3, 3);
    paint(p);
  });
}

}  // namespace

QPixmap Wallpaper() {
  // Must stay a multiple of 32: the stripes repeat every 32 units, and so does each pair of
  // staggered dot rows.
  constexpr int kTile = 128;
  return Paint(
      QSize(kTile, kTile),
      [](QPainter& p) {
        // Everything repeats within the tile, so neighbouring tiles meet without a seam.
        p.setPen(QPen(QColor(255, 255, 255, 14), 6));
        // Starting a full tile to the left makes the stripes meet across the sides: the one from
        // 32 leaves the right edge at y = 96, and the one from -96 enters the left edge there.
        for (int offset = -kTile; offset <= kTile; offset += 32) {
          p.drawLine(QPointF(offset, 0), QPointF(offset + kTile, kTile));
        }
        p.setPen(QPen(QColor(120, 170, 255, 40), 1));
        for (int y = 0; y < kTile; y += 16) {
          for (int x = (y / 16) % 2 == 0 ? 0 : 8; x < kTile; x += 16) {
            p.drawPoint(QPointF(x + 0.5, y + 0.5));
          }
        }
        // With a radius of 22 the glows cover 10 to 54 and 74 to 118, clear of the tile's edges,
        // and they fade to nothing at the rim.
        for (const QPointF centre : {QPointF(32, 32), QPointF(96, 96)}) {
          QRadialGradient glow(centre, 22);
          glow.setColorAt(0, QColor(110, 160, 255, 46));
          glow.setColorAt(1, QColor(110, 160, 255, 0));
          p.setPen(Qt::NoPen);
          p.setBrush(glow);
          p.drawEllipse(centre, 22, 22);
        }
      },
      QColor(22, 38, 74));
}

QPixmap TrimButton() {
  return CommandButton([](QPainter& p) {
    DrawCard(p, QRectF(4, 6, 30, 36), QColor(40, 110, 200));
    DrawScissors(p, QPointF(30, 30), 30, -35);
  });
}

QPixmap FullRenameButton() {
  return CommandButton([](QPainter& p) {
    DrawCard(p, QRectF(4, 4, 30, 36), QColor(40, 150, 80));
    DrawTag(p, QRectF(16, 26, 30, 16), QStringLiteral("Az"));
  });
}

QPixmap QuickRenameButton() {
  return CommandButton([](QPainter& p) {
    DrawCard(p, QRectF(4, 4, 28, 34), QColor(200, 100, 40));
    DrawScissors(p, QPointF(30, 18), 24, -30);
    DrawTag(p, QRectF(18, 30, 28, 14), QStringLiteral("Az"));
  });
}

QPixmap IdentifyButton() {
  return CommandButton([](QPainter& p) {
    DrawCard(p, QRectF(4, 4, 30, 36), QColor(140, 60, 170));
    DrawMagnifier(p, QPointF(28, 26), 10);
  });
}

QPixmap ExtrasButton() {
  return CommandButton([](QPainter& p) {
    DrawGlobe(p, QPointF(22, 26), 18);
    DrawStar(p, QPointF(36, 12), 10, QColor(255, 210, 40));
  });
}

QPixmap SelectAllButton() {
  return SmallButton([](QPainter& p) {
    for (int row = 0; row < 3; ++row) {
      // The rows lie at 5, 10.5 and 16, so the last box ends at 20, within the 24-unit face.
      const qreal y = 5 + row * 5.5;
      p.setPen(QPen(QColor(40, 60, 110), 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, y, 4, 4));
      p.setPen(QPen(QColor(0, 140, 40), 1.4));
      p.drawLine(QPointF(5.5, y + 2), QPointF(7, y + 3.5));
      p.drawLine(QPointF(7, y + 3.5), QPointF(9.5, y - 0.5));
      p.setPen(QPen(QColor(60, 60, 70), 1.4));
      p.drawLine(QPointF(12, y + 2), QPointF(19, y + 2));
    }
  });
}

QPixmap StatusLogButton() {
  return SmallButton([](QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 80), 1));
    p.setBrush(QColor(255, 255, 236));
    p.drawRect(QRectF(6, 3.5, 12, 17));
    p.setPen(QPen(QColor(40, 80, 160), 1));
    for (int line = 0; line < 5; ++line) {
      p.drawLine(QPointF(8, 7 + line * 3), QPointF(line % 2 == 0 ? 16 : 14, 7 + line * 3));
    }
  });
}

QPixmap UpdateDatabaseButton() {
  return SmallButton([](QPainter& p) {
    p.setPen(QPen(QColor(40, 60, 110), 1));
    p.setBrush(QColor(120, 170, 230));
    p.drawEllipse(QRectF(5, 14, 14, 6));
    QPolygonF arrow;
    // The arrow's tip at y = 15 lies one unit below the top of the ellipse, so it seems to enter
    // it.
    arrow << QPointF(10, 3) << QPointF(14, 3) << QPointF(14, 9) << QPointF(17, 9) << QPointF(12, 15) << QPointF(7, 9)
          << QPointF(10, 9);
    p.setBrush(QColor(0, 150, 60));
    p.drawPolygon(arrow);
  });
}

QPixmap AboutButton() {
  return Paint(QSize(40, 40), [](QPainter& p) {
    QRadialGradient ball(QPointF(15, 14), 24);
    ball.setColorAt(0, QColor(140, 200, 255));
    ball.setColorAt(1, QColor(20, 70, 160));
    p.setPen(QPen(QColor(10, 30, 80), 1.5));
    p.setBrush(ball);
    p.drawEllipse(QPointF(20, 20), 17, 17);
    p.setPen(Qt::white);
    p.setFont(BoldFont(24, QStringLiteral("Times New Roman")));
    p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QStringLiteral("i"));
  });
}

QPixmap FolderOpenIcon() {
  return Paint(QSize(16, 16), [](QPainter& p) {
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(230, 190, 80));
    p.drawRect(QRectF(1.5, 3.5, 12, 10));
    QPolygonF flap;
    flap << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
    p.setBrush(QColor(255, 226, 130));
    p.drawPolygon(flap);
  });
}

QPixmap FolderClosedIcon() {
  return Paint(QSize(16, 16), [](QPainter& p) {
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 2.5, 6, 3));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
  });
}

QPixmap ProgramIcon() {
  return Paint(QSize(32, 32), [](QPainter& p) {
    DrawCard(p, QRectF(3, 2, 24, 28), kActiveTitle.lighter(160));
    DrawScissors(p, QPointF(22, 21), 18, -35);
  });
}

QPixmap AboutPicture() {
  return Paint(QSize(400, 272), [](QPainter& p) {
    QLinearGradient sky(0, 0, 0, 272);
    sky.setColorAt(0, QColor(16, 30, 80));
    sky.setColorAt(0.7, QColor(60, 110, 190));
    sky.setColorAt(1, QColor(200, 225, 255));
    p.fillRect(QRect(0, 0, 400, 272), sky);

    // A scatter of stars that is the same on every start.
    for (int i = 0; i < 40; ++i) {
      // Fixed multipliers and remainders scatter the points without a random generator: i = 5
      // lands at x = 485 % 400 = 85 and y = 265 % 150 = 115. The opacity below stays between 90
      // and 249.
      const qreal x = (i * 97) % 400;
      const qreal y = (i * 53) % 150;
      p.setPen(QPen(QColor(255, 255, 255, 90 + (i * 37) % 160), 1 + i % 2));
      p.drawPoint(QPointF(x, y));
    }

    // A folded handheld with two screens.
    const QRectF top(70, 70, 150, 96);
    const QRectF bottom(70, 168, 150, 90);
    // One gradient spans both halves, from 70 to 258, so the shading runs on from the upper half
    // to the lower.
    QLinearGradient shell(0, 70, 0, 258);
    shell.setColorAt(0, QColor(245, 245, 250));
    shell.setColorAt(1, QColor(170, 175, 190));
    p.setPen(QPen(QColor(50, 55, 70), 2));
    p.setBrush(shell);
    p.drawRoundedRect(top, 12, 12);
    p.drawRoundedRect(bottom, 12, 12);
    p.setBrush(QColor(120, 125, 140));
    p.drawRect(QRectF(76, 164, 138, 6));
    for (const QRectF& screen : {QRectF(95, 82, 100, 72), QRectF(105, 178, 80, 60)}) {
      QLinearGradient glass(screen.topLeft(), screen.bottomRight());
      glass.setColorAt(0, QColor(120, 220, 180));
      glass.setColorAt(1, QColor(20, 90, 120));
      p.setPen(QPen(QColor(30, 30, 40), 2));
      p.setBrush(glass);
      p.drawRect(screen);
    }
    DrawCard(p, QRectF(110, 92, 30, 36), QColor(40, 110, 200));
    DrawScissors(p, QPointF(160, 120), 40, -25);
    // DrawCard left no pen and a gold brush, and DrawScissors restored just that, so both are set
    // again here.
    p.setPen(QPen(QColor(50, 55, 70), 1.5));
    p.setBrush(QColor(70, 75, 90));
    p.drawEllipse(QPointF(88, 200), 7, 7);
    for (int i = 0; i < 4; ++i) {
      // Quarter turns place the four buttons to the right of, below, to the left of and above
      // (203, 200).
      const qreal angle = i * std::numbers::pi / 2;
      p.drawEllipse(QPointF(203 + 9 * std::cos(angle), 200 + 9 * std::sin(angle)), 3.5, 3.5);
    }

    DrawStar(p, QPointF(330, 200), 26, QColor(255, 210, 40));
    DrawStar(p, QPointF(280, 235), 12, QColor(255, 240, 150));
    DrawStar(p, QPointF(365, 245), 9, QColor(255, 240, 150));
  });
}

QPixmap SiteBanner(int index, const QString& name, QSize size) {
  static const std::array<std::array<QColor, 2>, 3> kColours{{
      {QColor(20, 60, 140), QColor(90, 170, 240)},
      {QColor(120, 20, 40), QColor(230, 100, 60)},
      {QColor(20, 100, 60), QColor(120, 210, 120)},
  }};
  // Wraps round, so index 3 uses the first pair again. The cast to unsigned comes before the
  // remainder, which keeps a negative index within the array too.
  const auto& colours = kColours.at(static_cast<std::size_t>(index) % kColours.size());
  return Paint(size, [&](QPainter& p) {
    const QRectF area(1, 1, size.width() - 2, size.height() - 2);
    QLinearGradient card(area.topLeft(), area.bottomRight());
    card.setColorAt(0, colours[0]);
    card.setColorAt(1, colours[1]);
    p.setPen(QPen(QColor(255, 255, 255, 160), 2));
    p.setBrush(card);
    p.drawRoundedRect(area, 8, 8);
    const qreal h = area.height();
    DrawGlobe(p, QPointF(area.left() + h * 0.55, area.center().y()), h * 0.36);
    p.setPen(Qt::white);
    const QRectF textArea = area.adjusted(h * 1.05, 0, -8, 0);
    int pixels = static_cast<int>(h * 0.42);
    QFont font = BoldFont(pixels);
    // Shrink a long name until it fits the card.
    while (pixels > 9 && QFontMetricsF(font).horizontalAdvance(name) > textArea.width()) {
      // Each pass measures again one pixel smaller. The loop ends at 9 pixels at the latest, so a
      // name still too wide then keeps that size.
      font.setPixelSize(--pixels);
    }
    p.setFont(font);
    p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, name);
  });
}

}  // namespace kelvra::gui::pictures
